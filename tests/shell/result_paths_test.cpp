// The table of result paths on its own, over counted blocks: which path and
// which part of the shown text each kind of line records, that a file's
// lines share one stored path, and that every block taken is released by a
// clear, also when the table runs out of memory on the way.
#include <gtest/gtest.h>

#include <string>

#include "shell/fake_large_block.h"
#include "shell/result_paths.h"

namespace {

const unsigned kLinesPerBlock = RESULT_BLOCK_SIZE / 12;

ResultValues Values(int kind, const char* head, const char* tail = "") {
    ResultValues v = {};
    v.kind = kind;
    v.path_head = head;
    v.path_tail = tail;
    return v;
}

int Keep(int kind, const char* head, const char* tail = "", unsigned start = 0, unsigned end = 0,
         uint32_t line = 0) {
    ResultValues v = Values(kind, head, tail);
    v.line_number = line;
    ResultSpans spans = {start, end, 0, 0, 0, 0, 0, 0};
    return KeepResultPath(&v, &spans);
}

struct Read {
    bool exists;
    std::string path;
    ResultLineInfo info;
};

Read ReadLine(unsigned line) {
    Read r;
    char path[RESULT_PATH_SIZE];
    r.exists = ReadResultPath(line, path, sizeof path, &r.info) != 0;
    r.path = path;
    return r;
}

class ResultPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ClearResultPaths();
        Blocks = FakeBlocks();
    }
    void TearDown() override {
        ClearResultPaths();
        EXPECT_EQ(Blocks.live, 0) << "blocks left after the clear";
    }
};

TEST_F(ResultPaths, EachKindOfLineRecordsItsPathAndWhetherItOpens) {
    struct Case {
        int kind;
        const char* head;
        const char* tail;
        unsigned start, end;   // where the shown text has the path
        uint32_t number;       // the line number the engine gives
        const char* path;      // what is read back
        bool openable;
        uint32_t line;         // the file's line it stands for
    } cases[] = {
        {RESULT_MATCH, "a.txt", "", 0, 5, 70000, "a.txt", true, 70000},
        {RESULT_FILE_HEADER, "sub\\b.txt", "", 0, 9, 0, "sub\\b.txt", true, 1},
        {RESULT_FILE_MATCH, "sub\\b.txt", "", 0, 0, 9, "sub\\b.txt", true, 9},   // no path shown
        {RESULT_LISTED, "dir\\", "c.txt", 0, 9, 0, "dir\\c.txt", true, 1},
        {RESULT_NO_MATCH, "d.txt", "", 0, 5, 0, "d.txt", true, 1},
        {RESULT_NOT_FOUND, "e*.txt", "", 0, 6, 0, "e*.txt", false, 0},
        {RESULT_UNAVAILABLE, "locked\\", "f.txt", 0, 12, 0, "locked\\f.txt", false, 0},
        {RESULT_TERMINATED, "", "", 0, 0, 0, "", false, 0},
    };
    for (const Case& c : cases) ASSERT_EQ(Keep(c.kind, c.head, c.tail, c.start, c.end, c.number), 0);
    ASSERT_EQ(ResultPathCount(), sizeof cases / sizeof cases[0]);
    for (unsigned i = 0; i < ResultPathCount(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        Read r = ReadLine(i);
        EXPECT_TRUE(r.exists);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.info.has_path != 0, c.path[0] != '\0');
        EXPECT_EQ(r.info.openable != 0, c.openable);
        EXPECT_EQ(r.info.shown_start, c.start);
        EXPECT_EQ(r.info.shown_end, c.end);
        EXPECT_EQ(r.info.line, c.line);
    }
    EXPECT_FALSE(ReadLine(ResultPathCount()).exists);
}

TEST_F(ResultPaths, AFilesLinesShareOnePathAndBlocksGoWithTheClear) {
    // More lines than a line block holds, ten per file: two line blocks and
    // one text block, in each of three searches.
    for (int search = 0; search < 3; search++) {
        SCOPED_TRACE(search);
        ClearResultPaths();
        EXPECT_EQ(Blocks.live, 0);
        int before = Blocks.taken;
        for (unsigned i = 0; i < kLinesPerBlock + 10; i++) {
            std::string path = "dir\\file" + std::to_string(i / 10) + ".txt";
            ASSERT_EQ(Keep(i % 10 == 0 ? RESULT_FILE_HEADER : RESULT_FILE_MATCH, path.c_str()), 0) << i;
        }
        EXPECT_EQ(Blocks.taken - before, 3);
        EXPECT_EQ(ReadLine(kLinesPerBlock + 9).path, "dir\\file" + std::to_string((kLinesPerBlock + 9) / 10) + ".txt");
        EXPECT_EQ(ReadLine(11).path, "dir\\file1.txt");
    }
}

TEST_F(ResultPaths, NoMemoryRefusesTheLineAndKeepsTheTableWhole) {
    ASSERT_EQ(Keep(RESULT_MATCH, "a.txt", "", 0, 5), 0);   // a line block and a text block
    Blocks.refuseFrom = Blocks.taken;
    // A new path needs no new block yet; fill the line block to its end.
    for (unsigned i = 1; i < kLinesPerBlock; i++) ASSERT_EQ(Keep(RESULT_MATCH, "a.txt", "", 0, 5), 0);
    EXPECT_EQ(Keep(RESULT_MATCH, "a.txt", "", 0, 5), ERR_LIST_FULL) << "the next line needs a line block";
    EXPECT_EQ(ResultPathCount(), kLinesPerBlock);
    EXPECT_EQ(Blocks.live, 2);

    // A refused list line gives its record back, with the block it opened.
    Blocks.refuseFrom = -1;
    ASSERT_EQ(Keep(RESULT_MATCH, "b.txt", "", 0, 5), 0);
    EXPECT_EQ(Blocks.live, 3);
    ForgetLastResultPath();
    EXPECT_EQ(ResultPathCount(), kLinesPerBlock);
    EXPECT_EQ(Blocks.live, 2);
    EXPECT_EQ(ReadLine(kLinesPerBlock - 1).path, "a.txt");
}

TEST_F(ResultPaths, NoMemoryForANewPathRefusesTheLine) {
    ASSERT_EQ(Keep(RESULT_MATCH, "a.txt", "", 0, 5), 0);
    // Text blocks take whole paths: fill the first with new ones until one needs a second block.
    Blocks.refuseFrom = Blocks.taken;
    std::string longName(200, 'n');
    unsigned kept = 1;
    int code = 0;
    for (unsigned i = 0; code == 0 && i < 10000; i++) {
        std::string path = longName + std::to_string(i);
        code = Keep(RESULT_MATCH, path.c_str(), "", 0, 5);
        if (code == 0) kept++;
    }
    EXPECT_EQ(code, ERR_LIST_FULL);
    EXPECT_EQ(ResultPathCount(), kept);
    EXPECT_EQ(Blocks.live, 2) << "no block was left half-taken";
}

}  // namespace
