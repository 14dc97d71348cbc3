// Element scanning and comparison: finds where one compiled element can begin
// within a stretch of text, and compares literal runs exactly or with ASCII
// case folding. The pattern side of a folded literal is already lower case
// (the compiler stored it so), so only text bytes are folded here. Every scan
// stays within `from`..`to`, also when that stretch is empty.
//
// The scans come in two forms with the same answers: a portable one that looks
// at a byte at a time (memchr aside), and one that tests 16 positions at once
// with SSE2. x86-64 always has SSE2; a 32-bit x86 build asks the processor
// (CPUID) before its first scan, since it must run on processors without it;
// the 16-bit edition builds only the portable form.
#include "pattern/scan.h"

#include <string.h>

#if defined(TRAWLEX_REAL_16)
#define SCAN_VECTORS 0
#elif defined(__SSE2__)
#define SCAN_VECTORS 1   // always there
#define SCAN_TARGET
#elif defined(__i386__) && defined(__GNUC__)
#define SCAN_VECTORS 2   // asked for at run time
#define SCAN_TARGET __attribute__((target("sse2")))
#else
#define SCAN_VECTORS 0
#endif

#if SCAN_VECTORS
#include <emmintrin.h>
#endif
// x86-64 also has 32-byte string and class scans for processors with AVX2,
// asked for at run time; the SSE2 and portable forms finish what they leave.
#if SCAN_VECTORS == 1 && defined(__x86_64__) && defined(__GNUC__)
#define SCAN_WIDE 1
#include <immintrin.h>
#else
#define SCAN_WIDE 0
#endif
#if SCAN_VECTORS == 2
#include <cpuid.h>
#endif

namespace {

#if SCAN_VECTORS
// 1: SSE2 scans, 0: portable scans, -1: not asked yet.
int VectorState = SCAN_VECTORS == 1 ? 1 : -1;

int ProcessorHasSse2() {
#if SCAN_VECTORS == 2
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid first checks that the processor has CPUID at all (a 386 or
    // an early 486 has not).
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d & bit_SSE2) != 0;
#else
    return 1;
#endif
}

inline int UseVectors() {
    if (VectorState < 0) VectorState = ProcessorHasSse2();
    return VectorState;
}

inline unsigned LowestBit(unsigned bits) { return (unsigned)__builtin_ctz(bits); }
#endif

#if SCAN_WIDE
int WideState = -1;   // 1: AVX2 there, 0: not, -1: not asked yet

inline int UseWide() {
    if (WideState < 0) WideState = __builtin_cpu_supports("avx2") ? 1 : 0;
    return WideState;
}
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
ByteChoice ScanChoice(unsigned char c, int folded) {
    ByteChoice choice = {c, c, 0};
    if (folded) {
        if (IsAsciiLower(c)) choice.b = UpperByte(c);
        else if (IsAsciiUpper(c)) choice.none = 1;   // a folded text byte is never upper case
    }
    return choice;
}

#if SCAN_VECTORS
// The rule of a test in place (and of CompareFolded): a folded test takes a
// letter in either case.
ByteChoice TestChoice(unsigned char c, int folded) {
    ByteChoice choice = {c, c, 0};
    if (folded && IsAsciiLetter(c)) {
        choice.a = FoldByte(c);
        choice.b = (unsigned char)(choice.a - 0x20);
    }
    return choice;
}
#endif

// First byte equal to `c` in from..to; the caller has checked from <= to.
const unsigned char* FindByteExact(const unsigned char* from, const unsigned char* to,
                                   unsigned char c) {
    return (const unsigned char*)memchr(from, c, (size_t)(to - from) + 1);
}

// First byte whose folded value equals `c` (already lower case) in from..to.
const unsigned char* FindByteFoldedPortable(const unsigned char* from, const unsigned char* to,
                                            unsigned char c) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (FoldByte(*p) == c) return p;
    }
    return 0;
}

#if SCAN_VECTORS
// The first byte that is `a` or `b`, 16 at a time; the rest byte by byte.
SCAN_TARGET const unsigned char* FindEitherSse2(const unsigned char* from,
                                                const unsigned char* to, unsigned char a,
                                                unsigned char b) {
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
#endif

const unsigned char* FindByteFolded(const unsigned char* from, const unsigned char* to,
                                    unsigned char c) {
    ByteChoice choice = ScanChoice(c, 1);
    if (choice.none) return 0;
    if (choice.a == choice.b) return FindByteExact(from, to, c);
#if SCAN_VECTORS
    if (UseVectors()) return FindEitherSse2(from, to, choice.a, choice.b);
#endif
    return FindByteFoldedPortable(from, to, c);
}

const unsigned char* FindByte(const unsigned char* from, const unsigned char* to,
                              unsigned char c, int folded) {
    if (from > to) return 0;
    return folded ? FindByteFolded(from, to, c) : FindByteExact(from, to, c);
}

// First-character filter, then one compare of the rest of the run.
const unsigned char* FindStringPortable(const unsigned char* from, const unsigned char* to,
                                        const unsigned char* text, EdInt length,
                                        CompareFn compare, int folded) {
    while (from <= to) {
        const unsigned char* p = FindByte(from, to, text[0], folded);
        if (!p) return 0;
        // Too little room here means too little room at every later place too.
        if ((to - p) + 1 < length) return 0;
        if (compare(p + 1, text + 1, (EdInt)(length - 1)) == 0) return p;
        from = p + 1;
    }
    return 0;
}

#if SCAN_VECTORS
// Tests 16 start positions at once on the run's first and last characters and
// compares only where both agree. Positions whose last character would lie
// beyond `to` are left to the portable loop, which gives the same answer for
// them (the leftmost full match, or none). Pairs: the folded form, which
// accepts either of two bytes at each end.
template <int Pairs>
SCAN_TARGET __attribute__((noinline)) const unsigned char* FindStringSse2(
    const unsigned char* from, const unsigned char* to, const unsigned char* text, EdInt length,
    CompareFn compare, int folded, ByteChoice first, ByteChoice last) {
    const __m128i f1 = _mm_set1_epi8((char)first.a);
    const __m128i f2 = _mm_set1_epi8((char)first.b);
    const __m128i l1 = _mm_set1_epi8((char)last.a);
    const __m128i l2 = _mm_set1_epi8((char)last.b);
    const ptrdiff_t tail = length - 1;
    const unsigned char* p = from;
    // Both loads stay within from..to: the last character of the 16th place too.
    while ((to - p) - tail >= 15) {
        __m128i x = _mm_loadu_si128((const __m128i*)p);
        __m128i y = _mm_loadu_si128((const __m128i*)(p + tail));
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
            if (compare(q + 1, text + 1, (EdInt)(length - 1)) == 0) return q;
            bits &= bits - 1;
        }
        p += 16;
    }
    return FindStringPortable(p, to, text, length, compare, folded);
}
#endif

#if SCAN_WIDE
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

// The same filter over 64 start positions at a time. While the first
// character is rare the last ones are looked at only where a first one is
// there, 128 places a round, which costs little more than a block scan for
// one byte; once first characters come often (in one block of 64 in eight),
// both are tested together.
template <int Pairs>
__attribute__((target("avx2"), noinline)) const unsigned char* FindStringAvx2(
    const unsigned char* from, const unsigned char* to, const unsigned char* text, EdInt length,
    CompareFn compare, int folded, ByteChoice first, ByteChoice last) {
    const __m256i f1 = _mm256_set1_epi8((char)first.a);
    const __m256i f2 = _mm256_set1_epi8((char)first.b);
    const __m256i l1 = _mm256_set1_epi8((char)last.a);
    const __m256i l2 = _mm256_set1_epi8((char)last.b);
    const ptrdiff_t tail = length - 1;
    // Blocks of places from + i to from + i + 63 whose runs all lie within
    // from..to: i up to lastBlock.
    const ptrdiff_t lastBlock = (to - from) - tail - 63;
    ptrdiff_t i = 0;
    unsigned busy = 0;   // blocks with a first character
    int common = 0;
    while (i <= lastBlock) {
        __m256i a0, a1;
        if (!common) {
            while (i + 64 <= lastBlock) {
                __m256i b0, b1;
                FirstAt<Pairs>(from + i, f1, f2, &a0, &a1);
                FirstAt<Pairs>(from + i + 64, f1, f2, &b0, &b1);
                __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(b0, b1));
                if (_mm256_movemask_epi8(any) != 0) break;
                i += 128;
            }
            if (i > lastBlock) break;
            FirstAt<Pairs>(from + i, f1, f2, &a0, &a1);
            if (_mm256_movemask_epi8(_mm256_or_si256(a0, a1)) == 0) {
                i += 64;
                continue;
            }
            busy++;
            common = busy * 8 > (unsigned)(i / 64) + 8;
        } else {
            FirstAt<Pairs>(from + i, f1, f2, &a0, &a1);
        }
        const unsigned char* p = from + i;
        __m256i y0 = _mm256_loadu_si256((const __m256i*)(p + tail));
        __m256i y1 = _mm256_loadu_si256((const __m256i*)(p + tail + 32));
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
                if (compare(q + 1, text + 1, (EdInt)(length - 1)) == 0) return q;
                bits &= bits - 1;
            }
        }
        i += 64;
    }
    return FindStringSse2<Pairs>(from + i, to, text, length, compare, folded, first, last);
}
#endif

const unsigned char* FindString(const unsigned char* from, const unsigned char* to,
                                const PatternElement* element, CompareFn compare,
                                int folded) {
    const unsigned char* text = ElementText(element);
    EdInt length = element->length;
#if SCAN_VECTORS
    // The last character is tested by the compare's own rule; a compare
    // other than the two known ones keeps the portable loop.
    if (UseVectors() && from <= to && length >= 2 &&
        (compare == CompareExact || compare == CompareFolded)) {
        ByteChoice first = ScanChoice(text[0], folded);
        if (first.none) return 0;
        ByteChoice last = TestChoice(text[length - 1], compare == CompareFolded);
        int pairs = first.a != first.b || last.a != last.b;
#if SCAN_WIDE
        if (UseWide()) {
            if (!pairs) return FindStringAvx2<0>(from, to, text, length, compare, folded, first, last);
            return FindStringAvx2<1>(from, to, text, length, compare, folded, first, last);
        }
#endif
        if (!pairs) return FindStringSse2<0>(from, to, text, length, compare, folded, first, last);
        return FindStringSse2<1>(from, to, text, length, compare, folded, first, last);
    }
#endif
    return FindStringPortable(from, to, text, length, compare, folded);
}

const unsigned char* FindClassMemberPortable(const unsigned char* from, const unsigned char* to,
                                             const unsigned char* table) {
    const unsigned char* p = from;
    // Eight lookups joined before one branch; members are usually rare.
    while (to - p >= 7) {
        if (table[p[0]] | table[p[1]] | table[p[2]] | table[p[3]] | table[p[4]] | table[p[5]] |
            table[p[6]] | table[p[7]])
            break;
        p += 8;
    }
    for (; p <= to; p++) {
        if (table[*p]) return p;
    }
    return 0;
}

#if SCAN_WIDE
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
#endif

const unsigned char* FindClassMember(const unsigned char* from, const unsigned char* to,
                                     const unsigned char* table) {
#if SCAN_WIDE
    // A member is often near: the lookups try the first bytes before the
    // tables are built for the rest.
    if (UseVectors() && from <= to && to - from >= CLASS_VECTOR_MIN - 1 && UseWide()) {
        const unsigned char* head = from + CLASS_VECTOR_MIN / 2 - 1;
        const unsigned char* hit = FindClassMemberPortable(from, head, table);
        return hit ? hit : FindClassMemberAvx2(head + 1, to, table);
    }
#endif
    return FindClassMemberPortable(from, to, table);
}

const unsigned char* FindNotLf(const unsigned char* from, const unsigned char* to) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (*p != '\n') return p;
    }
    return 0;
}

uint32_t CountLfsPortable(const unsigned char* from, const unsigned char* to) {
    uint32_t n = 0;
    while (from <= to) {
        const unsigned char* lf =
            (const unsigned char*)memchr(from, '\n', (size_t)(to - from) + 1);
        if (!lf) break;
        n++;
        from = lf + 1;
    }
    return n;
}

#if SCAN_VECTORS
// Byte counters take at most 255 blocks before they are summed.
SCAN_TARGET uint32_t CountLfsSse2(const unsigned char* from, const unsigned char* to) {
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
#endif

}  // namespace

EdInt CompareExact(const unsigned char* text, const unsigned char* pattern, EdInt n) {
    if (n <= 0) return 0;
    int r = memcmp(text, pattern, (size_t)n);
    return (EdInt)(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

EdInt CompareFolded(const unsigned char* text, const unsigned char* pattern, EdInt n) {
    for (EdInt i = 0; i < n; i++) {
        int t = FoldByte(text[i]);
        int p = FoldByte(pattern[i]);
        if (t != p) return (EdInt)(t - p);
    }
    return 0;
}

#if SCAN_WIDE
namespace {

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

}  // namespace
#endif

const unsigned char* FindByteRunStart(const unsigned char* from, const unsigned char* to,
                                      const PatternElement* elements, int count,
                                      int case_sensitive, const unsigned char** hit) {
    *hit = 0;
#if SCAN_WIDE
    if (UseVectors() && count >= 1 && from <= to && (to - from) >= RUN_VECTOR_MIN + count &&
        UseWide())
        return FindByteRunAvx2(from, to, elements, count, case_sensitive, hit);
#else
    (void)to;
    (void)elements;
    (void)count;
    (void)case_sensitive;
#endif
    return from;
}

const unsigned char* FindElement(const unsigned char* from, const unsigned char* to,
                                 const unsigned char* line_start, const unsigned char* line_end,
                                 const PatternElement* element, CompareFn compare,
                                 int case_sensitive) {
    // Letter-free literals take the exact scan even in a case-insensitive search.
    int folded = !case_sensitive && element->fold;
    switch (element->kind) {
    case EK_CHAR:
        return FindByte(from, to, ElementChar(element), folded);
    case EK_STRING:
        return FindString(from, to, element, compare, folded);
    case EK_CLASS:
        return FindClassMember(from, to, ElementTable(element));
    case EK_ANY_CHAR:
        return FindNotLf(from, to);
    case EK_LINE_START:
        return from == line_start ? from : 0;
    case EK_LINE_END:
        return line_end;
    default:
        // EK_ANYTHING is the matcher's own business and is never searched for.
        return 0;
    }
}

uint32_t CountLineEnds(const unsigned char* from, const unsigned char* to) {
    if (from > to) return 0;
#if SCAN_VECTORS
    if (UseVectors()) return CountLfsSse2(from, to);
#endif
    return CountLfsPortable(from, to);
}

int ScanUseVectors(int enabled) {
#if SCAN_VECTORS
    int was = UseVectors();
    VectorState = enabled && ProcessorHasSse2();
    return was;
#else
    (void)enabled;
    return 0;
#endif
}
