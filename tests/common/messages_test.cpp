/*
 * Checks the exact wording composed for error codes and for the status line, each written into a
 * buffer whose size is passed along. An empty offending text leaves out the quoted part.
 */
#include <gtest/gtest.h>

#include "common/edition.h"
#include "common/messages.h"

namespace {

TEST(ErrorMessages, ComposedWithAndWithoutTheOffendingText) {
    char buffer[SHOW_ERROR_BUFFER_SIZE];
    ComposeErrorMessage(buffer, sizeof buffer, 1, "/q");
    EXPECT_STREQ(buffer, "Invalid switch \"/q\"");
    ComposeErrorMessage(buffer, sizeof buffer, 5, "");
    EXPECT_STREQ(buffer, "No expression found");
    ComposeErrorMessage(buffer, sizeof buffer, 17, "");
    EXPECT_STREQ(buffer, "There is not enough memory\nto display any more results");
    ComposeErrorMessage(buffer, sizeof buffer, 14, "C:\\secret\\*");
    EXPECT_STREQ(buffer, "File search failed for \"C:\\secret\\*\"");
}

TEST(ErrorMessages, TheBufferHoldsTheLongestMessageAndAFullErrorText) {
    char text[ERROR_TEXT_SIZE];
    for (int i = 0; i < ERROR_TEXT_SIZE - 1; i++) text[i] = 'x';
    text[ERROR_TEXT_SIZE - 1] = '\0';
    char buffer[SHOW_ERROR_BUFFER_SIZE];
    for (int code = 1; code <= 17; code++) {
        ComposeErrorMessage(buffer, sizeof buffer, code, text);
        std::string s = buffer;
        // Only an uncut message still ends in the last x and its closing quote, so this catches a
        // buffer too small for any code from 1 to 17.
        EXPECT_EQ(s.substr(s.size() - 2), "x\"") << code;
    }
}

TEST(StatusLine, SingularOnlyForExactlyOne) {
    char buffer[64];
    // Zero takes the plural too, and 4000000000 lies above the signed 32-bit range, so a count
    // formatted as int would show up here.
    struct Case { int terminated; uint32_t count; const char* text; } cases[] = {
        {0, 0, "Completed  (0 files found)"},
        {0, 1, "Completed  (1 file found)"},
        {1, 2, "** Terminated **  (2 files found)"},
        {0, 4000000000u, "Completed  (4000000000 files found)"},
    };
    for (const Case& c : cases) {
        ComposeStatusLine(buffer, sizeof buffer, c.terminated, c.count);
        EXPECT_STREQ(buffer, c.text);
    }
}

}  // namespace
