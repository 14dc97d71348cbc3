// Blocks of memory outside the program's own data, for what grows with the
// results: the table of result paths and the text handed to the clipboard.
// The 32-bit edition reaches a block through a pointer; the 16-bit edition
// keeps it in the global heap, outside its 64 KiB data segment, and copies
// in and out through far addresses. Either way the shell only copies bytes
// to and from an offset, so the same table and clipboard code serve both.
#ifndef TRAWLEX_SHELL_LARGE_BLOCK_H
#define TRAWLEX_SHELL_LARGE_BLOCK_H

#include <stdint.h>

#include "shell/winapi.h"

struct LargeBlock {
    HGLOBAL handle;     // 0 when no block is held
    uintptr_t base;     // 32-bit: the locked address; 16-bit: the selector, shifted to a far address
};

// Takes `size` bytes of moveable memory that the clipboard may be given, and
// locks it. Returns 1, or 0 with *block empty when there is no memory.
int LargeBlockAlloc(LargeBlock* block, uint32_t size);

// Copies `count` bytes to or from the block at byte `at`. The caller keeps
// every copy inside the size it asked for.
void LargeBlockPut(const LargeBlock* block, uint32_t at, const void* source, unsigned count);
void LargeBlockGet(const LargeBlock* block, uint32_t at, void* dest, unsigned count);

// Unlocks the block and gives up its handle: the caller, or the clipboard it
// hands the handle to, owns the memory from then on.
HGLOBAL LargeBlockHandOver(LargeBlock* block);

// Unlocks and frees the block, if one is held; *block is empty afterwards.
void LargeBlockFree(LargeBlock* block);

#endif
