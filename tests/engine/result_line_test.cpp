// The result-line format: each kind's text, fitted and whole, and the spans a
// shell colours or copies by.
#include <gtest/gtest.h>

#include <string>

#include "common/trawlex.h"
#include "engine/result_line.h"

namespace {

// With its 83 characters the directory alone is wider than a 79-character line, so each fitted row
// that shows the path has to shorten it.
const char kLongDir[] = "/very/long/directory/name/that/goes/on/and/on/and/on/well/past/the/width/of/a/line/";
const char kName[] = "file.txt";

struct Case {
    int kind;
    int fit;
    // The full line when fit is 1. When fit is 0 it is just what follows the path, which the test
    // puts in front.
    const char* want;
};

ResultValues Values(int kind, const unsigned char* line, unsigned length, unsigned ms,
                    unsigned me) {
    ResultValues v;
    SetPathResult(&v, kind, kLongDir, kName);
    v.numbered = 1;
    v.line_number = 42;
    v.shown.line_start = line;
    v.shown.line_end = line + length;
    v.shown.match_start = line + ms;
    v.shown.match_end = line + me;
    v.shown.ends_at_lf = 1;
    return v;
}

std::string Part(const char* text, unsigned from, unsigned to) {
    return std::string(text + from, text + to);
}

TEST(ResultLine, EveryKindFittedAndWhole) {
    const unsigned char line[] = "say hello\r";
    const std::string whole = std::string(kLongDir) + kName;
    const Case cases[] = {
        {RESULT_MATCH, 1, "/very/long/directory/name/that/g....d/on/well/past/the/width/of/a/line/file.txt:  [42]  say hello"},
        {RESULT_FILE_HEADER, 1, "/very/long/directory/name/that/g....d/on/well/past/the/width/of/a/line/file.txt:"},
        {RESULT_FILE_MATCH, 1, "  [42]  say hello"},
        {RESULT_LISTED, 1, "/very/long/directory/name/that/g....d/on/well/past/the/width/of/a/line/file.txt"},
        // The markers are fitted with the path, into the same 79 characters.
        {RESULT_NO_MATCH, 1, "/very/long/directory/name/that/g....e/width/of/a/line/file.txt:  ** No match **"},
        {RESULT_NOT_FOUND, 1, "/very/long/directory/name/that/g..../width/of/a/line/file.txt:  ** Not found **"},
        // A folder that could not be listed: its line is the Unavailable line.
        {RESULT_FAILURE, 1, "/very/long/directory/name/that/g....idth/of/a/line/file.txt:  ** Unavailable **"},
        {RESULT_TERMINATED, 1, "** Terminated **"},
        {RESULT_CURRENT_FILE, 1, "/very/long/direc....h/of/a/line/file.txt"},
        {RESULT_MATCH, 0, ":  [42]  say hello"},
        {RESULT_UNAVAILABLE, 0, ":  ** Unavailable **"},
        {RESULT_CURRENT_FILE, 0, ""},
    };
    for (const Case& c : cases) {
        ResultValues v = Values(c.kind, line, sizeof line - 1, 4, 9);
        char out[RESULT_LINE_SIZE];
        EXPECT_EQ(0, ComposeResultLine(&v, c.fit, out, sizeof out, 0));
        std::string want = c.want;
        if (!c.fit) want = whole + want;
        EXPECT_EQ(want, out) << "kind " << c.kind << " fit " << c.fit;
    }
}

TEST(ResultLine, SpansNameThePathNumberAndMatch) {
    const unsigned char line[] = "say hello there";
    ResultValues v = Values(RESULT_MATCH, line, sizeof line - 1, 4, 9);
    v.path_head = "src/";
    v.path_tail = "a.c";
    char out[RESULT_LINE_SIZE];
    ResultSpans s;
    ComposeResultLine(&v, 1, out, sizeof out, &s);
    EXPECT_STREQ("src/a.c:  [42]  say hello there", out);
    EXPECT_EQ("src/a.c", Part(out, s.path_start, s.path_end));
    EXPECT_EQ("[42]", Part(out, s.number_start, s.number_end));
    EXPECT_EQ("hello", Part(out, s.match_start, s.match_end));

    // A window cut around a long line keeps the match span on the shown bytes.
    std::string longLine(300, 'x');
    longLine.replace(200, 5, "MATCH");
    v.kind = RESULT_FILE_MATCH;
    v.numbered = 0;
    v.shown.line_start = (const unsigned char*)longLine.data();
    v.shown.line_end = v.shown.line_start + longLine.size();
    v.shown.match_start = v.shown.line_start + 200;
    v.shown.match_end = v.shown.match_start + 5;
    ComposeResultLine(&v, 1, out, sizeof out, &s);
    EXPECT_EQ("MATCH", Part(out, s.match_start, s.match_end));
    EXPECT_EQ(s.number_start, s.number_end) << "no number asked for";

    // A match that runs past the shown text is marked up to the text's end,
    // not over the closing dots.
    v.shown.match_end = v.shown.line_start + 290;
    v.shown.match_start = v.shown.line_start + 20;
    ComposeResultLine(&v, 1, out, sizeof out, &s);
    EXPECT_EQ(std::string(128, 'x'), Part(out, s.match_start, s.match_end));
    EXPECT_EQ(s.match_end + 4, (unsigned)std::string(out).size());
}

TEST(ResultLine, WholePathThatDoesNotFitIsCutVisibly) {
    std::string deep(600, 'd');
    ResultValues v;
    SetPathResult(&v, RESULT_NOT_FOUND, deep.c_str(), "");
    char out[100];
    // Unlike fitting, running out of buffer is reported with 1. The 100-byte buffer holds 99
    // characters of the path and the closing NUL.
    EXPECT_EQ(1, ComposeResultLine(&v, 0, out, sizeof out, 0));
    EXPECT_EQ(std::string(99, 'd'), out);
}

}  // namespace

// The window around a match in a long UTF-8 line ends and begins between
// whole characters: a character that the byte window would cut is left out.
// Bytes that merely look like UTF-8 (Latin-1) are cut where the bytes fall.
TEST(ResultLine, AWindowNeverCutsAUtf8CharacterInTwo) {
    const std::string e = "\xC3\xA9";          // two bytes
    const std::string euro = "\xE2\x82\xAC";   // three
    struct Case {
        std::string before, after;   // around "MATCH", each filled to 200 bytes
        const char* what;
    } cases[] = {
        {std::string(200, 'a'), std::string(200, 'b'), "ASCII"},
        {"", "", "two-byte characters"},
        {"", "", "three-byte characters"},
        {std::string(200, '\xE9'), std::string(200, '\xA9'), "Latin-1 bytes"},
    };
    for (int k = 0; k < 200 / 2; k++) {
        cases[1].before += e;
        cases[1].after += e;
    }
    while (cases[2].before.size() < 200) {
        cases[2].before += euro;
        cases[2].after += euro;
    }
    for (const Case& c : cases) {
        const std::string line = c.before + "MATCH" + c.after;
        ResultValues v = Values(RESULT_FILE_MATCH, (const unsigned char*)line.data(),
                                (unsigned)line.size(), (unsigned)c.before.size(),
                                (unsigned)c.before.size() + 5);
        v.numbered = 0;
        char out[RESULT_LINE_SIZE];
        ResultSpans s;
        ComposeResultLine(&v, 1, out, sizeof out, &s);
        const std::string text = Part(out, s.text_start, s.text_end);
        EXPECT_EQ("MATCH", Part(out, s.match_start, s.match_end)) << c.what;
        EXPECT_LE(text.size(), (size_t)WINDOW_WIDTH) << c.what;
        EXPECT_GE(text.size(), (size_t)WINDOW_WIDTH - 4) << c.what;
        EXPECT_NE(line.find(text), std::string::npos) << c.what;
        const bool utf8 = c.what[0] == 't';
        if (utf8 && EDITION_DECODES_TEXT) {
            // The text begins with a lead byte and ends after a whole character.
            EXPECT_NE((unsigned char)text.front() & 0xC0, 0x80u) << c.what;
            size_t at = line.find(text) + text.size();
            EXPECT_NE((unsigned char)line[at] & 0xC0, 0x80u) << c.what;
        } else {
            EXPECT_EQ(text.size(), (size_t)WINDOW_WIDTH) << c.what;
        }
    }
}
