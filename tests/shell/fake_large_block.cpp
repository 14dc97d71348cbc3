// Large blocks for the path table's own test: ordinary heap memory, counted,
// and refused on demand, so that the test sees every block taken and
// released and can run the table out of memory at a chosen block.
#include "shell/fake_large_block.h"

#include <stdlib.h>
#include <string.h>

FakeBlocks Blocks;

int LargeBlockAlloc(LargeBlock* block, uint32_t size) {
    block->handle = NULL;
    block->base = 0;
    if (Blocks.refuseFrom >= 0 && Blocks.taken >= Blocks.refuseFrom) return 0;
    void* memory = malloc(size);
    if (memory == nullptr) return 0;
    block->handle = (HGLOBAL)memory;
    block->base = (uintptr_t)memory;
    Blocks.taken++;
    Blocks.live++;
    return 1;
}

void LargeBlockPut(const LargeBlock* block, uint32_t at, const void* source, unsigned count) {
    memcpy((char*)block->base + at, source, count);
}

void LargeBlockGet(const LargeBlock* block, uint32_t at, void* dest, unsigned count) {
    memcpy(dest, (const char*)block->base + at, count);
}

HGLOBAL LargeBlockHandOver(LargeBlock* block) {
    HGLOBAL handle = block->handle;
    block->handle = NULL;
    block->base = 0;
    return handle;
}

void LargeBlockFree(LargeBlock* block) {
    HGLOBAL handle = LargeBlockHandOver(block);
    if (handle == NULL) return;
    free((void*)handle);
    Blocks.live--;
}
