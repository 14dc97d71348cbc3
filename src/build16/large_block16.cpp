// The 16-bit edition's large blocks: moveable, shareable global memory
// (what the clipboard takes), outside the program's one data segment and
// reached through far addresses. A block larger than 64 KiB spans several
// selectors, each the system's selector step (__AHINCR) above the one
// before; a copy is split where it crosses from one to the next.
#include "shell/large_block.h"

enum {
    SEGMENT_SIZE = 0x10000,
    // The most a block is asked for: far more than a results list copies.
    LARGE_BLOCK_LIMIT16 = 16 * 1024 * 1024L,
    KERNEL_AHINCR_ORDINAL = 114
};

#define KERNEL_MODULE_NAME "KERNEL"

// The step between a huge block's selectors, as the kernel exports it (the
// offset of its entry 114); 0 when it cannot be had, and then no block is
// larger than a segment.
static uint16_t SelectorStep(void) {
    static uint16_t step;
    static int asked;
    if (!asked) {
        asked = 1;
        HINSTANCE kernel = GetModuleHandle(KERNEL_MODULE_NAME);
        if (kernel != 0) step = (uint16_t)(GetProcAddress(kernel, (FARPTR)KERNEL_AHINCR_ORDINAL) & 0xFFFF);
    }
    return step;
}

// The far address of byte `at` of the block.
static FARPTR AddressOf(const LargeBlock* block, uint32_t at) {
    uint16_t selector = (uint16_t)(block->base >> 16);
    selector = (uint16_t)(selector + (uint16_t)(at >> 16) * SelectorStep());
    return ((FARPTR)selector << 16) | (uint16_t)(block->base + (at & 0xFFFF));
}

// Copies between DS:near and the far address, with the string move; ES is
// DS again afterwards, as the compiled code expects it to be.
void CopyToFarAddress(FARPTR far_, const void* source, unsigned count) {
    uint32_t offset = (uint16_t)far_;
    uint32_t from = (uint16_t)(uintptr_t)source;
    uint16_t segment = (uint16_t)(far_ >> 16);
    __asm__ volatile("push %%es\n\tmov %w[segment], %%es\n\tcld\n\trep movsb\n\tpop %%es"
                     : "+D"(offset), "+S"(from), "+c"(count)
                     : [segment] "r"(segment)
                     : "memory", "cc");
}

static void CopyFromFar(FARPTR far_, void* dest, unsigned count) {
    uint32_t offset = (uint16_t)far_;
    uint32_t to = (uint16_t)(uintptr_t)dest;
    uint16_t segment = (uint16_t)(far_ >> 16);
    __asm__ volatile("push %%ds\n\tmov %w[segment], %%ds\n\tcld\n\trep movsb\n\tpop %%ds"
                     : "+S"(offset), "+D"(to), "+c"(count)
                     : [segment] "r"(segment)
                     : "memory", "cc");
}

int LargeBlockAlloc(LargeBlock* block, uint32_t size) {
    block->handle = 0;
    block->base = 0;
    if (size == 0 || size > (uint32_t)LARGE_BLOCK_LIMIT16) return 0;
    if (size > SEGMENT_SIZE && SelectorStep() == 0) return 0;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (handle == 0) return 0;
    FARPTR address = GlobalLock(handle);
    if (address == 0) {
        GlobalFree(handle);
        return 0;
    }
    block->handle = handle;
    block->base = address;
    return 1;
}

void LargeBlockPut(const LargeBlock* block, uint32_t at, const void* source, unsigned count) {
    const char* from = (const char*)source;
    while (count > 0) {
        // Up to the end of the selector that `at` lies in.
        uint32_t room = SEGMENT_SIZE - (at & 0xFFFF);
        unsigned part = count < room ? count : (unsigned)room;
        CopyToFarAddress(AddressOf(block, at), from, part);
        from += part;
        at += part;
        count -= part;
    }
}

void LargeBlockGet(const LargeBlock* block, uint32_t at, void* dest, unsigned count) {
    char* to = (char*)dest;
    while (count > 0) {
        uint32_t room = SEGMENT_SIZE - (at & 0xFFFF);
        unsigned part = count < room ? count : (unsigned)room;
        CopyFromFar(AddressOf(block, at), to, part);
        to += part;
        at += part;
        count -= part;
    }
}

HGLOBAL LargeBlockHandOver(LargeBlock* block) {
    HGLOBAL handle = block->handle;
    if (handle != 0) GlobalUnlock(handle);
    block->handle = 0;
    block->base = 0;
    return handle;
}

void LargeBlockFree(LargeBlock* block) {
    HGLOBAL handle = LargeBlockHandOver(block);
    if (handle != 0) GlobalFree(handle);
}
