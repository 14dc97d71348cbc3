// The SSE2 scan tier: 16 positions tested at once for a folded byte, a
// literal and the line-end count, with the portable scans finishing each
// stretch's last bytes. Classes and runs keep the portable scans here.
#include "pattern/scan_tiers.h"

#if SCAN_HAS_SSE2

#include <emmintrin.h>
#if !defined(__SSE2__)
#include <cpuid.h>
#endif

namespace {

int ProcessorHasSse2() {
#if defined(__SSE2__)
    return 1;
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid first checks that the processor has CPUID at all (a 386 or
    // an early 486 has not).
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d & bit_SSE2) != 0;
#endif
}

// The first byte that is `a` or `b`, 16 at a time; the rest byte by byte.
SCAN_SSE2_TARGET inline const unsigned char* FindEitherSse2(const unsigned char* from,
                                                            const unsigned char* to,
                                                            unsigned char a, unsigned char b) {
    const __m128i va = _mm_set1_epi8((char)a);
    const __m128i vb = _mm_set1_epi8((char)b);
    const unsigned char* p = from;
    while (to - p >= 15) {
        __m128i x = _mm_loadu_si128((const __m128i*)p);
        unsigned bits = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
        if (bits) return p + LowestBit(bits);
        p += 16;
    }
    for (; p <= to; p++) {
        if (*p == a || *p == b) return p;
    }
    return 0;
}

// Tests 16 start positions at once on two of the run's characters (its
// rarest) and compares only where both agree. Positions whose last character would lie
// beyond `to` are left to the portable loop, which gives the same answer for
// them (the leftmost full match, or none). Pairs: the folded form, which
// accepts either of two bytes at each end.
template <int Pairs>
SCAN_SSE2_TARGET __attribute__((noinline)) const unsigned char* StringLoopSse2(
    const unsigned char* from, const unsigned char* to, const unsigned char* text, EdInt length,
    CompareFn compare, int folded, ByteChoice first, ByteChoice last, EdInt firstAt,
    EdInt lastAt) {
    const __m128i f1 = _mm_set1_epi8((char)first.a);
    const __m128i f2 = _mm_set1_epi8((char)first.b);
    const __m128i l1 = _mm_set1_epi8((char)last.a);
    const __m128i l2 = _mm_set1_epi8((char)last.b);
    const ptrdiff_t tail = length - 1;
    const unsigned char* p = from;
    // Both loads stay within from..to: the last character of the 16th place too.
    while ((to - p) - tail >= 15) {
        __m128i x = _mm_loadu_si128((const __m128i*)(p + firstAt));
        __m128i y = _mm_loadu_si128((const __m128i*)(p + lastAt));
        __m128i both;
        if (Pairs) {
            both = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, f1), _mm_cmpeq_epi8(x, f2)),
                                 _mm_or_si128(_mm_cmpeq_epi8(y, l1), _mm_cmpeq_epi8(y, l2)));
        } else {
            both = _mm_and_si128(_mm_cmpeq_epi8(x, f1), _mm_cmpeq_epi8(y, l1));
        }
        unsigned bits = (unsigned)_mm_movemask_epi8(both);
        while (bits) {
            const unsigned char* q = p + LowestBit(bits);
            if (compare(q, text, length) == 0) return q;
            bits &= bits - 1;
        }
        p += 16;
    }
    return FindStringPortable(p, to, text, length, compare, folded);
}

}  // namespace

SCAN_SSE2_TARGET const unsigned char* FindFoldedByteSse2(const unsigned char* from,
                                                         const unsigned char* to,
                                                         unsigned char c) {
    return FindEitherSse2(from, to, c, UpperByte(c));
}

SCAN_SSE2_TARGET const unsigned char* FindStringSse2(const unsigned char* from,
                                                     const unsigned char* to,
                                                     const unsigned char* text, EdInt length,
                                                     CompareFn compare, int folded,
                                                     ByteChoice first, ByteChoice last,
                                                     EdInt firstAt, EdInt lastAt) {
    if (!ChoicesArePairs(first, last))
        return StringLoopSse2<0>(from, to, text, length, compare, folded, first, last, firstAt,
                                 lastAt);
    return StringLoopSse2<1>(from, to, text, length, compare, folded, first, last, firstAt,
                             lastAt);
}


// Byte counters take at most 255 blocks before they are summed.
SCAN_SSE2_TARGET uint32_t CountLineEndsSse2(const unsigned char* from, const unsigned char* to) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    uint32_t n = 0;
    const unsigned char* p = from;
    while (to - p >= 15) {
        ptrdiff_t blocks = (to - p + 1) / 16;
        if (blocks > 255) blocks = 255;
        __m128i counts = zero;
        for (ptrdiff_t i = 0; i < blocks; i++, p += 16) {
            __m128i x = _mm_loadu_si128((const __m128i*)p);
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(x, lf));
        }
        __m128i sums = _mm_sad_epu8(counts, zero);
        n += (uint32_t)_mm_cvtsi128_si32(sums) + (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
    for (; p <= to; p++) n += (*p == '\n');
    return n;
}

const ScanTier Sse2Scans = {
    SCAN_TIER_SSE2, "sse2", ProcessorHasSse2,
    FindFoldedByteSse2, FindStringSse2, FindClassMemberPortable, NoByteRunScan,
    CountLineEndsSse2,
};

#endif
