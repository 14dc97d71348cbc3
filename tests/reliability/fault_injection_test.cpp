// Fault injection through the platform layer: every heap request, read,
// set-position and enumeration call of whole searches fails in turn, the
// results list refuses each line in turn, and a stop comes at each yield in
// turn. Each run must end with its own error code, show only lines that the
// clean run shows too (a prefix of them), and give back every block, file and
// enumeration it took.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "reliability/mem_search.h"
#include "reliability/mem_tree.h"
#include "support/temp_tree.h"

namespace {

// Lines that all end in "a", so that an attempt of "a>b" crosses every line
// end, including those at chunk boundaries, and is given up there: the scan
// then puts back the buffer it saved, by seeking and reading again.
std::string CrossingText() {
    std::string text;
    // The text grows past 3 * 32768 bytes, so it fills three whole chunks and runs on into a
    // fourth. Each line starts with "l", so "a>b" fails right after crossing into it.
    for (int i = 0; text.size() < 3 * 32768 + 1000; i++)
        text += "line " + std::to_string(i) + " ends in a\n";
    // The one place where "a>b" succeeds: the 'a' ends its line before a CR LF and the next line
    // starts with 'b'. The search thus has a result line after all the given-up attempts.
    text += "xa\r\nby the end\n";
    return text;
}

// Fills the tree with files that match, a file that doesn't, hidden and system entries, an empty
// directory and two levels of subdirectories, so that one walk meets each of them.
void MakeTree(MemTree* tree) {
    MemAddFile(tree, Native("d/a.txt"), "alpha needle\r\nbeta\nneedle again\n");
    MemAddFile(tree, Native("d/b.log"), "nothing here\n");
    MemAddFile(tree, Native("d/.hidden"), "needle\n", ATTR_HIDDEN);
    MemAddFile(tree, Native("d/dev"), "", ATTR_SYSTEM);   // opening it aborts the test
    MemAddDir(tree, Native("d/empty"));
    MemAddFile(tree, Native("d/sub/c.txt"), CrossingText() + "needle at the end\n");
    // The run of q is longer than a 32768-byte chunk, so the line is cut and "needle" lies in its
    // second part. The file also ends without an LF.
    MemAddFile(tree, Native("d/sub/long.txt"), std::string(40000, 'q') + "needle" + std::string(300, 'r'));
    MemAddFile(tree, Native("d/sub/deep/e.txt"), "needle\n");
}

// One search to repeat under faults. `spec` is written with '/' and goes through Native before
// use, and it may hold several specifications separated by spaces.
struct Config {
    const char* spec;
    const char* expr;
    unsigned options;
};

// Searches that together reach every kind of block, read, position,
// enumeration, result line and yield the engine has.
const Config Configs[] = {
    {"d/*.txt d/sub", "needle", OPT_SUBDIRS | OPT_ALL_LINES | OPT_LINE_NUMBERS | OPT_LIST_NONMATCHING},
    {"d", "[n]eedle>", OPT_SUBDIRS | OPT_FAST_RESPONSE | OPT_LIST_NONMATCHING},
    {"d/sub/c.txt", "a>b", OPT_ALL_LINES | OPT_FAST_RESPONSE},
    {"d/*.txt d/nothing*.q d", "", OPT_SUBDIRS | OPT_FAST_RESPONSE},
    {"d", "", OPT_SUBDIRS},
};

std::string Describe(const Config& c) {
    return std::string("spec \"") + c.spec + "\", expr \"" + c.expr + "\", options " +
           std::to_string(c.options);
}

class FaultInjection : public ::testing::Test {
protected:
    MemTree tree;
    void SetUp() override { MakeTree(&tree); }

    MemRun Clean(const Config& c) {
        // The last fault of the previous configuration is still armed here and would spoil the run
        // that the others are measured against.
        tree.faults = MemFaults();
        MemRun run = MemSearch(&tree, Native(c.spec), c.expr, c.options);
        // Finding nothing is a good end too. Any other code would make the comparisons that follow
        // worthless.
        EXPECT_TRUE(run.rc == 0 || run.rc == RC_NO_MATCH) << Describe(c) << ": rc " << run.rc;
        EXPECT_EQ(run.unbalanced, "") << Describe(c);
        return run;
    }

    // Runs with the faults the caller has put in tree.faults. `accept` is the number of lines the
    // results list takes before it refuses one, and `stop` the yield at which the stop comes. As 0
    // is a real value for `accept` (refuse the first line), -1 stands for no limit, while yields
    // count from 1 and 0 means no stop.
    MemRun Faulted(const Config& c, long accept = -1, long stop = 0) {
        return MemSearch(&tree, Native(c.spec), c.expr, c.options, accept, stop);
    }
};

::testing::AssertionResult IsPrefix(const std::vector<std::string>& part,
                                    const std::vector<std::string>& whole) {
    // Checked first, so that the loop can index `whole` by the positions of `part`. An empty
    // `part` passes: a run may fail before its first line.
    if (part.size() > whole.size())
        return ::testing::AssertionFailure() << part.size() << " lines, the clean run has "
                                             << whole.size();
    for (size_t i = 0; i < part.size(); i++)
        if (part[i] != whole[i])
            return ::testing::AssertionFailure() << "line " << i << " \"" << part[i]
                                                 << "\", the clean run has \"" << whole[i] << "\"";
    return ::testing::AssertionSuccess();
}

// The n-th call of one kind failing, for every n the clean run reaches: the
// run ends with that kind's code and names what failed (the file last
// opened), or names nothing where the failure is the heap's.
TEST_F(FaultInjection, EveryCallFailingInTurnEndsWithItsOwnCode) {
    struct Kind {
        const char* name;
        long MemCounts::*calls;    // how many the clean run makes
        long MemFaults::*fail;     // which of them fails
        int rc;
        bool namesTheFile;
        long leastPerSearch;       // calls each clean run makes at the least
        long leastPoints;          // calls of all searches together
    };
    // The crossing search reaches the restore, which sets the position, at
    // least once per chunk.
    const Kind kinds[] = {
        {"heap request", &MemCounts::takes, &MemFaults::fail_take, ERR_OUT_OF_MEMORY, false, 1, 1},
        {"read", &MemCounts::reads, &MemFaults::fail_read, ERR_READ, true, 0, 1},
        {"set-position", &MemCounts::seeks, &MemFaults::fail_seek, ERR_SEEK, true, 0, 3},
    };
    for (const Kind& kind : kinds) {
        long points = 0;
        for (const Config& c : Configs) {
            MemRun clean = Clean(c);
            long calls = tree.counts.*kind.calls;
            ASSERT_GE(calls, kind.leastPerSearch) << Describe(c) << ", " << kind.name;
            for (long k = 1; k <= calls; k++) {
                tree.faults = MemFaults();
                tree.faults.*kind.fail = k;
                MemRun run = Faulted(c);
                std::string at = Describe(c) + ", " + kind.name + " " + std::to_string(k);
                // The block that reads many chunks at once only saves reads:
                // refused, the file is read a chunk at a time.
                const std::vector<unsigned>& refused = tree.counts.refused_sizes;
                const long stages = SCAN_STAGE_CHUNKS == 1 ? 0
                    : (long)std::count(refused.begin(), refused.end(), (unsigned)SCAN_STAGE_SIZE);
                if (stages > 0 && stages == tree.counts.refused_takes) {
                    EXPECT_EQ(run.rc, clean.rc) << at;
                    EXPECT_EQ(run.lines, clean.lines) << at;
                    EXPECT_EQ(run.unbalanced, "") << at;
                    points++;
                    continue;
                }
                ASSERT_EQ(run.rc, kind.rc) << at;
                if (kind.namesTheFile) {
                    ASSERT_FALSE(tree.counts.opened_paths.empty()) << at;
                    EXPECT_EQ(run.error, tree.counts.opened_paths.back()) << at;
                } else {
                    EXPECT_EQ(tree.counts.refused_takes - stages, 1) << at;
                    EXPECT_EQ(run.error, "") << at;
                }
                EXPECT_EQ(run.unbalanced, "") << at;
                EXPECT_TRUE(IsPrefix(run.lines, clean.lines)) << at;
                EXPECT_LE(run.count, clean.count) << at;
                points++;
            }
        }
        EXPECT_GE(points, kind.leastPoints) << kind.name;
        printf("%s: %ld points\n", kind.name, points);
    }
}

// A read may return fewer bytes than asked for without being at the end of the file. The scan has
// to go on until its chunk is full: if it took a short read for a whole chunk, long lines would be
// cut at other offsets and the lines would differ. So the full result is compared here, not a
// prefix.
TEST_F(FaultInjection, ShortReadsGiveTheSameResult) {
    long points = 0;
    for (const Config& c : Configs) {
        MemRun clean = Clean(c);
        // From one byte a read up to 32767, one less than a chunk, where a full chunk needs just
        // one more read.
        for (unsigned limit : {1u, 3u, 4095u, 32767u}) {
            tree.faults = MemFaults();
            tree.faults.short_read = limit;
            MemRun run = Faulted(c);
            std::string at = Describe(c) + ", reads of at most " + std::to_string(limit);
            EXPECT_EQ(run.rc, clean.rc) << at;
            EXPECT_EQ(run.lines, clean.lines) << at;
            EXPECT_EQ(run.count, clean.count) << at;
            EXPECT_EQ(run.unbalanced, "") << at;
            points++;
        }
    }
    printf("short reads: %ld points\n", points);
}

const std::string Sep(1, PATH_SEPARATOR);

// `part` in the order of `whole`, each line of it in its place there.
::testing::AssertionResult IsSubsequence(const std::vector<std::string>& part,
                                         const std::vector<std::string>& whole) {
    size_t at = 0;
    for (size_t i = 0; i < part.size(); i++) {
        while (at < whole.size() && whole[at] != part[i]) at++;
        if (at == whole.size())
            return ::testing::AssertionFailure() << "line " << i << " \"" << part[i]
                                                 << "\" is not in the clean run in its order";
        at++;
    }
    return ::testing::AssertionSuccess();
}

// A listing that fails is a line and the walk goes on: the run's lines are
// the clean run's but for that directory's, and every line of a file
// outside it is there.
void ExpectWentOnPast(const MemRun& run, const MemRun& clean, const std::string& at) {
    ASSERT_EQ(run.failures.size(), 1u) << at;
    EXPECT_EQ(run.failures[0].failure, FAIL_LISTING) << at;
    EXPECT_EQ(run.error, "") << at;
    const std::string dir = run.failures[0].path;
    const std::string line = dir + ":  ** Unavailable **";
    std::vector<std::string> rest;
    for (const std::string& l : run.lines)
        if (l != line) rest.push_back(l);
    EXPECT_EQ(rest.size() + 1, run.lines.size()) << at << ": the line of " << dir;
    EXPECT_TRUE(IsSubsequence(rest, clean.lines)) << at;
    std::vector<std::string> outside;
    for (const std::string& l : clean.lines) {
        bool below = dir == "." || l.compare(0, dir.size() + 1, dir + Sep) == 0 || l == dir ||
                     l.compare(0, dir.size() + 1, dir + ":") == 0;
        if (!below && l.compare(0, 2, "  ") != 0) outside.push_back(l);
    }
    EXPECT_TRUE(IsSubsequence(outside, rest)) << at << ": a line outside " << dir << " is missing";
}

TEST_F(FaultInjection, EnumerationFailuresAreALineAndTheWalkGoesOn) {
    struct Case {
        bool at_first;
        int reason;
        int rc;   // ERR_FILE_SEARCH_FAILED: a failure reported, and the walk goes on
    };
    // 2, 3 and 18 end an enumeration quietly only at find-first; a failing
    // find-next is a failure for every reason but 18. Reason 8 is the
    // system's own out-of-memory, which the engine reports as such and
    // which ends the run.
    const Case cases[] = {
        {true, PLAT_ACCESS_DENIED, ERR_FILE_SEARCH_FAILED},
        {true, PLAT_FAILED, ERR_FILE_SEARCH_FAILED},
        {true, 21, ERR_FILE_SEARCH_FAILED},
        {true, PLAT_NO_MEMORY, ERR_OUT_OF_MEMORY},
        {false, PLAT_FILE_NOT_FOUND, ERR_FILE_SEARCH_FAILED},
        {false, PLAT_PATH_NOT_FOUND, ERR_FILE_SEARCH_FAILED},
        {false, PLAT_ACCESS_DENIED, ERR_FILE_SEARCH_FAILED},
        {false, PLAT_FAILED, ERR_FILE_SEARCH_FAILED},
    };
    long points = 0;
    for (const Config& c : Configs) {
        MemRun clean = Clean(c);
        long firsts = tree.counts.find_firsts;
        long nexts = tree.counts.find_nexts;
        for (const Case& e : cases) {
            long calls = e.at_first ? firsts : nexts;
            for (long k = 1; k <= calls; k++) {
                tree.faults = MemFaults();
                tree.faults.find_reason = e.reason;
                (e.at_first ? tree.faults.fail_find_first : tree.faults.fail_find_next) = k;
                MemRun run = Faulted(c);
                std::string at = Describe(c) + (e.at_first ? ", find-first " : ", find-next ") +
                                 std::to_string(k) + " reason " + std::to_string(e.reason);
                EXPECT_EQ(run.unbalanced, "") << at;
                if (e.rc == ERR_FILE_SEARCH_FAILED) {
                    EXPECT_TRUE(run.rc == 0 || run.rc == RC_NO_MATCH) << at << ": rc " << run.rc;
                    ExpectWentOnPast(run, clean, at);
                } else {
                    ASSERT_EQ(run.rc, e.rc) << at;
                    EXPECT_TRUE(IsPrefix(run.lines, clean.lines)) << at;
                }
                points++;
            }
        }
    }
    printf("enumeration: %ld points\n", points);
}

TEST_F(FaultInjection, ResultsListRefusingEachLineEndsWithoutAnotherLine) {
    long points = 0;
    for (const Config& c : Configs) {
        MemRun clean = Clean(c);
        // With n lines accepted, line n + 1 is the refused one. The loop stops short of the full
        // size because a list that takes every line would refuse nothing.
        for (long n = 0; n < (long)clean.lines.size(); n++) {
            tree.faults = MemFaults();
            MemRun run = Faulted(c, n);
            std::string at = Describe(c) + ", list full after " + std::to_string(n);
            ASSERT_EQ(run.rc, ERR_LIST_FULL) << at;
            // Exactly one refusal means that the engine offered no other line afterwards, not even
            // a closing message.
            EXPECT_EQ(run.refused, 1) << at;
            // Stricter than IsPrefix: all n accepted lines must be there, so none may be lost when
            // the list fills up.
            EXPECT_EQ(run.lines, std::vector<std::string>(clean.lines.begin(), clean.lines.begin() + n))
                << at;
            EXPECT_EQ(run.error, "") << at;
            EXPECT_EQ(run.unbalanced, "") << at;
            points++;
        }
    }
    printf("results list: %ld points\n", points);
}

TEST_F(FaultInjection, StopAtEachYieldEndsWithOneTerminatedLine) {
    const std::string terminated = "** Terminated **";
    long points = 0;
    for (const Config& c : Configs) {
        MemRun clean = Clean(c);
        // A search that never yields could not be stopped, so each configuration must yield at
        // least once.
        ASSERT_GT(clean.yields, 0) << Describe(c);
        for (long n = 1; n <= clean.yields; n++) {
            tree.faults = MemFaults();
            MemRun run = Faulted(c, -1, n);
            std::string at = Describe(c) + ", stop at yield " + std::to_string(n);
            ASSERT_EQ(run.rc, RC_TERMINATED) << at;
            // Guards back() and the end() - 1 below, neither of which may be used on an empty
            // list.
            ASSERT_FALSE(run.lines.empty()) << at;
            EXPECT_EQ(run.lines.back(), terminated) << at;
            // The closing line is taken off before comparing, since the clean run doesn't have it.
            // What is left must be the lines that were shown up to the stop.
            std::vector<std::string> before(run.lines.begin(), run.lines.end() - 1);
            EXPECT_TRUE(IsPrefix(before, clean.lines)) << at;
            EXPECT_EQ(run.yields, n) << at;   // no yield after the stop
            EXPECT_EQ(run.unbalanced, "") << at;
            points++;
        }
    }
    printf("stop: %ld points\n", points);
}

}  // namespace
