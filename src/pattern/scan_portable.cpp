// The portable scans and the two literal compares: a byte at a time (memchr
// aside), for every processor and every edition. They are the lowest scan
// tier and the rule the vector tiers are held to. The pattern side of a
// folded literal is already lower case (the compiler stored it so), so only
// text bytes are folded here. Every scan stays within `from`..`to`, also when
// that stretch is empty.
#include <string.h>

#include "pattern/scan_tiers.h"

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

// No faster way to a run's start: the matcher looks from `from` on its own way.
const unsigned char* NoByteRunScan(const unsigned char* from, const unsigned char*,
                                   const PatternElement*, int, int, const unsigned char**) {
    return from;
}

namespace {

int Always() { return 1; }

const unsigned char* FindFoldedBytePortable(const unsigned char* from, const unsigned char* to,
                                            unsigned char c) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (FoldByte(*p) == c) return p;
    }
    return 0;
}

// The byte choices are the vector loops' business; the filter above applies
// the same rules.
const unsigned char* FindStringByFilter(const unsigned char* from, const unsigned char* to,
                                        const unsigned char* text, EdInt length,
                                        CompareFn compare, int folded, ByteChoice, ByteChoice,
                                        EdInt, EdInt) {
    return FindStringPortable(from, to, text, length, compare, folded);
}

uint32_t CountLineEndsPortable(const unsigned char* from, const unsigned char* to) {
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

}  // namespace

const ScanTier PortableScans = {
    SCAN_TIER_PORTABLE, "portable", Always,
    FindFoldedBytePortable, FindStringByFilter, FindClassMemberPortable, NoByteRunScan,
    CountLineEndsPortable,
};
