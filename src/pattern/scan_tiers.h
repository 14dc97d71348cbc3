// What the scan tiers share, inside the pattern library only: which tiers a
// build has, the byte rules their loops are built on, and the record of one
// tier's scans. The dispatcher keeps one such record for every scan; a tier
// that has no faster form of a scan names a lower tier's routine for it.
#ifndef TRAWLEX_PATTERN_SCAN_TIERS_H
#define TRAWLEX_PATTERN_SCAN_TIERS_H

#include "pattern/scan.h"

// The vector tiers are x86 only and never part of the 16-bit edition. SSE2
// is always there on x86-64 (and wherever the compiler was told so); a
// 32-bit x86 build asks the processor, since it must run on ones without it.
// AVX2 is asked for at run time and built for x86-64 only.
#if !defined(TRAWLEX_REAL_16) && defined(__GNUC__) && (defined(__SSE2__) || defined(__i386__))
#define SCAN_HAS_SSE2 1
#if defined(__SSE2__)
#define SCAN_SSE2_TARGET
#else
#define SCAN_SSE2_TARGET __attribute__((target("sse2")))
#endif
#else
#define SCAN_HAS_SSE2 0
#endif

#if SCAN_HAS_SSE2 && defined(__SSE2__) && defined(__x86_64__)
#define SCAN_HAS_AVX2 1
#else
#define SCAN_HAS_AVX2 0
#endif

// The bytes that match one pattern character under a rule: `a` or `b`
// (the same value when only one does); `none` when no byte can.
struct ByteChoice {
    unsigned char a;
    unsigned char b;
    int none;
};

// The first-character rule of the scans: a folded scan takes a text byte
// from A to Z as its lower-case letter and compares it with `c` as it is.
inline ByteChoice ScanChoice(unsigned char c, int folded) {
    ByteChoice choice = {c, c, 0};
    if (folded) {
        if (IsAsciiLower(c)) choice.b = UpperByte(c);
        else if (IsAsciiUpper(c)) choice.none = 1;   // a folded text byte is never upper case
    }
    return choice;
}

// The rule of a test in place (and of CompareFolded): a folded test takes a
// letter in either case.
inline ByteChoice TestChoice(unsigned char c, int folded) {
    ByteChoice choice = {c, c, 0};
    if (folded && IsAsciiLetter(c)) {
        choice.a = FoldByte(c);
        choice.b = (unsigned char)(choice.a - 0x20);
    }
    return choice;
}

// A string scan over two byte choices needs the two-byte form of its loop
// when either end accepts two bytes.
inline int ChoicesArePairs(ByteChoice first, ByteChoice last) {
    return first.a != first.b || last.a != last.b;
}

// First byte whose folded value is the lower-case letter `c`, in from..to (from <= to).
typedef const unsigned char* (*FindFoldedByteFn)(const unsigned char* from,
                                                 const unsigned char* to, unsigned char c);
// First place of a literal of at least two bytes compared by CompareExact or
// CompareFolded, whose byte at firstAt passes `first` and whose byte at
// lastAt passes `last` (neither `none`; both offsets below length, the rarest
// bytes of the literal, the first one rarer); from <= to.
typedef const unsigned char* (*FindStringFn)(const unsigned char* from, const unsigned char* to,
                                             const unsigned char* text, EdInt length,
                                             CompareFn compare, int folded, ByteChoice first,
                                             ByteChoice last, EdInt firstAt, EdInt lastAt);
// First member of the class `table` in from..to (none when from is beyond to).
typedef const unsigned char* (*FindClassMemberFn)(const unsigned char* from,
                                                  const unsigned char* to,
                                                  const unsigned char* table);
// FindByteRunStart's answer; *hit is already null.
typedef const unsigned char* (*FindByteRunFn)(const unsigned char* from, const unsigned char* to,
                                              const PatternElement* elements, int count,
                                              int case_sensitive, const unsigned char** hit);
// The number of LFs in from..to (from <= to).
typedef uint32_t (*CountLineEndsFn)(const unsigned char* from, const unsigned char* to);

struct ScanTier {
    int level;   // a ScanTierLevel
    const char* name;
    int (*present)();   // whether the processor runs it
    FindFoldedByteFn find_folded_byte;
    FindStringFn find_string;
    FindClassMemberFn find_class_member;
    FindByteRunFn find_byte_run;
    CountLineEndsFn count_line_ends;
};

extern const ScanTier PortableScans;
#if SCAN_HAS_SSE2
extern const ScanTier Sse2Scans;
#endif
#if SCAN_HAS_AVX2
extern const ScanTier Avx2Scans;
#endif

// The dispatcher's byte scan, through the chosen tier: the portable string
// scan's first-character filter.
const unsigned char* FindByte(const unsigned char* from, const unsigned char* to,
                              unsigned char c, int folded);

// The portable scans that higher tiers finish their work with.
const unsigned char* FindStringPortable(const unsigned char* from, const unsigned char* to,
                                        const unsigned char* text, EdInt length,
                                        CompareFn compare, int folded);
const unsigned char* FindClassMemberPortable(const unsigned char* from, const unsigned char* to,
                                             const unsigned char* table);
const unsigned char* NoByteRunScan(const unsigned char* from, const unsigned char* to,
                                   const PatternElement* elements, int count, int case_sensitive,
                                   const unsigned char** hit);

#if SCAN_HAS_SSE2
inline unsigned LowestBit(unsigned bits) { return (unsigned)__builtin_ctz(bits); }

// The SSE2 scans that the AVX2 tier takes as they are or ends with.
SCAN_SSE2_TARGET const unsigned char* FindFoldedByteSse2(const unsigned char* from,
                                                         const unsigned char* to,
                                                         unsigned char c);
SCAN_SSE2_TARGET const unsigned char* FindStringSse2(const unsigned char* from,
                                                     const unsigned char* to,
                                                     const unsigned char* text, EdInt length,
                                                     CompareFn compare, int folded,
                                                     ByteChoice first, ByteChoice last,
                                                     EdInt firstAt, EdInt lastAt);
SCAN_SSE2_TARGET uint32_t CountLineEndsSse2(const unsigned char* from, const unsigned char* to);
#endif

#endif
