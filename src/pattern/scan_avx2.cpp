// The AVX2 scan tier (x86-64, asked for at run time): 32-byte literal,
// class and run scans. Folded bytes and line ends keep the SSE2 scans, and
// the SSE2 and portable forms finish what the wide loops leave. Every
// routine here carries its own target attribute instead of a file-wide flag,
// so no inline routine of a shared header is built for AVX2 and then chosen
// by the linker for a processor without it.
#include "pattern/scan_tiers.h"

#if SCAN_HAS_AVX2

#include <immintrin.h>

namespace {

int ProcessorHasAvx2() { return __builtin_cpu_supports("avx2") ? 1 : 0; }

// The first-character test of 64 places from p: a byte set per place.
template <int Pairs>
__attribute__((target("avx2"))) inline void FirstAt(const unsigned char* p, __m256i f1, __m256i f2,
                                                    __m256i* a0, __m256i* a1) {
    __m256i x0 = _mm256_loadu_si256((const __m256i*)p);
    __m256i x1 = _mm256_loadu_si256((const __m256i*)(p + 32));
    if (Pairs) {
        *a0 = _mm256_or_si256(_mm256_cmpeq_epi8(x0, f1), _mm256_cmpeq_epi8(x0, f2));
        *a1 = _mm256_or_si256(_mm256_cmpeq_epi8(x1, f1), _mm256_cmpeq_epi8(x1, f2));
    } else {
        *a0 = _mm256_cmpeq_epi8(x0, f1);
        *a1 = _mm256_cmpeq_epi8(x1, f1);
    }
}

// While no first character comes in a long text, text this far ahead is
// asked for: text still in memory rather than in the cache (a large file's
// pages) then arrives before the test reaches it. It may name bytes past the
// text, the next chunk's where they lie after it (a prefetch never faults);
// a short text (most files whole) is not looked ahead of, as there it would
// only fetch what is not the text.
enum { STRING_FETCH_AHEAD = 8192, STRING_FETCH_LEAST = 2 * STRING_FETCH_AHEAD };

// The same filter as the SSE2 string scan over 64 start positions at a time.
// While the first character is rare the last ones are looked at only where a
// first one is there, 128 places a round, which costs little more than a
// block scan for one byte; once first characters come often (in one block of
// 64 in eight), both are tested together.
template <int Pairs>
__attribute__((target("avx2"), noinline)) const unsigned char* FindStringAvx2(
    const unsigned char* from, const unsigned char* to, const unsigned char* text, EdInt length,
    CompareFn compare, int folded, ByteChoice first, ByteChoice last, EdInt firstAt,
    EdInt lastAt) {
    const __m256i f1 = _mm256_set1_epi8((char)first.a);
    const __m256i f2 = _mm256_set1_epi8((char)first.b);
    const __m256i l1 = _mm256_set1_epi8((char)last.a);
    const __m256i l2 = _mm256_set1_epi8((char)last.b);
    const ptrdiff_t tail = length - 1;
    // Blocks of places from + i to from + i + 63 whose runs all lie within
    // from..to: i up to lastBlock.
    const ptrdiff_t lastBlock = (to - from) - tail - 63;
    const int fetch = (to - from) >= STRING_FETCH_LEAST;
    ptrdiff_t i = 0;
    unsigned busy = 0;   // blocks with a first character
    int common = 0;
    while (i <= lastBlock) {
        __m256i a0, a1;
        if (!common) {
            while (i + 64 <= lastBlock) {
                __m256i b0, b1;
                if (fetch) _mm_prefetch((const char*)(from + i + STRING_FETCH_AHEAD), _MM_HINT_T0);
                FirstAt<Pairs>(from + i + firstAt, f1, f2, &a0, &a1);
                FirstAt<Pairs>(from + i + 64 + firstAt, f1, f2, &b0, &b1);
                __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(b0, b1));
                if (_mm256_movemask_epi8(any) != 0) break;
                i += 128;
            }
            if (i > lastBlock) break;
            FirstAt<Pairs>(from + i + firstAt, f1, f2, &a0, &a1);
            if (_mm256_movemask_epi8(_mm256_or_si256(a0, a1)) == 0) {
                i += 64;
                continue;
            }
            busy++;
            common = busy * 8 > (unsigned)(i / 64) + 8;
        } else {
            FirstAt<Pairs>(from + i + firstAt, f1, f2, &a0, &a1);
        }
        const unsigned char* p = from + i;
        __m256i y0 = _mm256_loadu_si256((const __m256i*)(p + lastAt));
        __m256i y1 = _mm256_loadu_si256((const __m256i*)(p + lastAt + 32));
        __m256i m0, m1;
        if (Pairs) {
            m0 = _mm256_and_si256(
                a0, _mm256_or_si256(_mm256_cmpeq_epi8(y0, l1), _mm256_cmpeq_epi8(y0, l2)));
            m1 = _mm256_and_si256(
                a1, _mm256_or_si256(_mm256_cmpeq_epi8(y1, l1), _mm256_cmpeq_epi8(y1, l2)));
        } else {
            m0 = _mm256_and_si256(a0, _mm256_cmpeq_epi8(y0, l1));
            m1 = _mm256_and_si256(a1, _mm256_cmpeq_epi8(y1, l1));
        }
        if (_mm256_movemask_epi8(_mm256_or_si256(m0, m1)) != 0) {
            uint64_t bits = (uint64_t)(uint32_t)_mm256_movemask_epi8(m0) |
                            ((uint64_t)(uint32_t)_mm256_movemask_epi8(m1) << 32);
            while (bits) {
                const unsigned char* q = p + __builtin_ctzll(bits);
                if (compare(q, text, length) == 0) return q;
                bits &= bits - 1;
            }
        }
        i += 64;
    }
    return FindStringSse2(from + i, to, text, length, compare, folded, first, last, firstAt,
                          lastAt);
}

const unsigned char* FindStringWide(const unsigned char* from, const unsigned char* to,
                                    const unsigned char* text, EdInt length, CompareFn compare,
                                    int folded, ByteChoice first, ByteChoice last, EdInt firstAt,
                                    EdInt lastAt) {
    if (!ChoicesArePairs(first, last))
        return FindStringAvx2<0>(from, to, text, length, compare, folded, first, last, firstAt,
                                 lastAt);
    return FindStringAvx2<1>(from, to, text, length, compare, folded, first, last, firstAt,
                             lastAt);
}

// Stretches shorter than this are left to the table lookups: the two nibble
// tables below take about as long to build as that many lookups.
enum { CLASS_VECTOR_MIN = 64 };

// The class's 256 entries folded into two 16-byte tables per half of the byte
// range, indexed by a byte's low nibble and by its high one: a byte is a
// member when its low nibble's entry and its high nibble's bit have a bit in
// common. 32 positions are then tested at once with four byte shuffles.
struct ByteSet {
    __m256i below;   // by low nibble: bit h for the member (h << 4) | low, h 0 to 7
    __m256i above;   // the same for high nibbles 8 to 15
};

__attribute__((target("avx2"))) ByteSet TableSet(const unsigned char* table) {
    const __m128i zero = _mm_setzero_si128();
    __m128i below = zero, above = zero;
    for (int high = 0; high < 16; high++) {
        __m128i row = _mm_loadu_si128((const __m128i*)(table + high * 16));
        __m128i member = _mm_andnot_si128(_mm_cmpeq_epi8(row, zero), _mm_set1_epi8(-1));
        __m128i bit = _mm_and_si128(member, _mm_set1_epi8((char)(1 << (high & 7))));
        if (high < 8) below = _mm_or_si128(below, bit);
        else above = _mm_or_si128(above, bit);
    }
    ByteSet set = {_mm256_broadcastsi128_si256(below), _mm256_broadcastsi128_si256(above)};
    return set;
}

// At most two bytes (a == b for one; `none` for no byte at all).
__attribute__((target("avx2"))) ByteSet ChoiceSet(ByteChoice choice) {
    unsigned char below[16] = {0}, above[16] = {0};
    if (!choice.none) {
        unsigned char bytes[2] = {choice.a, choice.b};
        for (int i = 0; i < 2; i++) {
            unsigned char b = bytes[i];
            unsigned char* row = b < 0x80 ? below : above;
            row[b & 15] = (unsigned char)(row[b & 15] | (1u << ((b >> 4) & 7)));
        }
    }
    ByteSet set = {_mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)below)),
                   _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)above))};
    return set;
}

// 0xFF at each of the 32 positions whose byte is not in `set`.
__attribute__((target("avx2"))) inline __m256i NotIn(const ByteSet& set, __m256i x) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i highA = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, (char)128, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i highB = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, (char)128));
    __m256i low = _mm256_and_si256(x, nibble);
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
    __m256i hits = _mm256_or_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(set.below, low), _mm256_shuffle_epi8(highA, high)),
        _mm256_and_si256(_mm256_shuffle_epi8(set.above, low), _mm256_shuffle_epi8(highB, high)));
    return _mm256_cmpeq_epi8(hits, _mm256_setzero_si256());
}

__attribute__((target("avx2"), noinline)) const unsigned char* FindClassMemberAvx2(
    const unsigned char* from, const unsigned char* to, const unsigned char* table) {
    const ByteSet set = TableSet(table);
    const unsigned char* p = from;
    while (to - p >= 31) {
        __m256i x = _mm256_loadu_si256((const __m256i*)p);
        unsigned misses = (unsigned)_mm256_movemask_epi8(NotIn(set, x));
        if (misses != 0xFFFFFFFFu) return p + LowestBit(~misses);
        p += 32;
    }
    return p <= to ? FindClassMemberPortable(p, to, table) : 0;
}

// A member is often near: the lookups try the first bytes before the tables
// are built for the rest.
const unsigned char* FindClassMemberWide(const unsigned char* from, const unsigned char* to,
                                         const unsigned char* table) {
    if (from <= to && to - from >= CLASS_VECTOR_MIN - 1) {
        const unsigned char* head = from + CLASS_VECTOR_MIN / 2 - 1;
        const unsigned char* hit = FindClassMemberPortable(from, head, table);
        return hit ? hit : FindClassMemberAvx2(head + 1, to, table);
    }
    return FindClassMemberPortable(from, to, table);
}

// A run shorter than this is left to the plain way: building the byte sets
// of its elements takes about as long as looking at that many places.
enum { RUN_VECTOR_MIN = 128, RUN_VECTOR_TESTS = 8 };

// The bytes a one-byte element accepts: the first by its scan's rule, the
// others by their test in place.
__attribute__((target("avx2"))) ByteSet RunElementSet(const PatternElement* element, int first,
                                                      int case_sensitive) {
    if (element->kind == EK_CLASS) return TableSet(ElementTable(element));
    unsigned char c = ElementChar(element);
    int folded = !case_sensitive && element->fold;
    if (first) return ChoiceSet(ScanChoice(c, folded));
    return ChoiceSet(TestChoice(c, folded));
}

__attribute__((target("avx2"), noinline)) const unsigned char* FindByteRunAvx2(
    const unsigned char* from, const unsigned char* to, const PatternElement* elements, int count,
    int case_sensitive, const unsigned char** hit) {
    ByteSet sets[RUN_VECTOR_TESTS];
    int tested = count < RUN_VECTOR_TESTS ? count : RUN_VECTOR_TESTS;
    for (int k = 0; k < tested; k++) sets[k] = RunElementSet(&elements[k], k == 0, case_sensitive);
    const unsigned char* p = from;
    // Every byte of the last place's run lies within from..to.
    while ((to - p) - (count - 1) >= 31) {
        unsigned misses = (unsigned)_mm256_movemask_epi8(
            NotIn(sets[0], _mm256_loadu_si256((const __m256i*)p)));
        for (int k = 1; k < tested && misses != 0xFFFFFFFFu; k++)
            misses |= (unsigned)_mm256_movemask_epi8(
                NotIn(sets[k], _mm256_loadu_si256((const __m256i*)(p + k))));
        unsigned places = ~misses;
        while (places) {
            const unsigned char* q = p + LowestBit(places);
            int k = tested;
            while (k < count && ByteElementPasses(&elements[k], q[k], case_sensitive)) k++;
            if (k == count) {
                *hit = q;
                return q;
            }
            places &= places - 1;
        }
        p += 32;
    }
    *hit = 0;
    return p;
}

const unsigned char* FindByteRunWide(const unsigned char* from, const unsigned char* to,
                                     const PatternElement* elements, int count,
                                     int case_sensitive, const unsigned char** hit) {
    if (count >= 1 && from <= to && (to - from) >= RUN_VECTOR_MIN + count)
        return FindByteRunAvx2(from, to, elements, count, case_sensitive, hit);
    return from;
}

}  // namespace

const ScanTier Avx2Scans = {
    SCAN_TIER_AVX2, "avx2", ProcessorHasAvx2,
    FindFoldedByteSse2, FindStringWide, FindClassMemberWide, FindByteRunWide,
    CountLineEndsSse2,
};

#endif
