// Pattern compiler: turns an expression or a file-name pattern into PatternElement records.
#ifndef TRAWLEX_PATTERN_COMPILER_H
#define TRAWLEX_PATTERN_COMPILER_H

#include "common/trawlex.h"

// Heap blocks for element texts and class tables. The engine points
// PatternMemory at its platform's heap, so the pattern language depends on
// nothing; hosted builds start with the standard library's. A null block is
// ErrorCode 6.
struct PatternHeap {
    void* (*take)(unsigned size);
    void (*release)(void* block);
};
extern const PatternHeap* PatternMemory;

// Returns 0 or an ErrorCode. On success *text rests on the terminator;
// on failure it is unchanged and *count holds the completed elements.
int CompilePattern(const char** text, PatternElement* elements, int* count, int capacity,
                   unsigned options);

// Releases the blocks owned by the first `count` elements.
void ReleasePattern(PatternElement* elements, int count);

void ToggleClassMember(PatternElement* element, unsigned character, int case_sensitive);

#endif
