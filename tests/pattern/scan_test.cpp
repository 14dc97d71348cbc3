// Element scanning: where each kind of element is found within a stretch,
// exact and folded, at the stretch's boundaries; and the two compare routines.
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "pattern/compiler.h"
#include "pattern/scan.h"

namespace {

const unsigned char* U(const char* s) { return (const unsigned char*)s; }

TEST(Compare, ExactAndFoldedResults) {
    struct {
        const char* text;
        const char* pattern;
        int n;
        int exact;
        int folded;
    } cases[] = {
        {"abc", "xyz", 0, 0, 0},
        {"abc", "abc", 3, 0, 0},
        {"ABC", "abc", 3, -1, 0},         // 'A' < 'a' exactly, equal folded
        {"abf", "abe", 3, 1, 1},          // folded: 'f' - 'e'
        {"abd", "abe", 3, -1, -1},
        {"a[", "a{", 2, -1, '[' - '{'},  // '[' is no letter: no twin of '{'
        {"Zq", "zQ", 2, -1, 0},
        {"\xE9", "a", 1, 1, 0xE9 - 'a'},
        {"\xC9", "\xE9", 1, -1, 0xC9 - 0xE9},
        {"abX", "abY", 2, 0, 0},          // only n bytes count
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.text) + " / " + tc.pattern);
        EXPECT_EQ(CompareExact(U(tc.text), U(tc.pattern), (EdInt)tc.n), tc.exact);
        EXPECT_EQ(CompareFolded(U(tc.text), U(tc.pattern), (EdInt)tc.n), tc.folded);
    }
}

// One compiled element for the scans below.
struct Element {
    PatternElement e[4];
    int count = 0;
    explicit Element(const char* pattern, unsigned options = 0) {
        const char* text = pattern;
        EXPECT_EQ(CompilePattern(&text, e, &count, 4, options), 0);
        EXPECT_EQ(count, 1);
    }
    ~Element() { ReleasePattern(e, count); }
};

struct FindCase {
    const char* pattern;
    unsigned options;
    int from;       // offsets into the text
    int to;
    int expected;   // offset of the hit, -1 for none
};

// Runs each case over `text` (one line ending at its last LF, line start at 0).
void RunFinds(const std::string& text, const std::vector<FindCase>& cases) {
    const unsigned char* base = (const unsigned char*)text.data();
    const unsigned char* line_end = base + text.rfind('\n');
    for (const FindCase& tc : cases) {
        SCOPED_TRACE(std::string(tc.pattern) + " from " + std::to_string(tc.from) + " to " +
                     std::to_string(tc.to) + (tc.options & OPT_CASE_SENSITIVE ? " exact" : ""));
        Element el(tc.pattern, tc.options);
        int cs = (tc.options & OPT_CASE_SENSITIVE) != 0;
        const unsigned char* hit = FindElement(base + tc.from, base + tc.to, base, line_end, &el.e[0],
                                               cs ? CompareExact : CompareFolded, cs);
        EXPECT_EQ(hit ? (int)(hit - base) : -1, tc.expected);
    }
}

TEST(FindElement, LiteralsAtTheBoundariesOfTheStretch) {
    // Q at 2, abc at 3, q at 6, Abc at 7, [ at 11, 0xC9 at 13, LF at 14.
    const std::string text = "xxQabcqAbcd[e\xC9\n";
    const unsigned CS = OPT_CASE_SENSITIVE;
    RunFinds(text, {
        // Characters: exact and folded, at from, at to, and just outside.
        {"q", 0, 0, 14, 2},
        {"q", CS, 0, 14, 6},
        {"Q", CS, 0, 14, 2},
        {"q", 0, 3, 6, 6},
        {"q", 0, 3, 5, -1},
        {"q", 0, 2, 2, 2},
        {"{", 0, 0, 14, -1},       // '[' is not the twin of '{'
        {"^[", 0, 0, 14, 11},
        {"\xC9", 0, 0, 14, 13},
        {"^xe9", 0, 0, 14, -1},    // 128 to 255 match only themselves
        // An empty stretch finds nothing, though the byte at `from` would match.
        {"q", 0, 6, 5, -1},
        {"q", CS, 6, 5, -1},
        {"abc", 0, 3, 2, -1},
        {"[a]", 0, 3, 2, -1},
        // Strings: the run must fit between the hit and `to`.
        {"abc", CS, 0, 14, 3},
        {"abc", 0, 4, 14, 7},
        {"abc", CS, 4, 14, -1},
        {"abc", 0, 7, 9, 7},       // exactly `length` positions left
        {"abc", 0, 7, 8, -1},      // one fewer: none at once
        {"abcd", 0, 0, 14, 7},     // first candidate at 3 fails the compare
        // Classes.
        {"[b-c]", 0, 0, 14, 4},
        {"[~x]", 0, 0, 14, 2},
        {"[^n]", 0, 0, 13, -1},
        {"[^n]", 0, 0, 14, 14},
    });
}

// A text whose every tenth place holds a literal's first and last bytes at
// the literal's distance ("abcdefghij" for "include") with the literal laid
// in at the start, in the middle, across a vector block and as the last run
// that fits: every tier finds each first one the same, and nothing past `to`.
TEST(FindElement, LiteralsWhoseEndsAreCommonAreFoundOnEveryTier) {
    std::string text;
    for (int i = 0; i < 40; i++) text += "abcdefghij";
    text += "\n";
    struct Case {
        const char* pattern;
        unsigned options;
        int at;          // where the literal is laid in, or -1
        int to;          // the stretch's last place
        int expected;
    };
    const unsigned CS = OPT_CASE_SENSITIVE;
    const int last = (int)text.size() - 2;   // the last place before the LF
    const Case cases[] = {
        {"include", CS, -1, last, -1},
        {"include", CS, 0, last, 0},
        {"include", CS, 157, last, 157},
        {"INCLUDE", 0, 250, last, 250},
        {"incLude", 0, 63, last, 63},
        {"include", CS, last - 6, last, last - 6},   // exactly its length left
        {"include", CS, last - 6, last - 1, -1},     // one fewer
        {"jab", CS, -1, last, 9},                    // two bytes alike in rarity
        {"aa", CS, 300, last, 300},
    };
    for (int level = 0; level < SCAN_TIER_LEVELS; level++) {
        if (!ScanTierAvailable(level)) continue;
        int was = ScanSelectTier(level);
        for (const Case& c : cases) {
            std::string t = text;
            if (c.at >= 0) {
                std::string lit = c.pattern;
                if (!(c.options & CS)) for (char& ch : lit) ch = (char)tolower((unsigned char)ch);
                if (c.at == 250) lit = "InClUdE";
                t.replace((size_t)c.at, lit.size(), lit);
            }
            SCOPED_TRACE(std::string(ScanTierName(level)) + " " + c.pattern + " at " +
                         std::to_string(c.at));
            const unsigned char* base = (const unsigned char*)t.data();
            Element el(c.pattern, c.options);
            int cs = (c.options & CS) != 0;
            const unsigned char* hit =
                FindElement(base, base + c.to, base, base + t.size() - 1, &el.e[0],
                            cs ? CompareExact : CompareFolded, cs);
            EXPECT_EQ(hit ? (int)(hit - base) : -1, c.expected);
        }
        ScanSelectTier(was);
    }
}

TEST(FindElement, PositionalKindsAndAnyCharacter) {
    // Two lines; the first is matched, the second lies beyond its LF.
    const std::string text = "ab\n\n\r\ncd\n";
    const unsigned char* base = (const unsigned char*)text.data();
    const unsigned char* line_end = base + 2;
    Element any("?"), start("<"), end(">"), anything("*");
    auto Find = [&](const Element& el, int from, int to) {
        const unsigned char* hit =
            FindElement(base + from, base + to, base, line_end, &el.e[0], CompareFolded, 0);
        return hit ? (int)(hit - base) : -1;
    };
    EXPECT_EQ(Find(any, 1, 2), 1);     // inside a line: `from`
    EXPECT_EQ(Find(any, 2, 2), -1);    // `from` is the line end
    EXPECT_EQ(Find(any, 2, 8), 4);     // across a buffer the CR counts as a character
    EXPECT_EQ(Find(any, 3, 3), -1);    // an empty line alone
    EXPECT_EQ(Find(start, 0, 2), 0);
    EXPECT_EQ(Find(start, 1, 2), -1);
    EXPECT_EQ(Find(end, 0, 1), 2);     // the line end, even outside from..to
    EXPECT_EQ(Find(end, 5, 8), 2);
    EXPECT_EQ(Find(anything, 0, 8), -1);
}

}  // namespace
