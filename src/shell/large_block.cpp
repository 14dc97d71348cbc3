// The 32-bit edition's large blocks: moveable global memory, locked while
// the shell holds it, so that the clipboard can take a block as it is.
#include "shell/large_block.h"

#include <string.h>

int LargeBlockAlloc(LargeBlock* block, uint32_t size) {
    block->handle = NULL;
    block->base = 0;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (handle == NULL) return 0;
    void* address = GlobalLock(handle);
    if (address == NULL) {
        GlobalFree(handle);
        return 0;
    }
    block->handle = handle;
    block->base = (uintptr_t)address;
    return 1;
}

void LargeBlockPut(const LargeBlock* block, uint32_t at, const void* source, unsigned count) {
    memcpy((unsigned char*)block->base + at, source, count);
}

void LargeBlockGet(const LargeBlock* block, uint32_t at, void* dest, unsigned count) {
    memcpy(dest, (const unsigned char*)block->base + at, count);
}

HGLOBAL LargeBlockHandOver(LargeBlock* block) {
    HGLOBAL handle = block->handle;
    if (handle != NULL) GlobalUnlock(handle);
    block->handle = NULL;
    block->base = 0;
    return handle;
}

void LargeBlockFree(LargeBlock* block) {
    HGLOBAL handle = LargeBlockHandOver(block);
    if (handle != NULL) GlobalFree(handle);
}
