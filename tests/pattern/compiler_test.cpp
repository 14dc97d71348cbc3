#include <gtest/gtest.h>

#include "pattern/compiler.h"

TEST(CompilePatternSmoke, LiteralRun) {
    PatternElement e[4];
    int count = -1;
    const char* text = "abc";
    ASSERT_EQ(CompilePattern(&text, e, &count, 4, 0), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(e[0].kind, EK_STRING);
    ReleasePattern(e, count);
}
