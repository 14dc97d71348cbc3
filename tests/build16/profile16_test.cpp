// The 16-bit edition's values as the shared code sees them in this profile:
// field widths, the 80-character path limit and the buffers sized from it.
// Behaviour tests of the pattern language and the engine run unchanged in
// this profile; only what differs from the 32-bit edition is proved here.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "common/messages.h"
#include "common/text_format.h"
#include "common/trawlex.h"
#include "engine/search_run.h"
#include "pattern/matcher.h"
#include "resources/resource_ids.h"

TEST(Profile16, FieldWidths) {
    PatternElement e;
    EXPECT_EQ(2u, sizeof(e.kind));
    EXPECT_EQ(2u, sizeof(e.length));
    EXPECT_EQ(2u, sizeof(e.gap));
    EXPECT_EQ(2u, sizeof(e.fold));
    EXPECT_EQ(2u, sizeof(SearchOptions));
    FileSpec spec;
    EXPECT_EQ(2u, sizeof(spec.nameOffset));
    EXPECT_EQ(2u, sizeof(spec.patternCount));
    ReadState rs;
    EXPECT_EQ(2u, sizeof(rs.front_carry));
    EXPECT_EQ(2u, sizeof(rs.tail_carry));
    EXPECT_EQ(2u, sizeof(rs.element));
    // Counts stay 32 bits wide: a file can be longer than 64 KiB.
    EXPECT_EQ(4u, sizeof(rs.bytes_read));
    EXPECT_EQ(4u, sizeof(rs.line_number));
}

TEST(Profile16, Limits) {
    EXPECT_EQ(80, MAX_PATH);
    EXPECT_EQ(82, WALK_PATH_SIZE);
    EXPECT_EQ(81, PROGRAM_PATH_SIZE);
    EXPECT_EQ(80, ERROR_TEXT_SIZE);
    EXPECT_EQ(144, SHOW_ERROR_BUFFER_SIZE);
    EXPECT_EQ(234, RESULT_LINE_SIZE);
    EXPECT_STREQ("*.*", ALL_FILES_PATTERN);
    EXPECT_STREQ("TRAWLEX/16 1.00", VERSION_TEXT);
    EXPECT_STREQ("TRAWLEX/16 -- Corvane File and Text Search", MAIN_CAPTION);
    // The options that switches and check boxes set all fit the 16-bit set.
    SearchOptions all = (SearchOptions)(OPT_ALL_LINES | OPT_CASE_SENSITIVE | OPT_LIST_NONMATCHING |
                                        OPT_LINE_NUMBERS | OPT_SUBDIRS | OPT_FAST_RESPONSE |
                                        OPT_NAME_MATCH | OPT_GO | OPT_NESTED);
    EXPECT_EQ(0x1FFu, (unsigned)all);
}

// The message box buffer holds every message with a full ErrorText uncut.
TEST(Profile16, ErrorBoxHoldsFullErrorText) {
    std::string text(ERROR_TEXT_SIZE - 1, 'p');
    for (int code = 1; code <= ERROR_CODE_COUNT; ++code) {
        char box[SHOW_ERROR_BUFFER_SIZE];
        memset(box, 0x55, sizeof box);
        ComposeErrorMessage(box, sizeof box, code, text.c_str());
        std::string want = std::string(ErrorMessage(code)) + " \"" + text + "\"";
        EXPECT_EQ(want, box) << "code " << code;
    }
}

// A result line of the longest form fits the 16-bit line buffer.
TEST(Profile16, LongestResultLineFits) {
    EXPECT_GE(RESULT_LINE_SIZE, RESULT_PATH_WIDTH + 3 + 14 + 4 + 128 + 4 + 1);
    std::string path(MAX_PATH, 'x');
    char fitted[RESULT_PATH_WIDTH + 1];
    OutText out;
    OutBegin(&out, fitted, sizeof fitted);
    AbbreviatePath(&out, path.c_str(), "", "", RESULT_PATH_WIDTH, RESULT_PATH_HEAD);
    EXPECT_EQ(0, out.cut);
    EXPECT_EQ((size_t)RESULT_PATH_WIDTH, strlen(fitted));
}
