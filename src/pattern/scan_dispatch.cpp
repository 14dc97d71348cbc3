// The scans' dispatcher: finds where one compiled element can begin within a
// stretch of text, counts line ends, and keeps the scan tier every scan goes
// through. The processor is asked once, before the first scan, and the best
// tier it runs is kept; tests may choose any other tier it runs. Each tier
// is one file and one row below.
#include "pattern/scan_tiers.h"

#include <string.h>

namespace {

// Lowest first; the first row is always there.
const ScanTier* const Tiers[] = {
    &PortableScans,
#if SCAN_HAS_SSE2
    &Sse2Scans,
#endif
#if SCAN_HAS_AVX2
    &Avx2Scans,
#endif
};
const int TIER_ROWS = (int)(sizeof Tiers / sizeof Tiers[0]);

// Null until the processor has been asked. Scans may run on several threads
// at once: the choice is kept atomically, and every thread that asks first
// makes the same one.
const ScanTier* Chosen = 0;

const ScanTier* BestTier() {
    for (int i = TIER_ROWS - 1; i > 0; i--) {
        if (Tiers[i]->present()) return Tiers[i];
    }
    return Tiers[0];
}

inline const ScanTier* Tier() {
    const ScanTier* tier = __atomic_load_n(&Chosen, __ATOMIC_ACQUIRE);
    if (!tier) {
        tier = BestTier();
        __atomic_store_n(&Chosen, tier, __ATOMIC_RELEASE);
    }
    return tier;
}

const ScanTier* TierAt(int level) {
    for (int i = 0; i < TIER_ROWS; i++) {
        if (Tiers[i]->level == level) return Tiers[i];
    }
    return 0;
}

// First byte equal to `c` in from..to; the caller has checked from <= to.
const unsigned char* FindByteExact(const unsigned char* from, const unsigned char* to,
                                   unsigned char c) {
    return (const unsigned char*)memchr(from, c, (size_t)(to - from) + 1);
}

const unsigned char* FindByteFolded(const unsigned char* from, const unsigned char* to,
                                    unsigned char c) {
    ByteChoice choice = ScanChoice(c, 1);
    if (choice.none) return 0;
    if (choice.a == choice.b) return FindByteExact(from, to, c);
    return Tier()->find_folded_byte(from, to, c);
}

// How common a byte is in the text people search (source, prose, logs),
// higher for more common: blanks and line ends, then lower-case letters by
// their share in English, digits and the common punctuation, upper-case
// letters, the rest. Only the order counts; the vector filters test a
// literal's two rarest bytes, so that they fire seldom on any text where its
// first and last bytes are common. A table, made when the program is built.
struct CommonnessTable {
    unsigned char exact[256];
    unsigned char folded[256];   // a letter as common as the commoner of its cases
    constexpr CommonnessTable() : exact(), folded() {
        const char letters[] = "etaoinsrhldcumfpgwybvkxjqz";
        const char punctuation[] = "_.,;:()-=*/\"'#<>{}[]";
        for (int c = 0; c < 256; c++) exact[c] = c >= 0x80 ? 40 : (c >= 0x21 && c < 0x7F) ? 60 : 20;
        for (int i = 0; punctuation[i]; i++) exact[(unsigned char)punctuation[i]] = 140;
        for (int c = '0'; c <= '9'; c++) exact[c] = c <= '1' ? 150 : 130;
        for (int i = 0; letters[i]; i++) {
            exact[(unsigned char)letters[i]] = (unsigned char)(230 - 4 * i);
            exact[(unsigned char)letters[i] - 0x20] = (unsigned char)(120 - 2 * i);
        }
        exact['\t'] = exact['\r'] = 200;
        exact[' '] = exact['\n'] = 255;
        for (int c = 0; c < 256; c++) folded[c] = exact[c];
        for (int c = 'a'; c <= 'z'; c++) folded[c] = folded[c - 0x20] = exact[c];
    }
};
constexpr CommonnessTable Commonness;

// The offsets of the literal's rarest byte (the first one when `firstFixed`)
// and of the rarest other one (a different byte when there is one), in that
// order. Once per stretch scanned, so a table lookup a byte.
void RarestPair(const unsigned char* text, EdInt length, int folded, int firstFixed,
                EdInt* firstAt, EdInt* lastAt) {
    const unsigned char* common = folded ? Commonness.folded : Commonness.exact;
    EdInt best = 0;
    for (EdInt i = 1; i < length && !firstFixed; i++) {
        if (common[text[i]] < common[text[best]]) best = i;
    }
    unsigned char bestByte = folded ? FoldByte(text[best]) : text[best];
    EdInt second = -1;
    unsigned secondCommon = 0;
    for (EdInt i = 0; i < length; i++) {
        if (i == best) continue;
        // The same byte again filters nothing more: any other one comes first.
        unsigned char byte = folded ? FoldByte(text[i]) : text[i];
        unsigned c = common[text[i]] + (byte == bestByte ? 0x100u : 0u);
        if (second < 0 || c < secondCommon) {
            second = i;
            secondCommon = c;
        }
    }
    *firstAt = best;
    *lastAt = second;
}

const unsigned char* FindString(const unsigned char* from, const unsigned char* to,
                                const PatternElement* element, CompareFn compare,
                                int folded) {
    const unsigned char* text = ElementText(element);
    EdInt length = element->length;
    // The filter's two bytes are tested by the compare's own rule, and a
    // candidate is then compared whole. The first character has the scan's
    // rule, which may take fewer bytes (a literal that is not folded, compared
    // folded): that one is then always one of the two. A compare other than
    // the two known ones keeps the first-character filter.
    if (from <= to && length >= 2 && (compare == CompareExact || compare == CompareFolded)) {
        ByteChoice head = ScanChoice(text[0], folded);
        if (head.none) return 0;
        int foldedTest = compare == CompareFolded;
        ByteChoice headTest = TestChoice(text[0], foldedTest);
        int headOwnRule = head.a != headTest.a || head.b != headTest.b;
        EdInt firstAt, lastAt;
        RarestPair(text, length, foldedTest, headOwnRule, &firstAt, &lastAt);
        ByteChoice first = firstAt == 0 ? head : TestChoice(text[firstAt], foldedTest);
        ByteChoice last = TestChoice(text[lastAt], foldedTest);
        return Tier()->find_string(from, to, text, length, compare, folded, first, last, firstAt,
                                   lastAt);
    }
    return FindStringPortable(from, to, text, length, compare, folded);
}

const unsigned char* FindNotLf(const unsigned char* from, const unsigned char* to) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (*p != '\n') return p;
    }
    return 0;
}

}  // namespace

const unsigned char* FindByte(const unsigned char* from, const unsigned char* to,
                              unsigned char c, int folded) {
    if (from > to) return 0;
    return folded ? FindByteFolded(from, to, c) : FindByteExact(from, to, c);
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
        return Tier()->find_class_member(from, to, ElementTable(element));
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

const unsigned char* FindByteRunStart(const unsigned char* from, const unsigned char* to,
                                      const PatternElement* elements, int count,
                                      int case_sensitive, const unsigned char** hit) {
    *hit = 0;
    return Tier()->find_byte_run(from, to, elements, count, case_sensitive, hit);
}

uint32_t CountLineEnds(const unsigned char* from, const unsigned char* to) {
    if (from > to) return 0;
    return Tier()->count_line_ends(from, to);
}

int ScanTierAvailable(int level) {
    const ScanTier* tier = TierAt(level);
    return tier && tier->present();
}

const char* ScanTierName(int level) {
    const ScanTier* tier = TierAt(level);
    return tier ? tier->name : "";
}

int ScanSelectTier(int level) {
    if (!ScanTierAvailable(level)) return -1;
    int was = Tier()->level;
    __atomic_store_n(&Chosen, TierAt(level), __ATOMIC_RELEASE);
    return was;
}
