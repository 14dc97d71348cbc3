// The console program with threads against itself with one: over generated
// trees, with random expressions and switches, failing writes, Ctrl-C and
// the thread-count arguments, standard output, standard error and the exit
// status must be those of -j 1; and peak memory stays small.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/edition.h"
#include "console/program_run.h"
#include "support/search_tree.h"
#include "support/temp_tree.h"

namespace {

std::vector<std::string> With(std::vector<std::string> args, const std::string& threads) {
    args.insert(args.begin(), threads);
    return args;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += "[" + a + "] ";
    return text;
}

const char* const kThreads[] = {"-j2", "-j3", "-j16"};

class ThreadsTest : public ::testing::Test {
protected:
    TempTree tree;
    RunSetup Here() {
        RunSetup s;
        s.cwd = tree.Root();
        return s;
    }
    // -j 1 against the thread counts above, for one command line.
    void ExpectAsOneThread(const std::vector<std::string>& args, const RunSetup& setup) {
        Outcome one = RunProgram(With(args, "-j1"), setup);
        for (const char* threads : kThreads) {
            SCOPED_TRACE(std::string(threads) + " " + Joined(args));
            Outcome many = RunProgram(With(args, threads), setup);
            EXPECT_EQ(many.exitCode, one.exitCode);
            EXPECT_EQ(many.signal, one.signal);
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.out == one.out)
                << many.out.size() << " bytes against " << one.out.size();
        }
    }
};

TEST_F(ThreadsTest, OutputErrorsAndStatusAreThoseOfOneThread) {
    MakeSearchTree(tree, "t", 3);
    std::mt19937 random(9);
    const char* const switches[] = {"-a", "-c", "-m", "-n", "-r", "-s", "-q", "-l", "--null",
                                    "--color=always"};
    const char* const exprs[] = {"needle", "NEEDLE", "e", "<#define", "ne*le", "[0-9][0-9][0-9]",
                                 "a>", "zq_absent", "<>", "[", "^x01"};
    const std::vector<std::vector<std::string>> specs = {
        {"t"}, {"t/*.txt"}, {"t/sub", "t/Sub2/*"}, {"t/nothere.q", "t"}, {}};
    for (int round = 0; round < 16; round++) {
        std::vector<std::string> args;
        for (const char* s : switches) {
            if (random() % 2) args.push_back(s);
        }
        args.push_back("-s");
        // Now and then no expression: the files are listed.
        if (round % 4 == 3) args.push_back("-f");
        else args.push_back(exprs[random() % (sizeof exprs / sizeof *exprs)]);
        for (const std::string& spec : specs[random() % specs.size()]) args.push_back(spec);
        ExpectAsOneThread(args, Here());
    }
}

TEST_F(ThreadsTest, FailedWritesEndAsWithOneThread) {
    MakeSearchTree(tree, "t", 4);
    RunSetup full = Here();
    full.stdoutPath = "/dev/full";
    // A reader that has gone: a write error, or with SIGPIPE as it comes the
    // quiet end by that signal, whichever thread writes.
    RunSetup gone = Here();
    gone.stdoutReaderGone = true;
    gone.ignoreSigpipe = true;
    RunSetup quiet = gone;
    quiet.ignoreSigpipe = false;
    for (const RunSetup& setup : {full, gone, quiet}) {
        ExpectAsOneThread({"-s", "-a", "-n", "e", "t"}, setup);
        ExpectAsOneThread({"-s", "needle", "t"}, setup);
    }
}

// As a plain user (root reads everything) a tree with a directory and a
// file that may not be read, and one that may be listed but not entered:
// every readable file is searched, each refusal is one message with the
// system's reason on standard error, the exit status is 2 with matches or
// without, and threads give what one thread gives.
TEST_F(ThreadsTest, RefusedEntriesAreToldAndTheSearchGoesOn) {
    tree.File("t/a.txt", "needle\n");
    tree.File("t/closed/in.txt", "needle\n");
    tree.File("t/noread.txt", "needle\n");
    tree.File("t/nosearch/in.txt", "needle\n");
    tree.File("t/z/deep/c.txt", "needle\n");
    tree.File("t/z/hay.txt", "hay\n");
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("t/closed").c_str(), 0);
    chmod(tree.Path("t/noread.txt").c_str(), 0);
    chmod(tree.Path("t/nosearch").c_str(), 0644);   // listed, but nothing in it can be opened
    RunSetup plain = Here();
    plain.plainUser = true;
#define ALL ALL_FILES_PATTERN
    const std::string refusals =
        "Cannot open \"t/noread.txt\": Permission denied\n"
        "File search failed for \"t/closed/" ALL "\": Permission denied\n"
        "Cannot open \"t/nosearch/in.txt\": Permission denied\n";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"-s", "needle", "t"},
         "t/a.txt:  needle\nt/noread.txt:  ** Unavailable **\nt/nosearch/in.txt:  ** Unavailable **\n"
         "t/z/deep/c.txt:  needle\n",
         refusals + "Completed  (2 files found)\n"},
        {{"-s", "-m", "absent", "t"},
         "t/a.txt:  ** No match **\nt/noread.txt:  ** Unavailable **\n"
         "t/nosearch/in.txt:  ** Unavailable **\nt/z/hay.txt:  ** No match **\n"
         "t/z/deep/c.txt:  ** No match **\n",
         refusals + "Completed  (0 files found)\n"},
        // Listing opens no file: only the directory that cannot be listed is told.
        {{"-s", "-f", "t"}, "t/a.txt\nt/noread.txt\nt/nosearch/in.txt\nt/z/hay.txt\nt/z/deep/c.txt\n",
         "File search failed for \"t/closed/" ALL "\": Permission denied\nCompleted  (5 files found)\n"},
        {{"needle", "t/closed"}, "",
         "File search failed for \"t/closed/" ALL "\": Permission denied\nCompleted  (0 files found)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        Outcome r = RunProgram(c.args, plain);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, 2);
        ExpectAsOneThread(c.args, plain);
    }
    chmod(tree.Path("t/closed").c_str(), 0755);
    chmod(tree.Path("t/nosearch").c_str(), 0755);
#undef ALL
}

// Under a low descriptor limit the search adapts, so that threads never
// fail where one thread succeeds, and one thread gives what it gives
// without a limit: a listing's descriptor is kept only while one is spare.
// Also where the system refuses the workers tables of their own, so that
// they share the walk's.
TEST_F(ThreadsTest, LowDescriptorLimitsGiveTheOutputOfNoLimit) {
    MakeSearchTree(tree, "t", 6);
    const std::vector<std::string> args = {"-s", "-a", "-n", "e", "t"};
    Outcome free = RunProgram(With(args, "-j1"), Here());
    ASSERT_FALSE(free.out.empty());
    std::vector<std::vector<std::string>> systems = {{}};
#if defined(TRAWLEX_REFUSE_UNSHARE)
    systems.push_back({std::string("LD_PRELOAD=") + TRAWLEX_REFUSE_UNSHARE});
#endif
    for (const std::vector<std::string>& env : systems) {
        for (long limit : {8L, 10L, 12L, 16L, 24L, 32L, 64L}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (env.empty() ? "" : ", shared tables"));
            RunSetup low = Here();
            low.descriptorLimit = limit;
            low.env = env;
            Outcome one = RunProgram(With(args, "-j1"), low);
            EXPECT_EQ(one, free);
            ExpectAsOneThread(args, low);
            Outcome ten = RunProgram(With(args, "-j10"), low);
            EXPECT_EQ(ten, free);
        }
    }
}

TEST_F(ThreadsTest, ThreadCountArguments) {
    tree.File("a.txt", "hello\n");
    tree.File("b.txt", "hello again\n");
    const char* refused = "-j and --threads take a thread count from 1 to 32\n";
    struct Case {
        std::vector<std::string> args;
        bool accepted;
    } cases[] = {
        {{"-j4", "hello"}, true},
        {{"hello", "-j", "4", "*.txt"}, true},
        {{"--threads=32", "hello"}, true},
        {{"--threads", "2", "hello", "--threads=1"}, true},
        {{"-j0", "hello"}, false},
        {{"-j", "33", "hello"}, false},
        {{"-jx", "hello"}, false},
        {{"--threads=", "hello"}, false},
        {{"hello", "-j"}, false},
    };
    Outcome one = RunProgram({"-j1", "hello"}, Here());
    ASSERT_EQ(one.out, "a.txt:  hello\nb.txt:  hello again\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        Outcome r = RunProgram(c.args, Here());
        if (c.accepted) {
            EXPECT_TRUE(r == one) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, refused);
            EXPECT_EQ(r.out, "");
        }
    }
}

// Ctrl-C with threads: the output is the one-thread output up to a file's
// end (with -r, possibly within the file being read), then the stop's line.
TEST_F(ThreadsTest, CtrlCEndsOnAPrefixOfTheOneThreadOutput) {
    for (int i = 0; i < 200; i++) tree.File("m/" + std::to_string(1000 + i) + ".txt", "hello " + std::to_string(i) + "\n");
    int fd = open(tree.Path("m/1100big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Zeros that take no disk space and long to read, too many for a view:
    // the bytes read tell where the scan is.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
    for (const char* fast : {"-n", "-r"}) {
        SCOPED_TRACE(fast);
        Outcome full = RunProgram({"-j1", fast, "hello", "m"}, Here());
        ASSERT_EQ(full.exitCode, 0);
        RunSetup s = Here();
        s.interrupts = 1;
        s.interruptAfterRead = 64 << 20;
        Outcome cut = RunProgram({"-j8", fast, "hello", "m"}, s);
        EXPECT_EQ(cut.signal, SIGINT);
        const std::string stop = "** Terminated **\n";
        ASSERT_GE(cut.out.size(), stop.size());
        std::string before = cut.out.substr(0, cut.out.size() - stop.size());
        EXPECT_EQ(cut.out.substr(before.size()), stop);
        EXPECT_EQ(full.out.compare(0, before.size(), before), 0) << before;
        size_t lines = (size_t)std::count(before.begin(), before.end(), '\n');
        // A directory searched with -r and without -s gets a note first.
        const std::string note =
            std::string(fast) == "-r" ? "-r is fast response; -s searches subdirectories\n" : "";
        EXPECT_EQ(cut.err, note + "** Terminated **  (" + std::to_string(lines) + (lines == 1 ? " file" : " files") +
                               " found)\n");
        // The stop came while the big file was read: what is after it never shows.
        EXPECT_EQ(before.find("m/1101.txt"), std::string::npos);
    }
}

// The results of files whose turn has not come are held within a bound, so
// neither a file whose every line matches nor many files raise the peak.
TEST_F(ThreadsTest, PeakMemoryStaysSmall) {
#if defined(TRAWLEX_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory counts in the peak";
#endif
    std::string lines;
    for (int i = 0; i < 400000; i++) lines += "e" + std::to_string(i) + "\n";
    for (int i = 0; i < 12; i++) tree.File("big/" + std::to_string(i) + ".txt", lines);
    for (int i = 0; i < 3000; i++) tree.File("many/" + std::to_string(i), "e\n");
    {
        // A file large enough to be scanned in a view of its pages (its text
        // goes before the runs: a child counts its parent's pages until exec).
        std::string large;
        while (large.size() < (96u << 20)) large += lines;
        tree.File("one/large.txt", large);
    }
    RunSetup quiet = Here();
    quiet.stdoutPath = "/dev/null";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-j16", "-a", "-n", "e", "big"}, {"-j16", "e", "many"}, {"-a", "-n", "e399999", "one/large.txt"}}) {
        SCOPED_TRACE(Joined(args));
        Outcome r = RunProgram(args, quiet);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_LT(r.peakKiB, 16 * 1024);
    }
}

}  // namespace
