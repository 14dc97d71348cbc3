// Element scanning and comparison: where in a stretch of text can one element begin?
#ifndef TRAWLEX_PATTERN_SCAN_H
#define TRAWLEX_PATTERN_SCAN_H

#include "common/trawlex.h"

typedef EdInt (*CompareFn)(const unsigned char* text, const unsigned char* pattern, EdInt n);

EdInt CompareExact(const unsigned char* text, const unsigned char* pattern, EdInt n);
EdInt CompareFolded(const unsigned char* text, const unsigned char* pattern, EdInt n);

// The first position p, from <= p <= to, at which `element` can begin; null for none.
const unsigned char* FindElement(const unsigned char* from, const unsigned char* to,
                                 const unsigned char* line_start, const unsigned char* line_end,
                                 const PatternElement* element, CompareFn compare,
                                 int case_sensitive);

// The number of LFs in from..to, both included (0 when from is beyond to).
uint32_t CountLineEnds(const unsigned char* from, const unsigned char* to);

// Chooses between the vector scans (where the processor has them) and the
// portable ones, which give the same answers; returns the previous choice.
// Vectors are used by default wherever they are available.
int ScanUseVectors(int enabled);

#endif
