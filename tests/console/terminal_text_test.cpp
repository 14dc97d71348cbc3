// The terminal-safe copy with colour marks: which bytes become '?', and where
// marks land around them, at the text's edges and in a cut buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal_text.h"

namespace {

std::string Show(const std::string& text, int mode, const std::vector<TextMark>& marks = {},
                 unsigned size = 256) {
    std::vector<char> buffer(size);
    OutText out;
    OutBegin(&out, buffer.data(), size);
    OutTerminalText(&out, text.data(), (unsigned)text.size(), mode, marks.data(), (int)marks.size());
    return std::string(buffer.data(), out.length);
}

TEST(TerminalText, ControlBytesBecomeOneQuestionMarkEachAndOtherBytesStay) {
    struct Case {
        std::string text;
        std::string safe;
        std::string noTab;
    } cases[] = {
        {"a\x1b[2Jb", "a?[2Jb", "a?[2Jb"},
        {std::string("\0\x01\x1f\x7f", 4), "????", "????"},
        {"x\ty", "x\ty", "x?y"},
        {"\xc2\x80\xc2\x9f", "??", "??"},                       // C1 controls in UTF-8: one each
        {"\xc2\xa0\xc3\xa9\xe9\xff\x80", "\xc2\xa0\xc3\xa9\xe9\xff\x80", "\xc2\xa0\xc3\xa9\xe9\xff\x80"},
        {"end\xc2", "end\xc2", "end\xc2"},                      // a lone C2 at the end is no pair
        {"\xc2\xc2\x9b", "\xc2?", "\xc2?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(c.text, SHOW_SAFE), c.safe);
        EXPECT_EQ(Show(c.text, SHOW_SAFE_NO_TAB), c.noTab);
        EXPECT_EQ(Show(c.text, SHOW_AS_IS), c.text);
    }
}

TEST(TerminalText, MarksLandBeforeTheirBytesAndAfterAPairTheyFallInside) {
    const std::vector<TextMark> marks = {{0, "<"}, {2, "["}, {3, "]"}, {5, ">"}};
    EXPECT_EQ(Show("ab\x1b" "cd", SHOW_SAFE, marks), "<ab[?]cd>");
    EXPECT_EQ(Show("ab\x1b" "cd", SHOW_AS_IS, marks), "<ab[\x1b]cd>");
    // A mark at the second byte of a C1 pair follows the pair's '?'.
    EXPECT_EQ(Show("a\xc2\x9b" "b", SHOW_SAFE, {{2, "|"}}), "a?|b");
    EXPECT_EQ(Show("", SHOW_SAFE, {{0, "<"}, {0, ">"}}), "<>");
}

TEST(TerminalText, ACutBufferStaysWithinItsSize) {
    std::string text(300, '\x1b');
    for (unsigned size : {1u, 2u, 17u}) {
        std::string shown = Show(text, SHOW_SAFE, {{0, "\x1b[35m"}, {150, "\x1b[m"}}, size);
        EXPECT_EQ(shown.size(), size - 1);
    }
}

}  // namespace
