// The file scan's result lines: their forms under each option and the
// combinations that interact, the shown window of a long line, CR LF and NUL
// bytes, files that cannot be opened, and read and seek failures.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine_harness.h"

namespace {

typedef std::vector<std::string> Lines;

class FileScanTest : public InFixtureDir {};

TEST_F(FileScanTest, ResultLineFormsAndTheOptionsThatShapeThem) {
    tree.File("plan.txt", "first\nbuy milk\nthird\nmilk again\n");
    tree.File("shake.txt", "MILK shake\n");
    tree.File("other.txt", "nothing here\n");
    const char* specs = "plan.txt shake.txt other.txt";
    struct Row {
        unsigned options;
        Lines lines;
        uint32_t count;
    } rows[] = {
        {0, {"plan.txt:  buy milk", "shake.txt:  MILK shake"}, 2},
        {OPT_LINE_NUMBERS, {"plan.txt:  [2]  buy milk", "shake.txt:  [1]  MILK shake"}, 2},
        {OPT_ALL_LINES, {"plan.txt:", "  buy milk", "  milk again", "shake.txt:", "  MILK shake"}, 2},
        {OPT_ALL_LINES | OPT_LINE_NUMBERS,
         {"plan.txt:", "  [2]  buy milk", "  [4]  milk again", "shake.txt:", "  [1]  MILK shake"}, 2},
        {OPT_LIST_NONMATCHING,
         {"plan.txt:  buy milk", "shake.txt:  MILK shake", "other.txt:  ** No match **"}, 2},
        {OPT_CASE_SENSITIVE, {"plan.txt:  buy milk"}, 1},
        {OPT_CASE_SENSITIVE | OPT_LIST_NONMATCHING | OPT_ALL_LINES | OPT_LINE_NUMBERS,
         {"plan.txt:", "  [2]  buy milk", "  [4]  milk again", "shake.txt:  ** No match **",
          "other.txt:  ** No match **"}, 1},
        // Fast response and subdirectories change no line of these files.
        {OPT_FAST_RESPONSE | OPT_SUBDIRS | OPT_LINE_NUMBERS,
         {"plan.txt:  [2]  buy milk", "shake.txt:  [1]  MILK shake"}, 2},
    };
    for (const Row& row : rows) {
        SearchResult r = Search(specs, "milk", row.options);
        EXPECT_EQ(r.lines, row.lines) << "options " << row.options;
        EXPECT_EQ(r.count, row.count) << "options " << row.options;
        EXPECT_EQ(r.rc, 0) << "options " << row.options;
    }
}

TEST_F(FileScanTest, AFileThatCannotBeOpenedIsListedAndTheWalkGoesOn) {
    tree.File("a.txt", "milk\n");
    tree.File("b.txt", "milk\n");
    tree.File("empty.txt", "");
    Knobs locked;
    locked.faults.fail_open = 1;
    SearchResult r = Search("*.txt", "milk", OPT_LIST_NONMATCHING, locked);
    EXPECT_EQ(r.lines, (Lines{"a.txt:  ** Unavailable **", "b.txt:  milk", "empty.txt:  ** No match **"}));
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.rc, 0);
}

// Digits only, so that the letters of an expression match nowhere in them.
std::string Digits(size_t n, size_t from = 0) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += (char)('0' + (from + i) % 10);
    return s;
}

TEST_F(FileScanTest, LongLinesShowAWindowAroundTheMatchWithMarkers) {
    const std::string t300 = Digits(200) + "abc" + Digits(97, 3);
    const std::string end300 = Digits(290) + "abc" + Digits(7);
    const std::string start300 = Digits(10) + "abc" + Digits(287);
    const std::string wide = Digits(50) + "a" + Digits(148) + "b" + Digits(100);
    const std::string cr201 = Digits(197) + "abc\r";
    const std::string cr128 = Digits(124) + "abc\r";
    struct Case {
        std::string line;
        const char* expr;
        std::string shown;
    } cases[] = {
        {Digits(60) + "abc" + Digits(65), "abc", Digits(60) + "abc" + Digits(65)},   // 128: whole
        {"abc" + Digits(126), "abc", "abc" + Digits(125) + "...."},
        {t300, "abc", "...." + t300.substr(138, 128) + "...."},
        {end300, "abc", "...." + end300.substr(172)},
        {start300, "abc", start300.substr(0, 128) + "...."},
        {wide, "a*b", "...." + wide.substr(50, 128) + "...."},   // a match of 128 or more
        {cr201, "abc", "...." + cr201.substr(73, 127)},          // the CR before the LF goes
        {cr128, "abc", cr128.substr(0, 127)},
        {"buy milk\r", "milk>", "buy milk"},
        {"buy milk\r", "k[^n]", "buy milk"},                      // a class holding LF takes CR LF
        {std::string("a\0b milk", 8), "milk", "a\x01" "b milk"},
        {std::string("x\0y", 3), "x^0y", "x\x01y"},
    };
    for (const Case& c : cases) {
        tree.File("w.txt", c.line + "\n");
        SearchResult r = Search("w.txt", c.expr, 0);
        EXPECT_EQ(r.lines, (Lines{"w.txt:  " + c.shown})) << c.expr << " in " << c.line.size();
    }
}

TEST_F(FileScanTest, AMatchAcrossALineEndShowsWhereItBeganWithTheNumberWhereItEnded) {
    const std::string longStart = Digits(200) + "x" + Digits(200);
    struct Case {
        std::string text;
        const char* expr;
        unsigned options;
        Lines lines;
    } cases[] = {
        {"abx\nyz\n", "x>y", OPT_LINE_NUMBERS, {"c.txt:  [2]  abx"}},
        // A saved context ends before the LF, so its CR is shown.
        {"ab\r\nyes\n", "b>y", OPT_LINE_NUMBERS, {"c.txt:  [2]  ab\r"}},
        {"q\n" + longStart + "\nyes\n", "x*>y", OPT_LINE_NUMBERS,
         {"c.txt:  [3]  ...." + longStart.substr(200, 128) + "...."}},
        {"x\nzy\nx\ny\nx\ny\n", "x>y", OPT_ALL_LINES | OPT_LINE_NUMBERS,
         {"c.txt:", "  [4]  x", "  [6]  x"}},
        {"x\nx\nx\ny\n", "x>x>y", OPT_ALL_LINES | OPT_LINE_NUMBERS, {"c.txt:", "  [4]  x"}},
    };
    for (const Case& c : cases) {
        tree.File("c.txt", c.text);
        SearchResult r = Search("c.txt", c.expr, c.options);
        EXPECT_EQ(r.lines, c.lines) << c.expr;
        EXPECT_EQ(r.count, 1u) << c.expr;
    }
}

// A failing attempt that crosses from the first chunk into the second, so
// that the first has to be read again.
std::string CrossingIntoTheSecondChunk() {
    return Filler(SCAN_CHUNK - 3) + "1x\n" + "2z\n" + "end\n";
}

TEST_F(FileScanTest, ReadAndSeekFailuresNameTheFile) {
    tree.File("f.txt", CrossingIntoTheSecondChunk());
    SearchResult baseline = Search("f.txt", "x>y", OPT_LIST_NONMATCHING);
    ASSERT_EQ(baseline.lines, (Lines{"f.txt:  ** No match **"}));
    ASSERT_EQ(baseline.tally.seeks, 1) << "the first chunk is read again once";

    Knobs seek;
    seek.faults.fail_seek = 1;
    SearchResult r = Search("f.txt", "x>y", OPT_LIST_NONMATCHING, seek);
    EXPECT_EQ(r.rc, ERR_SEEK);
    EXPECT_EQ(r.error, "f.txt");
    EXPECT_TRUE(r.lines.empty());

    // The file has shrunk when the first chunk is read again.
    Knobs shrunk;
    shrunk.faults.eof_read = baseline.tally.reads_before_seek + 1;
    SearchResult shorter = Search("f.txt", "x>y", OPT_LIST_NONMATCHING, shrunk);
    EXPECT_EQ(shorter.rc, ERR_READ);
    EXPECT_EQ(shorter.error, "f.txt");

    for (long k = 1; k <= baseline.tally.reads; k++) {
        Knobs read;
        read.faults.fail_read = k;
        SearchResult failed = Search("f.txt", "x>y", OPT_LIST_NONMATCHING, read);
        EXPECT_EQ(failed.rc, ERR_READ) << "read " << k;
        EXPECT_EQ(failed.error, "f.txt") << "read " << k;
        EXPECT_TRUE(failed.lines.empty()) << "read " << k;
    }
}

TEST_F(FileScanTest, ReadingABufferAgainPast4GiBIsASeekErrorNotTheWrongText) {
    // Offsets count in 32 bits: there they would name a place 4 GiB earlier,
    // and the scan would read that part again and come back here for ever.
    tree.File("f.txt", CrossingIntoTheSecondChunk());
    Knobs huge;
    huge.faults.phantom_bytes = (uint64_t)1 << 32;
    SearchResult r = Search("f.txt", "x>y", OPT_LIST_NONMATCHING, huge);
    EXPECT_EQ(r.rc, ERR_SEEK);
    EXPECT_EQ(r.error, "f.txt");
    EXPECT_EQ(r.tally.seeks, 0);

    // Below 4 GiB the same attempt is taken back as usual.
    huge.faults.phantom_bytes = ((uint64_t)1 << 32) - 4 * SCAN_CHUNK;
    EXPECT_EQ(Search("f.txt", "x>y", OPT_LIST_NONMATCHING, huge).lines,
              (Lines{"f.txt:  ** No match **"}));
}

TEST_F(FileScanTest, AStopInsideAFileThatAddsLinesEndsAfterTheLinesAdded) {
    tree.File("many.txt", "milk 1\nmilk 2\nmilk 3\n");
    tree.File("later.txt", "milk\n");
    Knobs knobs;
    knobs.stop_at_yield = 2;   // the yield after the second line
    SearchResult r = Search("many.txt later.txt", "milk", OPT_ALL_LINES, knobs);
    EXPECT_EQ(r.rc, RC_TERMINATED);
    EXPECT_EQ(r.lines, (Lines{"many.txt:", "  milk 1", "  milk 2", "** Terminated **"}));
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.yields, 2);
    EXPECT_EQ(r.line_yields, 2);
}

TEST_F(FileScanTest, AStopDuringAFastResponseScanEndsAfterTheChunk) {
    tree.File("big.txt", std::string(SCAN_CHUNK, 'a') + "\nmilk\n");
    tree.File("later.txt", "milk\n");
    Knobs knobs;
    knobs.stop_at_yield = 2;   // the second chunk's
    SearchResult r = Search("big.txt later.txt", "milk", OPT_FAST_RESPONSE, knobs);
    EXPECT_EQ(r.rc, RC_TERMINATED);
    EXPECT_EQ(r.lines, (Lines{"** Terminated **"}));
    EXPECT_EQ(r.labels, (Lines{"big.txt"}));
}

}  // namespace
