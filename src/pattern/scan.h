// Element scanning and comparison: where in a stretch of text can one element begin?
#ifndef TRAWLEX_PATTERN_SCAN_H
#define TRAWLEX_PATTERN_SCAN_H

#include "common/trawlex.h"

// ASCII case, the only case the pattern language folds. The compiler stores a
// folded literal in lower case, which the scans and compares rely on.
inline int IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline int IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline int IsAsciiLetter(unsigned char c) { return IsAsciiLower(c) || IsAsciiUpper(c); }
inline unsigned char FoldByte(unsigned char c) {
    return IsAsciiUpper(c) ? (unsigned char)(c + 0x20) : c;
}
inline unsigned char UpperByte(unsigned char c) {
    return IsAsciiLower(c) ? (unsigned char)(c - 0x20) : c;
}

// The test in place of a one-byte element (a character or a class) on byte
// `b`; a folded character takes a letter in either case. The CR LF rule of a
// class that holds LF is the matcher's own.
inline int ByteElementPasses(const PatternElement* element, unsigned char b, int case_sensitive) {
    if (element->kind == EK_CLASS) return ElementTable(element)[b] != 0;
    unsigned char c = ElementChar(element);
    if (case_sensitive || !element->fold) return b == c;
    return FoldByte(b) == FoldByte(c);
}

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

// The scan tiers, lowest first. Every tier gives the portable scans' answers;
// a build has the tiers its processor family can have, and a run uses the
// best one the processor has unless told otherwise.
enum ScanTierLevel {
    SCAN_TIER_PORTABLE = 0,
    SCAN_TIER_SSE2 = 1,
    SCAN_TIER_AVX2 = 2,
    SCAN_TIER_LEVELS = 3
};

// 1 when this build has the tier and the processor can run it.
int ScanTierAvailable(int level);

// Its short name ("portable", "sse2", ...), or "" for a level that is none.
const char* ScanTierName(int level);

// Makes `level` the tier of every later scan and returns the one before; an
// unavailable level changes nothing and gives -1.
int ScanSelectTier(int level);

#endif
