// Element scanning and comparison: finds where one compiled element can begin
// within a stretch of text, and compares literal runs exactly or with ASCII
// case folding. The pattern side of a folded literal is already lower case
// (the compiler stored it so), so only text bytes are folded here. Every scan
// stays within `from`..`to`, also when that stretch is empty.
#include "pattern/scan.h"

#include <string.h>

namespace {

inline unsigned char FoldByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 0x20) : c;
}

// First byte equal to `c` in from..to; the caller has checked from <= to.
const unsigned char* FindByteExact(const unsigned char* from, const unsigned char* to,
                                   unsigned char c) {
    return (const unsigned char*)memchr(from, c, (size_t)(to - from) + 1);
}

// First byte whose folded value equals `c` (already lower case) in from..to.
const unsigned char* FindByteFolded(const unsigned char* from, const unsigned char* to,
                                    unsigned char c) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (FoldByte(*p) == c) return p;
    }
    return 0;
}

const unsigned char* FindByte(const unsigned char* from, const unsigned char* to,
                              unsigned char c, int folded) {
    if (from > to) return 0;
    return folded ? FindByteFolded(from, to, c) : FindByteExact(from, to, c);
}

// First-character filter, then one compare of the rest of the run.
const unsigned char* FindString(const unsigned char* from, const unsigned char* to,
                                const PatternElement* element, CompareFn compare,
                                int folded) {
    const unsigned char* text = ElementText(element);
    EdInt length = element->length;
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

const unsigned char* FindClassMember(const unsigned char* from, const unsigned char* to,
                                     const unsigned char* table) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (table[*p]) return p;
    }
    return 0;
}

const unsigned char* FindNotLf(const unsigned char* from, const unsigned char* to) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (*p != '\n') return p;
    }
    return 0;
}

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
