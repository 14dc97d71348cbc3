// The real compiler and matcher against the reference model, over generated
// patterns and texts. Bounded so the suite stays quick under the sanitizers;
// the fuzz targets run the same comparisons without a bound.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "reference/compare_real.h"
#include "reference/random_text.h"

namespace {

// The first two sets differ only in case handling, so i % 2 selects a compile option while i % 4
// also turns on line numbers with all matches.
const unsigned kOptionSets[] = {0, OPT_CASE_SENSITIVE, OPT_LINE_NUMBERS | OPT_ALL_LINES,
                                OPT_CASE_SENSITIVE | OPT_LINE_NUMBERS | OPT_ALL_LINES};

TEST(Differential, CompileAgrees) {
    // The seed is fixed so a failure repeats; it must not be zero, since the generator would then
    // return zero for ever.
    Rng r = {0x9E3779B97F4A7C15ull};
    for (int i = 0; i < 20000; i++) {
        std::string p = RandomPattern(&r, 1 + (int)Below(&r, 8));
        unsigned options = kOptionSets[i % 2] | (i % 3 == 0 ? OPT_NAME_MATCH : 0);
        // Periods 2, 3 and 5 share no factor, so thirty rounds meet every combination; capacity 2
        // makes running out of elements common.
        int capacity = (i % 5 == 0) ? 2 : EXPR_CAPACITY;
        ASSERT_EQ(CompareCompile(p, capacity, options), "") << "pattern '" << p << "' options "
                                                            << options << " capacity " << capacity;
    }
}

TEST(Differential, CompileLimits) {
    const unsigned opts[] = {0, OPT_NAME_MATCH};
    for (unsigned o : opts) {
        for (int n : {1022, 1023, 1024, 1025}) EXPECT_EQ(CompareCompile(std::string(n, 'q'), 256, o), "");
        for (int n : {255, 256, 257}) EXPECT_EQ(CompareCompile(std::string(n, '?'), 256, o), "");
        // A '*' adds no element, so a full array still accepts it, while the '>' after 64 '?'
        // needs a 65th.
        EXPECT_EQ(CompareCompile(std::string(256, '?') + "**", 256, o), "");
        EXPECT_EQ(CompareCompile(std::string(64, '?') + ">", 64, o), "");
        // The model wraps escape values modulo 256 at each digit, so long numbers cannot overflow;
        // the hex one ends as 0x41.
        EXPECT_EQ(CompareCompile("^99999999999999999999999999999999", 256, o), "");
        EXPECT_EQ(CompareCompile("^xfffffffffffffffffffffffffffff41", 256, o), "");
    }
}

TEST(Differential, NamesAgree) {
    Rng r = {0x0123456789ABCDEFull};
    for (int i = 0; i < 20000; i++) {
        std::string p = RandomPattern(&r, 1 + (int)Below(&r, 5));
        // Without the closing '>' a name matches as soon as its beginning fits the pattern.
        if (i % 2) p += ">";
        std::string name = RandomText(&r, 1 + Below(&r, 12));
        for (char& c : name)
            if (c == '\0') c = 'z';
        unsigned options = kOptionSets[i % 2];
        ASSERT_EQ(CompareName(p, name, options), "") << "pattern '" << p << "' name '" << name << "'";
    }
}

TEST(Differential, LinesAgree) {
    Rng r = {0xDEADBEEFCAFEF00Dull};
    for (int i = 0; i < 20000; i++) {
        std::string p = RandomPattern(&r, 1 + (int)Below(&r, 5));
        std::string text = RandomText(&r, Below(&r, 60));
        unsigned options = kOptionSets[i % 4];
        ASSERT_EQ(CompareLines(p, text, options), "")
            << "pattern '" << p << "' options " << options << " text '" << text << "'";
    }
}

}  // namespace
