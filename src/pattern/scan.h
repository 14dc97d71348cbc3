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

// For the matcher's first search over an expression that begins with a run
// of one-byte elements (characters other than LF, classes without LF): the
// first place p from `from` on at which elements[0] can begin by its scan's
// rule and elements[1] to elements[count - 1] pass their tests in place at
// p + 1 onwards, with p + count - 1 <= to. Sets *hit to that place and returns
// it; or sets *hit to null and returns the place up to which no such place
// lies, from which the caller looks on its own way (`from` itself where there
// is no faster scan, or the stretch is short).
const unsigned char* FindByteRunStart(const unsigned char* from, const unsigned char* to,
                                      const PatternElement* elements, int count,
                                      int case_sensitive, const unsigned char** hit);

// The number of LFs in from..to, both included (0 when from is beyond to).
uint32_t CountLineEnds(const unsigned char* from, const unsigned char* to);

// Chooses between the vector scans (where the processor has them) and the
// portable ones, which give the same answers; returns the previous choice.
// Vectors are used by default wherever they are available.
int ScanUseVectors(int enabled);

#endif
