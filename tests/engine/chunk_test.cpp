// Text read in chunks: lines that straddle a chunk's end, lines cut at it,
// line numbers across chunks, match attempts that cross into the next chunk
// and succeed or fail there, and the last line of a file without an LF. Every
// case runs with whole reads and with reads that return less than asked, which
// must give the same lines.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine_harness.h"

namespace {

typedef std::vector<std::string> Lines;

const unsigned kReadLimits[] = {0, 1000, 4093};

std::string Numbered(unsigned long n) { return "[" + std::to_string(n) + "]  "; }

class ChunkTest : public InFixtureDir {
protected:
    // Searches `name` with every read limit and expects the same lines each time.
    void Expect(const char* name, const char* expr, unsigned options, const Lines& lines) {
        for (unsigned limit : kReadLimits) {
            Knobs knobs;
            knobs.faults.read_limit = limit;
            SearchResult r = Search(name, expr, options, knobs);
            EXPECT_EQ(r.lines, lines) << expr << " in " << name << ", reads of " << limit;
            EXPECT_EQ(r.rc, 0) << expr << " in " << name;
        }
    }
};

TEST_F(ChunkTest, LinesStraddlingChunksKeepTheirTextAndNumbers) {
    std::string text;
    Lines all = {"big.txt:"};
    char line[16];
    for (int i = 1; i <= 20000; i++) {   // 7 bytes a line: ends fall anywhere in a chunk
        snprintf(line, sizeof line, "L%05d", i);
        text += std::string(line) + "\n";
        if (i % 10 == 7) all.push_back("  " + Numbered(i) + line);
    }
    tree.File("big.txt", text);
    Expect("big.txt", "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, all);
    Expect("big.txt", "<L20000>", OPT_LINE_NUMBERS, {"big.txt:  [20000]  L20000"});
    Expect("big.txt", "L04681", OPT_LINE_NUMBERS, {"big.txt:  [4681]  L04681"});
    Expect("big.txt", "L04682", OPT_LINE_NUMBERS, {"big.txt:  [4682]  L04682"});
}

TEST_F(ChunkTest, ALineWithoutAnLfNearTheChunkEndIsCutThereIntoTwo) {
    tree.File("long.txt", "A\n" + std::string(40000, 'x') + "\nB\n");
    const std::string x128(128, 'x');
    Expect("long.txt", "<B", OPT_LINE_NUMBERS, {"long.txt:  [3]  B"});
    Expect("long.txt", "x>", OPT_ALL_LINES | OPT_LINE_NUMBERS,
           {"long.txt:", "  [2]  ...." + x128, "  [2]  ...." + x128});
    Expect("long.txt", "<x", OPT_ALL_LINES | OPT_LINE_NUMBERS,
           {"long.txt:", "  [2]  " + x128 + "....", "  [2]  " + x128 + "...."});
}

// The LF that cuts a line is the scan's, not the file's: both pieces carry
// the line's own number and the lines after it keep theirs, whichever chunk
// the cut falls at; without numbers the lines are the same but for them.
TEST_F(ChunkTest, BothPiecesOfACutLineAndTheLinesAfterItKeepTheFileLineNumbers) {
    // Longer than a chunk and its look-back together: cut exactly once.
    const std::string cut_line = "FIRST" + std::string(40000, 'x') + "SECOND";
    const std::string tail = cut_line + "\nAFTER\n\nEND\n";
    struct Case {
        const char* where;
        std::string before;
        unsigned long line;   // the cut line's number
    } cases[] = {
        {"first chunk", "A\n", 2},
        {"later chunk", Filler(2 * SCAN_CHUNK + 501), FillerLines(2 * SCAN_CHUNK + 501) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        tree.File("cut.txt", c.before + tail);
        for (unsigned numbers : {0u, (unsigned)OPT_LINE_NUMBERS}) {
            auto n = [&](unsigned long line) { return numbers ? Numbered(line) : std::string(); };
            Expect("cut.txt", "[FSAE][IENF][RCDT]", OPT_ALL_LINES | OPT_CASE_SENSITIVE | numbers,
                   {"cut.txt:", "  " + n(c.line) + "FIRST" + std::string(123, 'x') + "....",
                    "  " + n(c.line) + "...." + std::string(122, 'x') + "SECOND",
                    "  " + n(c.line + 1) + "AFTER", "  " + n(c.line + 3) + "END"});
            Expect("cut.txt", "SECOND", numbers,
                   {"cut.txt:  " + n(c.line) + "...." + std::string(122, 'x') + "SECOND"});
            Expect("cut.txt", "<END", numbers, {"cut.txt:  " + n(c.line + 3) + "END"});
        }
    }
}

// Lines counted without showing their numbers (for the dialog shell, which
// opens a file at its line) are the lines of a search without numbers, each
// carrying the number a numbered search shows, past a cut line too.
TEST_F(ChunkTest, CountedLinesCarryTheNumbersTheyDoNotShow) {
    const std::string cut_line = "FIRST" + std::string(40000, 'x') + "SECOND";
    tree.File("cut.txt", Filler(SCAN_CHUNK + 501) + cut_line + "\nAFTER\n\nEND\n");
    const uint32_t line = (uint32_t)FillerLines(SCAN_CHUNK + 501) + 1;
    const unsigned options = OPT_ALL_LINES | OPT_CASE_SENSITIVE;
    for (unsigned limit : kReadLimits) {
        SCOPED_TRACE(limit);
        Knobs knobs;
        knobs.faults.read_limit = limit;
        SearchResult plain = Search("cut.txt", "[FSAE][IENF][RCDT]", options, knobs);
        SearchResult counted = Search("cut.txt", "[FSAE][IENF][RCDT]", options | OPT_COUNT_LINES, knobs);
        EXPECT_EQ(counted.lines, plain.lines);
        EXPECT_EQ(counted.numbers, (std::vector<uint32_t>{0, line, line, line + 1, line + 3}));
    }
}

TEST_F(ChunkTest, AnEmptyLineLastInAChunkIsTriedAndCounted) {
    const size_t before = SCAN_CHUNK - 4;
    tree.File("e.txt", Filler(before) + "gh\n" + "\n" + "after\n");
    const unsigned long gh = FillerLines(before) + 1;
    Expect("e.txt", "<>", OPT_ALL_LINES | OPT_LINE_NUMBERS, {"e.txt:", "  " + Numbered(gh + 1)});
    Expect("e.txt", "gh>", OPT_LINE_NUMBERS, {"e.txt:  " + Numbered(gh) + "gh"});
    Expect("e.txt", "after", OPT_LINE_NUMBERS, {"e.txt:  " + Numbered(gh + 2) + "after"});
}

TEST_F(ChunkTest, AMatchCrossingIntoTheNextChunkIsReported) {
    struct Case {
        size_t before;         // filler bytes in front of the line "abx"
        std::string after;     // what follows it
        unsigned long extra;   // lines between "abx" and the one the match ends on
    } cases[] = {
        {SCAN_CHUNK - 4, "yes\n", 0},                            // "abx" ends the chunk
        {SCAN_CHUNK - 12, "yes" + std::string(20, 'q') + "\n", 0},   // "yes..." straddles it
        {SCAN_CHUNK - 8, "z\n" "x\n" "yes\n", 2},   // the second attempt crosses
    };
    for (const Case& c : cases) {
        tree.File("cross.txt", Filler(c.before) + "abx\n" + c.after);
        const unsigned long abx = FillerLines(c.before) + 1;
        const char* shown = c.extra == 0 ? "abx" : "x";
        Expect("cross.txt", "x>y", OPT_LINE_NUMBERS,
               {"cross.txt:  " + Numbered(abx + 1 + c.extra) + shown});
    }
}

TEST_F(ChunkTest, AFailedCrossingIntoARefilledBufferResumesWithTheNextLine) {
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        // "1x" ends the first chunk; "2x" begins the second.
        {Filler(SCAN_CHUNK - 3) + "1x\n2x\ny3\n4x\n5\nx6\n",
         {"r.txt:", "  " + Numbered(FillerLines(SCAN_CHUNK - 3) + 3) + "2x"}},
        // "2x" straddles the chunks: it is carried into the refilled buffer.
        {Filler(SCAN_CHUNK - 5) + "1x\n2x\ny3\n4x\n5\nx6\n",
         {"r.txt:", "  " + Numbered(FillerLines(SCAN_CHUNK - 5) + 3) + "2x"}},
        // The attempt fails in the last line, which has no LF: the buffer
        // that the end of the file rearranged is read again.
        {"ax\nqyyyyyyx", {"r.txt:  ** No match **"}},
        {"1x\n2x\ny3\n4x\n5x", {"r.txt:", "  [3]  2x"}},
        {Filler(SCAN_CHUNK - 3) + "ax\nqyyyyyyx", {"r.txt:  ** No match **"}},
        {Filler(SCAN_CHUNK + 100) + "ax\nqyyyyyyx", {"r.txt:  ** No match **"}},
    };
    for (const Case& c : cases) {
        tree.File("r.txt", c.text);
        Expect("r.txt", "x>y", OPT_ALL_LINES | OPT_LINE_NUMBERS | OPT_LIST_NONMATCHING, c.lines);
    }

    // An attempt begun before a line cut at the chunk's end runs through two
    // more buffers, the second of which overwrites the byte of the cut's LF;
    // the cut line, tried again, holds an x.
    const std::string cut = std::string(1000, 'c') + "x" + std::string(SCAN_CHUNK - 3 - 1001, 'c');
    tree.File("r.txt", "ax\n" + cut + std::string(32000, 'c') + "\n" +
                           std::string(SCAN_CHUNK + 100, 'c') + "\nax\n\n\nyes\n");
    Expect("r.txt", "x>*>*>y", OPT_LINE_NUMBERS, {"r.txt:  [7]  ax"});
}

TEST_F(ChunkTest, TheLastLineIsScannedWhetherOrNotItEndsInAnLf) {
    struct Case {
        std::string text;
        unsigned long line;
        std::string shown;
    } cases[] = {
        {"tail", 1, "tail"},
        {"one\ntail", 2, "tail"},
        {"one\ntail\n", 2, "tail"},
        // The last chunk has an LF in its last 2049 bytes: the rest is carried.
        {Filler(40000) + "tail", FillerLines(40000) + 1, "tail"},
        {Filler(SCAN_CHUNK) + "tail", FillerLines(SCAN_CHUNK) + 1, "tail"},
        // ... and not: the line is ended where the file ends.
        {Filler(SCAN_CHUNK - 100) + std::string(3000, 'z') + "tail", FillerLines(SCAN_CHUNK - 100) + 1,
         "...." + std::string(124, 'z') + "tail"},
    };
    for (const Case& c : cases) {
        tree.File("t.txt", c.text);
        Expect("t.txt", "tail", OPT_LINE_NUMBERS, {"t.txt:  " + Numbered(c.line) + c.shown});
    }
}


// Where the edition reads many chunks at once, the scan takes each chunk
// where it lies in the larger block. Every case runs that way and with the
// block refused, which reads one chunk at a time into the small buffer, and
// both must show the same lines, numbers, yields and failures: around chunk
// ends inside the block and at its own ends, for lines that end there, are
// cut there or cross there, for attempts taken back there, and for the end
// of the file and a failed read falling there.
TEST_F(ChunkTest, ReadingManyChunksAtOnceGivesTheLinesOfOneChunkAtATime) {
    if (SCAN_STAGE_CHUNKS == 1) GTEST_SKIP() << "this edition reads one chunk at a time";
    const size_t C = SCAN_CHUNK;
    // The block holds the chunks after the first: its ends fall at these offsets.
    const size_t blockEnd = C + SCAN_STAGE_CHUNKS * C;
    const size_t inside = 3 * C;   // a chunk end inside the first block
    auto upTo = [](size_t at, const std::string& tail) { return Filler(at - tail.size()) + tail; };
    std::string shortLines;
    char line[16];
    for (int i = 1; shortLines.size() < 2 * blockEnd; i++) {
        snprintf(line, sizeof line, "L%06d\n", i);
        shortLines += line;
    }
    // A line longer than a chunk and its look-back, cut at `at`: the bytes
    // there begin the next chunk, and one of them is the one looked for.
    auto cutAt = [&](size_t at, const std::string& there) {
        const size_t lineStart = at - C;
        return Filler(lineStart) + std::string(C, 'x') + there + std::string(3000, 'x') + "\nafter\n";
    };
    auto utf16 = [](const std::string& text) {
        std::string wide = "\xFF\xFE";
        for (char c : text) wide += std::string(1, c) + '\0';
        return wide;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* expr;
        unsigned options;
        uint64_t failAt;   // a read there fails; 0: none
    } cases[] = {
        {"short lines over two blocks", shortLines, "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"the same, yielding at each chunk", shortLines, "L0000", OPT_FAST_RESPONSE | OPT_ALL_LINES, 0},
        {"lines that end exactly at chunk ends",
         upTo(inside, "wordA\n") + upTo(blockEnd - inside, "wordB\n") + upTo(C, "wordC\n") + "wordD",
         "<word", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"a cut inside the block", cutAt(inside, "Q"), "Q", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"a cut at the block's end", cutAt(blockEnd, "Q"), "Q", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"a cut between CR and LF", cutAt(inside, "").replace(inside - 1, 2, "\r\n"), "x>",
         OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"CR LF across a chunk end", upTo(inside + 1, "abc\r\n") + upTo(blockEnd - inside, "abc\r\n") + "end\n",
         "c>", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"the last line without an LF, mid-chunk", Filler(4 * C + 100) + "tail", "tail", OPT_LINE_NUMBERS, 0},
        {"... ending a chunk", Filler(4 * C - 4) + "tail", "tail", OPT_LINE_NUMBERS, 0},
        {"... ending the block", Filler(blockEnd - 4) + "tail", "tail", OPT_LINE_NUMBERS, 0},
        {"... long, mid-chunk", Filler(4 * C + 5000 - 3004) + std::string(3000, 'z') + "tail", "tail",
         OPT_LINE_NUMBERS, 0},
        {"... long, ending a chunk", Filler(4 * C - 3004) + std::string(3000, 'z') + "tail", "tail",
         OPT_LINE_NUMBERS, 0},
        {"... long, ending the block", Filler(blockEnd - 3004) + std::string(3000, 'z') + "tail", "tail",
         OPT_LINE_NUMBERS, 0},
        {"the last LF ending the block", upTo(blockEnd, "last\n"), "<last", OPT_LINE_NUMBERS, 0},
        {"an attempt taken back inside the block", upTo(inside, "1x\n") + "2z\n2x\nend\n" + Filler(SCAN_STAGE_CHUNKS * C), "x>y",
         OPT_ALL_LINES | OPT_LINE_NUMBERS | OPT_LIST_NONMATCHING, 0},
        {"... and at the block's end", upTo(blockEnd, "1x\n") + "2z\nend x\ny\n" + Filler(SCAN_STAGE_CHUNKS * C), "x>y",
         OPT_ALL_LINES | OPT_LINE_NUMBERS | OPT_LIST_NONMATCHING, 0},
        {"... and the next attempt made in the buffer read again",
         upTo(blockEnd, "ax\nb\nx\n") + "q\nr\nyes\n" + Filler(SCAN_STAGE_CHUNKS * C), "x>*>*>y",
         OPT_LINE_NUMBERS, 0},
        {"... from a cut line, through two more chunks",
         Filler(inside - C) + "ax\n" + std::string(1000, 'c') + "x" + std::string(C - 3 - 1001, 'c') +
             std::string(32000, 'c') + "\n" + std::string(C + 100, 'c') + "\nax\n\n\nyes\n",
         "x>*>*>y", OPT_LINE_NUMBERS, 0},
        {"a match across the block's end", upTo(blockEnd, "abx\n") + "yes\n", "x>y", OPT_LINE_NUMBERS, 0},
        {"lines megabytes apart, a view's pages given back between them",
         Filler(3 << 20) + "hit one\n" + Filler(3 << 20) + "hit two\n" + Filler(3 << 20) + "hit end",
         "hit", OPT_LINE_NUMBERS, 0},
        {"a UTF-8 mark", "\xEF\xBB\xBF" + shortLines, "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"UTF-16", utf16(shortLines.substr(0, 3 * C)), "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, 0},
        {"a failed read inside a chunk of the block", shortLines, "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS,
         5 * C + 100},
        {"... at a chunk end in it", shortLines, "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, inside},
        {"... at the block's end", shortLines, "7>", OPT_ALL_LINES | OPT_LINE_NUMBERS, blockEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("s.txt", c.text);
        for (unsigned limit : {0u, 4093u}) {
            SCOPED_TRACE(limit);
            Knobs knobs;
            knobs.faults.read_limit = limit;
            knobs.faults.fail_read_at = c.failAt;
            knobs.faults.system_error = 5;
            SearchResult staged = Search("s.txt", c.expr, c.options, knobs);
            // The same file viewed in place of the block, where the layer has
            // views (a planned read failure keeps the file from being viewed).
            std::vector<SearchResult> viewed;
            if (Platform->view_file && c.failAt == 0) {
                Knobs viewing = knobs;
                viewing.faults.view_least = 1;
                viewed.push_back(Search("s.txt", c.expr, c.options, viewing));
                const bool utf16File = c.text.compare(0, 2, "\xFF\xFE") == 0;
                EXPECT_EQ(viewed[0].tally.views, utf16File ? 0 : 1);
            }
            knobs.faults.refuse_take_size = SCAN_STAGE_SIZE;
            SearchResult single = Search("s.txt", c.expr, c.options, knobs);
            for (const SearchResult& v : viewed) {
                SCOPED_TRACE("viewed");
                EXPECT_EQ(v.lines, single.lines);
                EXPECT_EQ(v.numbers, single.numbers);
                EXPECT_EQ(v.cuts, single.cuts);
                EXPECT_EQ(v.rc, single.rc);
                EXPECT_EQ(v.error, single.error);
                EXPECT_EQ(v.yields, single.yields);
                EXPECT_EQ(v.failures, single.failures);
            }
            EXPECT_EQ(staged.lines, single.lines);
            EXPECT_EQ(staged.numbers, single.numbers);
            EXPECT_EQ(staged.cuts, single.cuts);
            EXPECT_EQ(staged.rc, single.rc);
            EXPECT_EQ(staged.error, single.error);
            EXPECT_EQ(staged.yields, single.yields);
            EXPECT_EQ(staged.rc, c.failAt ? ERR_READ : 0);
            // A failed read tells the reason it had when it failed.
            EXPECT_EQ(staged.failures, single.failures);
            EXPECT_EQ(staged.failures.size(), c.failAt ? 1u : 0u);
            if (!staged.failures.empty()) EXPECT_EQ(staged.failures[0].reason, 5);
            EXPECT_FALSE(staged.lines.empty());
            // The block was taken for any file longer than a chunk (but one decoded).
            const size_t blocks = std::count(staged.tally.take_sizes.begin(),
                                             staged.tally.take_sizes.end(), (unsigned)SCAN_STAGE_SIZE);
            EXPECT_EQ(blocks, c.text.compare(0, 2, "\xFF\xFE") == 0 ? 0u : 1u);
        }
    }
}

// A file cut while it is viewed loses the view's pages past its new end.
// The scan must end the file as at a read error there, and report no line
// made of what the lost pages read as. Every line is reported here, so an
// invented one would show. The lines before the loss are those that a read
// failing at the same chunk gives.
TEST_F(ChunkTest, AFileCutWhileViewedFailsAsAReadAndInventsNoLine) {
    if (SCAN_STAGE_CHUNKS == 1 || !Platform->view_file) GTEST_SKIP() << "this edition reads its files";
    const size_t C = SCAN_CHUNK;
    std::string text;
    char line[16];
    for (int i = 1; text.size() < 8 * C; i++) {
        snprintf(line, sizeof line, "L%06d\n", i);
        text += line;
    }
    // Cut a little way into the third chunk, so its first page stays whole
    // and the rest of the file's pages go.
    const size_t cutTo = 2 * C + 100;
    const std::string path = tree.Path("s.txt");
    struct Case {
        const char* what;
        const char* expr;
        unsigned options;
    } cases[] = {
        {"every line", "L", OPT_ALL_LINES | OPT_LINE_NUMBERS},
        {"no line found", "Zq", OPT_ALL_LINES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("s.txt", text);
        Knobs cutting;
        cutting.faults.view_least = 1;
        cutting.faults.after_view = [&](PlatFile) { ASSERT_EQ(truncate(path.c_str(), (off_t)cutTo), 0); };
        SearchResult cut = Search("s.txt", c.expr, c.options, cutting);
        EXPECT_EQ(cut.tally.views, 1);
        tree.File("s.txt", text);
        Knobs failing;
        failing.faults.fail_read_at = 2 * C;
        failing.faults.system_error = EIO;
        SearchResult failed = Search("s.txt", c.expr, c.options, failing);
        EXPECT_EQ(cut.rc, ERR_READ);
        EXPECT_EQ(cut.lines, failed.lines);
        EXPECT_EQ(cut.error, failed.error);
        EXPECT_EQ(cut.failures, failed.failures);
        ASSERT_EQ(cut.failures.size(), 1u);
        EXPECT_EQ(cut.failures[0].reason, EIO);
        for (const std::string& shown : cut.lines) EXPECT_EQ(shown.find('\0'), std::string::npos);
    }
}

}  // namespace
