// The fast scans against the plain rules. FindElement and CountLineEnds run
// on every scan tier the machine has over random stretches, and
// every answer is held against a byte-at-a-time model of the rule written
// here. The matcher's first-search shortcuts (lines that begin with a
// literal, runs of one-byte elements) are held against the reference model
// over long multi-line texts.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/trawlex.h"
#include "pattern/scan.h"
#include "reference/compare_real.h"
#include "reference/random_text.h"

namespace {

// Bytes around the letter ranges' edges, both cases, high bytes, CR, LF, NUL.
const unsigned char kAlphabet[] = {'a', 'b', 'e', 'z', 'A', 'B', 'E', 'Z', '@', '[', '`', '{',
                                   '_', '#', '0', '9', ' ', '\r', '\n', '\0', 0x80, 0xC1, 0xE9,
                                   0xFF};

unsigned char RandomByte(Rng* r) { return kAlphabet[Below(r, sizeof kAlphabet)]; }

std::vector<unsigned char> RandomBytes(Rng* r, size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = RandomByte(r);
    return v;
}

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

// The rules, one position at a time.
bool CharAt(unsigned char text, unsigned char c, bool folded) {
    return (folded ? Lower(text) : text) == c;
}

const unsigned char* ModelString(const unsigned char* from, const unsigned char* to,
                                 const unsigned char* s, int length, bool folded_first,
                                 bool folded_compare) {
    for (const unsigned char* p = from; p <= to; p++) {
        if (!CharAt(*p, s[0], folded_first)) continue;
        if ((to - p) + 1 < length) return nullptr;
        bool same = true;
        for (int i = 1; i < length && same; i++)
            same = folded_compare ? Lower(p[i]) == Lower(s[i]) : p[i] == s[i];
        if (same) return p;
    }
    return nullptr;
}

PatternElement Element(int kind, int length, int fold, uintptr_t data) {
    PatternElement e;
    e.kind = (EdInt)kind;
    e.length = (EdInt)length;
    e.gap = 1;
    e.fold = (EdInt)fold;
    e.data = (ElementData)data;
    return e;
}

long Offset(const unsigned char* p, const unsigned char* base) { return p ? (long)(p - base) : -1; }

// Runs `body` once on every scan tier the machine has, from the best down to
// the portable one, stopping at a fatal failure; callers wrap it in
// ASSERT_NO_FATAL_FAILURE so that one fault ends the test instead of failing
// every round after it. `body` is given the tier's name for its messages.
template <typename Body>
void EveryTier(Body body) {
    for (int level = SCAN_TIER_LEVELS - 1; level >= 0 && !::testing::Test::HasFatalFailure();
         level--) {
        int was = ScanSelectTier(level);
        if (was < 0) continue;
        body(ScanTierName(level));
        ScanSelectTier(was);
    }
}

// A run starts on the best tier the processor has, every test above puts
// back the tier it found, and a level this machine lacks changes nothing.
TEST(FastScan, TierChoiceStartsAtTheBestAndRefusesAbsentTiers) {
    int best = SCAN_TIER_PORTABLE;
    for (int level = 0; level < SCAN_TIER_LEVELS; level++)
        if (ScanTierAvailable(level)) best = level;
    EXPECT_EQ(ScanTierAvailable(SCAN_TIER_PORTABLE), 1);
    int was = ScanSelectTier(SCAN_TIER_PORTABLE);
    EXPECT_EQ(was, best);
    for (int absent : {-1, (int)SCAN_TIER_LEVELS}) {
        EXPECT_EQ(ScanTierAvailable(absent), 0);
        EXPECT_EQ(ScanSelectTier(absent), -1);
    }
    EXPECT_EQ(ScanSelectTier(was), SCAN_TIER_PORTABLE);
}

// One stretch: an exactly sized block, so a read past `to` is a read past the
// block; `from` and `to` are often its very ends.
struct Stretch {
    std::vector<unsigned char> bytes;
    size_t from;
    size_t to;   // included; bytes.size() - 1 at the most
};

Stretch RandomStretch(Rng* r) {
    static const size_t kLengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 4096};
    size_t n = Below(r, 4) == 0 ? kLengths[Below(r, sizeof kLengths / sizeof kLengths[0])]
                                : 1 + Below(r, 300);
    Stretch s;
    s.bytes = RandomBytes(r, n);
    s.from = Below(r, 3) == 0 ? Below(r, (uint32_t)n) : 0;
    s.to = Below(r, 3) == 0 ? s.from + Below(r, (uint32_t)(n - s.from)) : n - 1;
    return s;
}

// A literal taken from the stretch (so that it is found), with letters of
// either case, or made up; 2 to 40 bytes.
std::vector<unsigned char> RandomLiteral(Rng* r, const Stretch& s) {
    size_t length = 2 + Below(r, Below(r, 2) ? 4 : 39);
    std::vector<unsigned char> lit;
    if (Below(r, 3) != 0 && s.bytes.size() >= length) {
        size_t at = Below(r, (uint32_t)(s.bytes.size() - length + 1));
        lit.assign(s.bytes.begin() + at, s.bytes.begin() + at + length);
        // Also a mismatch in the middle or at the end now and then.
        if (Below(r, 4) == 0) lit[Below(r, (uint32_t)length)] ^= 0x20;
    } else {
        lit = RandomBytes(r, length);
    }
    return lit;
}

TEST(FastScan, StringsMatchTheRule) {
    Rng r = {0x5eed1234u};
    for (int round = 0; round < 30000; round++) {
        Stretch s = RandomStretch(&r);
        std::vector<unsigned char> lit = RandomLiteral(&r, s);
        bool case_sensitive = Below(&r, 2) != 0;
        // The compiler stores a folded literal in lower case; sometimes not, to
        // hold the scan to the rule for any element it is given.
        if (!case_sensitive && Below(&r, 4) != 0)
            for (unsigned char& c : lit) c = Lower(c);
        int fold = Below(&r, 5) == 0 ? 0 : 1;
        std::vector<unsigned char> text(lit);
        text.push_back(0);
        PatternElement e = Element(EK_STRING, (int)lit.size(), fold, (uintptr_t)text.data());
        CompareFn compare = case_sensitive ? CompareExact : CompareFolded;
        std::vector<unsigned char> block(s.bytes.begin() + s.from, s.bytes.begin() + s.to + 1);
        // Now and then a stretch without the first character but where it is
        // planted, so that the scans pass over long runs without one.
        if (Below(&r, 3) == 0) {
            for (unsigned char& b : block)
                if (Lower(b) == Lower(lit[0])) b = '#';
            if (Below(&r, 2) && block.size() >= lit.size()) {
                size_t at = Below(&r, (uint32_t)(block.size() - lit.size() + 1));
                std::copy(lit.begin(), lit.end(), block.begin() + at);
            }
        }
        // Behind the stretch, copies of the literal: a scan that looks past
        // `to` finds them and gives a wrong answer.
        size_t size = block.size();
        for (int k = 0; k < 80; k++) block.insert(block.end(), lit.begin(), lit.end());
        const unsigned char* from = block.data();
        const unsigned char* to = block.data() + size - 1;
        bool folded_first = !case_sensitive && fold;
        long want = Offset(ModelString(from, to, text.data(), (int)lit.size(), folded_first,
                                       !case_sensitive),
                           from);
        ASSERT_NO_FATAL_FAILURE(EveryTier([&](const char* tier) {
            long got = Offset(FindElement(from, to, from, to, &e, compare, case_sensitive), from);
            ASSERT_EQ(got, want) << "round " << round << " tier " << tier << " length "
                                 << lit.size() << " stretch " << size;
        }));
    }
}

TEST(FastScan, CharactersAndClassesMatchTheRule) {
    Rng r = {0xc4a55e5u};
    unsigned char table[256];
    for (int round = 0; round < 20000; round++) {
        Stretch s = RandomStretch(&r);
        std::vector<unsigned char> block(s.bytes.begin() + s.from, s.bytes.begin() + s.to + 1);
        // Now and then any bytes at all, in the text and in the class, for the
        // wide scan's split of each byte into its two halves.
        bool any_bytes = Below(&r, 4) == 0;
        if (any_bytes)
            for (unsigned char& b : block) b = (unsigned char)Below(&r, 256);
        size_t size = block.size();
        block.reserve(size + 64);   // room for the guard below, in place
        const unsigned char* from = block.data();
        const unsigned char* to = block.data() + size - 1;
        unsigned char c = RandomByte(&r);
        bool case_sensitive = Below(&r, 2) != 0;
        int fold = Below(&r, 4) == 0 ? 0 : 1;
        PatternElement ch = Element(EK_CHAR, 1, fold, c);
        bool folded = !case_sensitive && fold;
        long want_char = -1;
        for (const unsigned char* p = from; p <= to && want_char < 0; p++)
            if (CharAt(*p, c, folded)) want_char = (long)(p - from);

        // A class of a few members, or of nearly everything, or of any bytes.
        bool negated = Below(&r, 3) == 0;
        memset(table, negated ? 1 : 0, sizeof table);
        for (int k = 0, n = 1 + (int)Below(&r, 4); k < n; k++) table[RandomByte(&r)] = negated ? 0 : 1;
        if (any_bytes) {
            uint32_t members = 1 + Below(&r, 40);
            for (int v = 0; v < 256; v++) table[v] = Below(&r, 256) < members;
        }
        PatternElement cl = Element(EK_CLASS, 1, 0, (uintptr_t)table);
        long want_class = -1;
        for (const unsigned char* p = from; p <= to && want_class < 0; p++)
            if (table[*p]) want_class = (long)(p - from);
        // Behind `to`, the character and a member in turn: a scan that looks
        // past the stretch finds them.
        unsigned char member = c;
        for (int v = 0; v < 256; v++)
            if (table[v]) member = (unsigned char)v;
        for (int k = 0; k < 32; k++) {
            block.push_back(c);
            block.push_back(member);
        }

        ASSERT_NO_FATAL_FAILURE(EveryTier([&](const char* tier) {
            CompareFn compare = case_sensitive ? CompareExact : CompareFolded;
            ASSERT_EQ(Offset(FindElement(from, to, from, to, &ch, compare, case_sensitive), from),
                      want_char)
                << "round " << round << " char " << (int)c << " tier " << tier;
            ASSERT_EQ(Offset(FindElement(from, to, from, to, &cl, compare, case_sensitive), from),
                      want_class)
                << "round " << round << " tier " << tier;
        }));
    }
}

// The first place in from..to where elements[0] passes by its scan's rule
// and the others by their in-place tests, with the whole run in the stretch.
const unsigned char* ModelByteRun(const unsigned char* from, const unsigned char* to,
                                  const std::vector<PatternElement>& run, bool case_sensitive) {
    for (const unsigned char* p = from; p <= to; p++) {
        if ((to - p) + 1 < (long)run.size()) return nullptr;
        bool passes = true;
        for (size_t k = 0; k < run.size() && passes; k++) {
            const PatternElement& e = run[k];
            unsigned char b = p[k];
            if (e.kind == EK_CLASS) {
                passes = ElementTable(&e)[b] != 0;
            } else if (case_sensitive || !e.fold) {
                passes = b == ElementChar(&e);
            } else if (k == 0) {
                passes = Lower(b) == ElementChar(&e);   // the text side alone is folded
            } else {
                passes = Lower(b) == Lower(ElementChar(&e));
            }
        }
        if (passes) return p;
    }
    return nullptr;
}

// The wide search for runs of one-byte elements either finds the model's
// place or hands back a place before which the model finds none.
TEST(FastScan, RunsOfOneByteElementsMatchTheRule) {
    Rng r = {0x0b7e5u};
    std::vector<std::vector<unsigned char>> tables(12, std::vector<unsigned char>(256));
    for (int round = 0; round < 4000; round++) {
        size_t n = Below(&r, 2) ? 100 + Below(&r, 600) : 1 + Below(&r, 5000);
        std::vector<unsigned char> block = RandomBytes(&r, n);
        bool any_bytes = Below(&r, 4) == 0;
        if (any_bytes)
            for (unsigned char& b : block) b = (unsigned char)Below(&r, 256);
        bool case_sensitive = Below(&r, 2) != 0;
        std::vector<PatternElement> run;
        for (size_t k = 0, count = 1 + Below(&r, 12); k < count; k++) {
            if (Below(&r, 2)) {
                unsigned char c = any_bytes ? (unsigned char)Below(&r, 256) : RandomByte(&r);
                if (c == '\n') c = 'e';
                run.push_back(Element(EK_CHAR, 1, Below(&r, 4) ? 1 : 0, c));
            } else {
                std::vector<unsigned char>& t = tables[k];
                uint32_t members = 1 + Below(&r, Below(&r, 2) ? 8 : 250);
                for (int v = 0; v < 256; v++) t[v] = Below(&r, 256) < members;
                t['\n'] = 0;
                run.push_back(Element(EK_CLASS, 1, 0, (uintptr_t)t.data()));
            }
        }
        // Plant the run's bytes now and then, so that it is found.
        if (Below(&r, 2) && n >= run.size()) {
            size_t at = Below(&r, (uint32_t)(n - run.size() + 1));
            for (size_t k = 0; k < run.size(); k++) {
                const PatternElement& e = run[k];
                if (e.kind == EK_CHAR) {
                    block[at + k] = ElementChar(&e);
                } else {
                    for (int v = Below(&r, 256), tries = 0; tries < 256; v = (v + 1) & 255, tries++)
                        if (ElementTable(&e)[v]) {
                            block[at + k] = (unsigned char)v;
                            break;
                        }
                }
            }
        }
        // Behind the stretch, the run's bytes again and again: a scan that
        // looks past `to` finds them.
        std::vector<unsigned char> guard;
        for (size_t k = 0; k < run.size(); k++) {
            const PatternElement& e = run[k];
            unsigned char b = e.kind == EK_CHAR ? ElementChar(&e) : 0;
            for (int v = 0; v < 256 && e.kind == EK_CLASS; v++)
                if (ElementTable(&e)[v]) b = (unsigned char)v;
            guard.push_back(b);
        }
        while (block.size() < n + 64 + run.size()) block.insert(block.end(), guard.begin(), guard.end());
        const unsigned char* from = block.data();
        const unsigned char* to = block.data() + n - 1;
        long want = Offset(ModelByteRun(from, to, run, case_sensitive), from);
        ASSERT_NO_FATAL_FAILURE(EveryTier([&](const char* tier) {
            const unsigned char* hit = &block[0];
            const unsigned char* on = FindByteRunStart(from, to, run.data(), (int)run.size(),
                                                       case_sensitive, &hit);
            if (hit) {
                ASSERT_EQ(Offset(hit, from), want) << "round " << round << " tier " << tier;
                ASSERT_EQ(on, hit);
            } else {
                ASSERT_TRUE(on >= from && on <= to + 1) << "round " << round;
                ASSERT_EQ(Offset(ModelByteRun(on, to, run, case_sensitive), from), want)
                    << "round " << round << " tier " << tier << " looked up to "
                    << (on - from);
            }
        }));
    }
}

TEST(FastScan, EmptyStretchesReadNothing) {
    unsigned char one = 'a';
    const unsigned char text[] = "ab";
    unsigned char table[256] = {};
    table['a'] = 1;
    PatternElement elements[] = {Element(EK_CHAR, 1, 1, 'a'), Element(EK_CHAR, 1, 0, 'a'),
                                 Element(EK_STRING, 2, 1, (uintptr_t)text),
                                 Element(EK_CLASS, 1, 0, (uintptr_t)table)};
    EveryTier([&](const char* tier) {
        for (const PatternElement& e : elements) {
            EXPECT_EQ(FindElement(&one + 1, &one, &one, &one, &e, CompareFolded, 0), nullptr)
                << "kind " << e.kind << " tier " << tier;
            EXPECT_EQ(FindElement(&one + 1, &one, &one, &one, &e, CompareExact, 1), nullptr);
        }
        EXPECT_EQ(CountLineEnds(&one + 1, &one), 0u);
    });
}

TEST(FastScan, LineEndCountsMatchTheRule) {
    Rng r = {0x1f1f1f1fu};
    for (int round = 0; round < 5000; round++) {
        // Up to a little over 255 blocks of 16, where the byte counters are summed.
        size_t n = Below(&r, 3) == 0 ? 4000 + Below(&r, 200) : Below(&r, 300);
        std::vector<unsigned char> block = RandomBytes(&r, n + 1);
        // Now and then nothing but LFs, which fills every byte counter.
        bool all = round % 50 == 0;
        if (all || Below(&r, 3) == 0)
            for (unsigned char& b : block) b = (all || Below(&r, 8)) ? '\n' : b;
        const unsigned char* from = block.data();
        const unsigned char* to = block.data() + n;
        uint32_t want = 0;
        for (const unsigned char* p = from; p <= to; p++) want += *p == '\n';
        ASSERT_NO_FATAL_FAILURE(EveryTier([&](const char* tier) {
            ASSERT_EQ(CountLineEnds(from, to), want) << "round " << round << " tier " << tier;
        }));
    }
}

// Lines of random length over the scan alphabet, one in a few beginning with
// `head`, so that line-anchored and run patterns have something to find.
std::string RandomLines(Rng* r, const std::string& head, size_t length) {
    std::string t;
    while (t.size() < length) {
        if (Below(r, 4) == 0) t += head;
        size_t n = Below(r, 3) == 0 ? 0 : Below(r, 90);
        for (size_t i = 0; i < n; i++) {
            unsigned char b = RandomByte(r);
            if (b == '\n' && Below(r, 2)) b = '0' + (unsigned char)Below(r, 10);
            t.push_back((char)b);
        }
        t += Below(r, 5) == 0 ? "\r\n" : "\n";
    }
    return t;
}

TEST(FastScan, FirstSearchShortcutsAgreeWithTheModel) {
    struct Case {
        const char* pattern;
        const char* head;
    };
    // Line-anchored literals (a string, one character, letters or none, with
    // more after them), runs of one-byte elements, and shapes next to them
    // that must keep the ordinary way (a class holding LF, a gap, `?`).
    const Case cases[] = {
        {"<#define", "#define X 1"}, {"<#dEFine*x", "#DEFINE x"}, {"<e", "E_"},
        {"<#", "#"}, {"<ab>", "ab"}, {"<12?3", "1203"}, {"<\xe9" "a", "\xe9" "A"},
        {"[0-9][0-9][0-9][0-9][0-9]", "12345"}, {"a[0-9]b", "a1B"}, {"[a-c]B[~a]", "cbd"},
        {"[0-9][0-9]*z", "42 z"}, {"[0-9][^n]", "9"}, {"[^r^n][a]", "a"}, {"e_", "e_x"},
        {"[0-9]?[0-9]", "1x2"}, {"[ab]>", "a"}, {"x>[0-9]", "x"},
    };
    Rng r = {0xfeedbeefu};
    for (const Case& c : cases) {
        for (int round = 0; round < 60; round++) {
            std::string text = RandomLines(&r, c.head, 50 + Below(&r, 3000));
            unsigned options = OPT_ALL_LINES | OPT_LINE_NUMBERS;
            if (Below(&r, 2)) options |= OPT_CASE_SENSITIVE;
            if (Below(&r, 4) == 0) options &= ~(unsigned)OPT_LINE_NUMBERS;
            ASSERT_NO_FATAL_FAILURE(EveryTier([&](const char* tier) {
                ASSERT_EQ(CompareLines(c.pattern, text, options), "")
                    << c.pattern << " round " << round << " options " << options << " tier "
                    << tier;
            }));
        }
    }
}

}  // namespace
