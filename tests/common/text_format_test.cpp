/*
 * Checks the text output helpers against fixed buffers: path abbreviation, appending with a cut
 * flag, number formatting and bounded copying. The path tests go through one helper that begins an
 * output, adds the path and then a suffix to the same output, so the running length ties the steps
 * together. Expected abbreviations are built from the source string as head, four dots and tail.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/edition.h"
#include "common/text_format.h"

namespace {

std::string Fit(const std::string& source, unsigned limit, int head, const char* suffix,
                unsigned suffix_length, size_t* returned_at = nullptr) {
    // A marker after the fitted path, as match and header lines have it.
    char dest[400];
    OutText out;
    OutBegin(&out, dest, sizeof dest);
    unsigned pathEnd = AbbreviatePath(&out, source.c_str(), "", "", limit, (unsigned)head);
    // The returned end must equal the running length before the suffix is added.
    EXPECT_EQ(pathEnd, out.length);
    OutChars(&out, suffix, suffix_length);
    if (returned_at) *returned_at = out.length;
    EXPECT_EQ(dest[out.length], '\0');
    return dest;
}

// Neighbouring letters differ, so a head or tail cut at a slightly wrong offset fails the
// comparison; the pattern repeats after 26.
std::string Digits(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)('a' + i % 26);
    return s;
}

TEST(AbbreviatePath, ShorterThanLimitIsCopiedWhole) {
    size_t at;
    EXPECT_EQ(Fit("C:\\dir\\file.txt", 79, 32, "", 0, &at), "C:\\dir\\file.txt");
    EXPECT_EQ(at, 15u);
}

TEST(AbbreviatePath, LimitLengthAndLongerKeepHeadAndTail) {
    // A path exactly as long as the limit is already abbreviated: 79 characters become 32 + 4 dots
    // + 43, again 79.
    struct Case { int length; unsigned limit; int head; } cases[] = {
        {79, 79, 32}, {80, 79, 32}, {300, 79, 32}, {40, 40, 16}, {41, 40, 16}, {200, 40, 16}};
    for (const Case& c : cases) {
        std::string source = Digits(c.length);
        std::string out = Fit(source, c.limit, c.head, "", 0);
        unsigned tail = c.limit - c.head - 4;
        EXPECT_EQ(out.size(), c.limit) << c.length;
        EXPECT_EQ(out, source.substr(0, c.head) + "...." + source.substr(source.size() - tail));
    }
}

TEST(AbbreviatePath, SuffixFollowsThePathAndIsNeverCut) {
    size_t at;
    // Only the 3 characters counted by the suffix length are added, so the "x" stays out and the
    // end is 5 + 3 = 8.
    EXPECT_EQ(Fit("a.txt", 79, 32, ":  x", 3, &at), "a.txt:  ");
    EXPECT_EQ(at, 8u);
    std::string long_path = Digits(100);
    std::string out = Fit(long_path, 79, 32, ":", 1, &at);
    EXPECT_EQ(out.size(), 80u);
    EXPECT_EQ(out.back(), ':');
    EXPECT_EQ(at, 80u);
}

// Where names are UTF-8, a character that the head's end or the tail's
// start would split is left out whole; elsewhere the bytes are cut where
// they fall, as ANSI names are.
TEST(AbbreviatePath, AUtf8NameIsNeverCutInsideACharacter) {
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC";
    // In the first source of 97 bytes the tail would start at byte 54, inside the euro sign at 53
    // to 55. Dropping both split characters leaves 31 + 4 + 41 = 76 bytes, below the limit.
    struct Case { std::string source; std::string utf8; } cases[] = {
        // 31 ASCII bytes, then characters across the 32nd byte and across the tail's start.
        {Digits(31) + e + Digits(20) + euro + Digits(41),
         Digits(31) + "...." + Digits(41)},
        {Digits(32) + e + Digits(20) + e + Digits(42),
         Digits(32) + "...." + Digits(42)},
        {Digits(30) + euro + Digits(40) + euro + Digits(42),
         Digits(30) + "...." + Digits(42)},
    };
    for (const Case& c : cases) {
        std::string out = Fit(c.source, 79, 32, "", 0);
        if (EDITION_UTF8_NAMES) {
            EXPECT_EQ(out, c.utf8);
        } else {
            EXPECT_EQ(out, c.source.substr(0, 32) + "...." + c.source.substr(c.source.size() - 43));
        }
    }
}

TEST(OutText, CutsVisiblyAndNeverWritesPastTheEnd) {
    char buffer[8];
    buffer[7] = 'X';
    OutText out;
    // A stated size of 6 leaves room for 5 characters and the terminator, so the number keeps only
    // "42".
    OutBegin(&out, buffer, 6);
    OutString(&out, "abc");
    OutUnsigned(&out, 4294967295u);
    EXPECT_STREQ(buffer, "abc42");
    EXPECT_EQ(out.cut, 1);
    EXPECT_EQ(buffer[7], 'X');
}

TEST(OutText, FormatsUnsigned32BitValues) {
    struct Case { uint32_t value; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {4294967295u, "4294967295"}};
    for (const Case& c : cases) {
        char buffer[16];
        OutText out;
        OutBegin(&out, buffer, sizeof buffer);
        OutUnsigned(&out, c.value);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(out.cut, 0);
    }
}

TEST(CopyText, ReportsACut) {
    char buffer[4];
    EXPECT_EQ(CopyText(buffer, sizeof buffer, "abc"), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(CopyText(buffer, sizeof buffer, "abcd"), 1);
    EXPECT_STREQ(buffer, "abc");
}

}  // namespace
