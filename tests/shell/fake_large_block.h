// The counted stand-in for the large blocks (fake_large_block.cpp).
#ifndef TRAWLEX_TESTS_SHELL_FAKE_LARGE_BLOCK_H
#define TRAWLEX_TESTS_SHELL_FAKE_LARGE_BLOCK_H

#include "shell/large_block.h"

struct FakeBlocks {
    int taken = 0;         // blocks handed out so far
    int live = 0;          // of them, not yet freed
    int refuseFrom = -1;   // refuse every block once this many were taken (-1: never)
};
extern FakeBlocks Blocks;

#endif
