// The 16-bit edition's large blocks: moveable, shareable global memory
// (what the clipboard takes), outside the program's one data segment and
// reached through a far address. A block is at most one selector's 64 KiB,
// so every offset the shell names lies inside it.
#include "shell/large_block.h"

enum { LARGE_BLOCK_LIMIT16 = 0x10000 };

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
    if (size == 0 || size > LARGE_BLOCK_LIMIT16) return 0;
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
    CopyToFarAddress(block->base + at, source, count);
}

void LargeBlockGet(const LargeBlock* block, uint32_t at, void* dest, unsigned count) {
    CopyFromFar(block->base + at, dest, count);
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
