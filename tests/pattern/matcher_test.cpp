#include <gtest/gtest.h>

#include "pattern/compiler.h"
#include "pattern/matcher.h"

TEST(MatchNameSmoke, StarTxt) {
    PatternElement e[8];
    int count = 0;
    const char* text = "*.txt>";
    ASSERT_EQ(CompilePattern(&text, e, &count, 8, OPT_NAME_MATCH), 0);
    char name[16] = "Notes.TXT";
    EXPECT_EQ(MatchName(name, e, count, OPT_NAME_MATCH), 0);
    char other[16] = "a.txt1";
    EXPECT_EQ(MatchName(other, e, count, OPT_NAME_MATCH), RC_NO_MATCH);
    ReleasePattern(e, count);
}
