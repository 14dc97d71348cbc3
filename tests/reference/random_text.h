// Deterministic generators of patterns and texts that exercise the pattern
// language's corners: escapes, classes with CR and LF, gaps, line ends, NUL.
#ifndef TRAWLEX_TESTS_RANDOM_TEXT_H
#define TRAWLEX_TESTS_RANDOM_TEXT_H

#include <stdint.h>

#include <string>

struct Rng {
    uint64_t state;
};

inline uint32_t Next(Rng* r) {
    r->state ^= r->state << 13;
    r->state ^= r->state >> 7;
    r->state ^= r->state << 17;
    return (uint32_t)(r->state >> 11);
}
inline uint32_t Below(Rng* r, uint32_t n) { return n ? Next(r) % n : 0; }

// A pattern of `pieces` tokens drawn from the language's forms.
inline std::string RandomPattern(Rng* r, int pieces) {
    static const char* const forms[] = {
        "a", "b", "c", "A", "ab", "abc", "bca", "*", "?", "<", ">", "^n", "^r", "^t",
        "[ab]", "[~a]", "[a-c]", "[^n]", "[^r^n]", "[~^n]", "^0", "^x41", "^*", "x", " ",
        "[A-Z]", "^^", "\xe9", "[\xe0-\xff]", "]", "[", "^", "-", "~", "[a-]", "^92",
    };
    const int n = (int)(sizeof forms / sizeof forms[0]);
    std::string p;
    for (int i = 0; i < pieces; i++) p += forms[Below(r, n)];
    return p;
}

// A text of `length` bytes over a small alphabet heavy in line ends.
inline std::string RandomText(Rng* r, size_t length) {
    static const char alphabet[] = "aabbcAB x\r\n\n\xe9";
    std::string t;
    for (size_t i = 0; i < length; i++) {
        uint32_t k = Below(r, 40);
        t.push_back(k == 0 ? '\0' : alphabet[k % (sizeof alphabet - 1)]);
    }
    return t;
}

#endif
