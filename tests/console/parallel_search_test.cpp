// The threaded search against the one-thread engine, in process: generated
// trees, random expressions and switches, and faults planted through the
// counting platform layer. The one-thread run goes into the recording
// sink; the threaded one through a threaded sink that records what it is
// given to write. Both must give the same lines, result, count and error text, and
// give back every block, file and listing they took.
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "common/trawlex.h"
#include "console/parallel_search.h"
#include "engine/result_line.h"
#include "engine_harness.h"
#include "support/search_tree.h"

namespace {

struct ThreadedRecording {
    std::vector<std::string> lines;   // written lines and told failures, in order
    long told = 0;
    long accept = -1;       // write this many lines, then refuse
    long stop_after = -1;   // a stop is asked once this many lines are written
    std::atomic<int> stop{0};
};

// A threaded search is the console's: a failure is told, not a line.
int Format(void* context, const ResultValues* result, char* dest, unsigned size) {
    (void)context;
    if (IsFailureResult(result)) return -1;
    if (size > RESULT_LINE_SIZE) size = RESULT_LINE_SIZE;   // as the recording sink composes
    ComposeResultLine(result, FIT_RESULT_PATH, dest, size, 0);
    return (int)strlen(dest);
}

int Write(void* context, const char* text, unsigned length) {
    ThreadedRecording* recording = (ThreadedRecording*)context;
    if (recording->accept >= 0 && (long)recording->lines.size() - recording->told >= recording->accept) return ERR_LIST_FULL;
    recording->lines.push_back(std::string(text, length));
    if (recording->stop_after >= 0 && (long)recording->lines.size() >= recording->stop_after) recording->stop = 1;
    return 0;
}

int Message(void*, const ResultValues* result, char* dest, unsigned size) {
    if (!IsFailureResult(result)) return -1;
    std::string text = FailureRecord(result);
    snprintf(dest, size, "%s", text.c_str());
    return (int)strlen(dest);
}

void Tell(void* context, const char* text, unsigned length) {
    ThreadedRecording* recording = (ThreadedRecording*)context;
    recording->lines.push_back(std::string(text, length));
    recording->told++;
}

void Label(void*, const ResultValues*) {}
int Yield(void* context, int) { return !((ThreadedRecording*)context)->stop; }
int Stopped(void* context) { return ((ThreadedRecording*)context)->stop; }

struct Outcome {
    int rc;
    uint32_t count;
    std::string error;
    std::vector<std::string> lines;
};

Outcome Threaded(const std::string& spec, const std::string& expr, unsigned options,
                 unsigned threads, const Knobs& knobs, long stopAfter = -1) {
    ThreadedRecording recorder;
    recorder.accept = knobs.accept_results;
    recorder.stop_after = stopAfter;
    ThreadedSink sink = {Format, Write, Label, Yield, Stopped, &recorder, Message, Tell};
    Outcome outcome;
    char error[ERROR_TEXT_SIZE] = "";
    {
        ScopedFaultPlatform counting;
        Faults() = knobs.faults;
        outcome.count = 0xDEADu;
        outcome.rc = RunParallelSearch(spec.c_str(), expr.c_str(), (SearchOptions)options,
                                       threads, &sink, &outcome.count, error);
        EXPECT_EQ(Unbalanced(), "") << "not all given back with " << threads << " threads";
    }
    outcome.error = error;
    outcome.lines = recorder.lines;
    return outcome;
}

Outcome OneThread(const std::string& spec, const std::string& expr, unsigned options,
                  Knobs knobs) {
    knobs.failures_go_on = true;
    SearchResult r = Search(spec, expr, options, knobs);
    return Outcome{r.rc, r.count, r.error, r.lines};
}

// The first line where two runs differ, for a readable failure.
std::string FirstDifference(const Outcome& a, const Outcome& b) {
    size_t n = std::min(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < n; i++) {
        if (a.lines[i] != b.lines[i])
            return "line " + std::to_string(i) + ": \"" + a.lines[i] + "\" against \"" + b.lines[i] + "\"";
    }
    return std::to_string(a.lines.size()) + " lines against " + std::to_string(b.lines.size());
}

void ExpectSame(const Outcome& one, const Outcome& many) {
    EXPECT_EQ(many.rc, one.rc);
    EXPECT_EQ(many.count, one.count);
    EXPECT_EQ(many.error, one.error);
    EXPECT_TRUE(many.lines == one.lines) << FirstDifference(one, many);
}

struct Config {
    std::string spec, expr;
    unsigned options;
};

Config RandomConfig(std::mt19937* random) {
    static const char* const specs[] = {"d", "d/*.txt", "d/sub d/Sub2/*", "d/nothere.q d/sub",
                                        "d/*.?XT d/sub/deep", "d/a.txt d/Zed d/a.txt", ""};
    static const char* const exprs[] = {"needle", "NEEDLE", "e", "<#define", "ne*le",
                                        "[0-9][0-9][0-9]", "a>", "x?z", "zq_absent", "<>", "[", "e*^",
                                        ""};   // none: the files are listed
    static const unsigned switches[] = {OPT_ALL_LINES, OPT_CASE_SENSITIVE, OPT_LIST_NONMATCHING,
                                        OPT_LINE_NUMBERS, OPT_SUBDIRS, OPT_FAST_RESPONSE};
    Config c;
    c.spec = specs[(*random)() % (sizeof specs / sizeof *specs)];
    c.expr = exprs[(*random)() % (sizeof exprs / sizeof *exprs)];
    c.options = 0;
    for (unsigned s : switches) {
        if ((*random)() % 2) c.options |= s;
    }
    if (c.spec.empty()) c.options |= OPT_SUBDIRS;   // the whole tree from its root
    return c;
}

std::string Describe(const Config& c, unsigned threads) {
    return "spec \"" + c.spec + "\" expr \"" + c.expr + "\" options " + std::to_string(c.options) +
           ", " + std::to_string(threads) + " threads";
}

const unsigned kThreadCounts[] = {2, 3, 16};

class ThreadedSearchTest : public ::testing::Test {
protected:
    TempTree tree;
    void SetUp() override { MakeSearchTree(tree, "d", 12); }
};

TEST_F(ThreadedSearchTest, GivesTheOneThreadResultForAnyThreadCount) {
    ScopedCwd here(tree.Root());
    std::mt19937 random(7);
    for (int round = 0; round < 40; round++) {
        Config c = RandomConfig(&random);
        Outcome one = OneThread(c.spec, c.expr, c.options, Knobs());
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE(Describe(c, threads));
            ExpectSame(one, Threaded(c.spec, c.expr, c.options, threads, Knobs()));
        }
    }
}

// A tree deeper than the walk holds descriptors for and than a path that
// workers look up whole: each level's files are opened one name below a
// directory held, by the walk or by the worker, and give the one-thread
// lines; nothing stays open after.
TEST(ThreadedSearchDepth, DeepFilesGiveTheOneThreadResultAndLeaveNothingOpen) {
    TempTree tree;
    std::string dir = "deep";
    for (int level = 0; level < 40; level++) {
        tree.File(dir + "/a.txt", "needle " + std::to_string(level) + "\n");
        tree.File(dir + "/b.txt", "hay\nneedle\n");
        tree.File(dir + "/c.log", "needle\n");
        dir += "/level_" + std::to_string(level / 10) + std::to_string(level % 10);
    }
    ASSERT_GT(dir.size(), 256u);
    ScopedCwd here(tree.Root());
    const int descriptors = OpenDescriptors();
    const Config configs[] = {
        {"deep", "needle", OPT_SUBDIRS | OPT_ALL_LINES | OPT_LINE_NUMBERS},
        {"deep/*.txt", "NEEDLE", OPT_SUBDIRS},
        {"deep", "", OPT_SUBDIRS},
    };
    for (const Config& c : configs) {
        Outcome one = OneThread(c.spec, c.expr, c.options, Knobs());
        // The 16-bit profile's limits list the deeper levels as unavailable instead.
        if (WALK_DEPTH_LIMIT > 40 && MAX_PATH > 512) EXPECT_GE(one.lines.size(), 80u);
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE(Describe(c, threads));
            ExpectSame(one, Threaded(c.spec, c.expr, c.options, threads, Knobs()));
        }
    }
    EXPECT_LE(OpenDescriptors(), descriptors + 1);   // at most the kept listing's
}

// Faults whose place does not depend on which thread meets them: a file
// that cannot be read or opened (out of descriptors, turned into a directory
// or a FIFO), a listing refused or gone (the walk keeps to one thread), each
// told in its place while the search goes on, and a results list that
// refuses its n-th line, which ends the run.
TEST_F(ThreadedSearchTest, AFaultGivesTheOneThreadOutput) {
    ScopedCwd here(tree.Root());
    std::mt19937 random(11);
    Config everything = {"d", "e", OPT_SUBDIRS | OPT_ALL_LINES | OPT_LINE_NUMBERS};
    std::vector<std::string> files;
    for (const std::string& line : OneThread("d", "", OPT_SUBDIRS, Knobs()).lines) files.push_back(line);
    ASSERT_GT(files.size(), 10u);
    const int kKinds = 8;
    long told = 0;   // failures the runs went on past
    for (int round = 0; round < 4 * kKinds; round++) {
        Config c = round % 3 == 0 ? everything : RandomConfig(&random);
        Knobs knobs;
        PlatformFaults& f = knobs.faults;
        const std::string& file = files[random() % files.size()];
        switch (round % kKinds) {
        case 0: f.fail_read_path = file; f.system_error = EIO; break;
        case 1: f.fail_find_first = 1 + (long)(random() % 8); f.system_error = EACCES; break;
        case 2:
            f.fail_find_first = 1 + (long)(random() % 8);
            f.find_first_reason = PLAT_PATH_NOT_FOUND;
            f.system_error = ENOENT;
            break;
        case 3: f.fail_find_next = 1 + (long)(random() % 40); break;
        case 4: f.fail_open_path = file; f.open_reason = PLAT_FAILED; f.system_error = EMFILE; break;
        case 5: f.fail_open_path = file; f.open_reason = PLAT_NOT_REGULAR; f.system_error = EISDIR; break;
        case 6: f.fail_open_path = file; f.open_reason = PLAT_NOT_REGULAR; break;
        case 7: knobs.accept_results = (long)(random() % 3000); break;
        }
        Outcome one = OneThread(c.spec, c.expr, c.options, knobs);
        for (const std::string& line : one.lines) told += line.compare(0, 2, "! ") == 0;
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE(Describe(c, threads) + ", fault kind " + std::to_string(round % kKinds));
            ExpectSame(one, Threaded(c.spec, c.expr, c.options, threads, knobs));
        }
    }
    EXPECT_GT(told, 0) << "no fault was met";
}

// Faults that land wherever the threads happen to be: a refused heap block
// and a stop. The output is a prefix of the clean one-thread output (the stop
// adds its one line at the end), and the result says what ended the run.
TEST_F(ThreadedSearchTest, HeapRefusalsAndStopsEndOnAPrefixOfTheOneThreadOutput) {
    ScopedCwd here(tree.Root());
    std::mt19937 random(5);
    for (int round = 0; round < 30; round++) {
        Config c = RandomConfig(&random);
        c.spec = "d";
        c.expr = round % 2 ? "e" : "needle";
        c.options |= OPT_SUBDIRS;
        Outcome clean = OneThread(c.spec, c.expr, c.options, Knobs());
        unsigned threads = kThreadCounts[round % 3];
        SCOPED_TRACE(Describe(c, threads));
        Knobs knobs;
        long stopAfter = -1;
        if (round % 2 == 0) knobs.faults.fail_take = 1 + (long)(random() % 120);
        else stopAfter = (long)(random() % (clean.lines.size() + 1));
        Outcome cut = Threaded(c.spec, c.expr, c.options, threads, knobs, stopAfter);

        std::vector<std::string> lines = cut.lines;
        if (cut.rc == RC_TERMINATED) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "** Terminated **");
            lines.pop_back();
        } else if (stopAfter >= 0) {
            // A stop asked after the last line has nothing left to stop.
            EXPECT_EQ(cut.rc, clean.rc);
        } else {
            EXPECT_TRUE(cut.rc == ERR_OUT_OF_MEMORY || cut.rc == clean.rc) << cut.rc;
        }
        ASSERT_LE(lines.size(), clean.lines.size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), clean.lines.begin()))
            << FirstDifference(clean, cut);
        if (cut.rc == clean.rc) {
            EXPECT_TRUE(cut.lines == clean.lines);
        }
        EXPECT_LE(cut.count, clean.count);
    }
}

// Under ThreadSanitizer the workers keep the process's one descriptor table
// (it takes a number in two tables for one object, and so for a race);
// everywhere else each worker scans with a copy of its own.
#if defined(__SANITIZE_THREAD__)
#define UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_TSAN 1
#endif
#endif

void* TryOwnTable(void* copied) {
    *(int*)copied = unshare(CLONE_FILES) == 0;
    return 0;
}

// A system that refuses a thread its own table leaves the workers sharing
// one, which only costs them time.
bool ThreadsMayHaveTablesOfTheirOwn() {
    pthread_t thread;
    int copied = 0;
    if (pthread_create(&thread, 0, TryOwnTable, &copied) != 0) return false;
    pthread_join(thread, 0);
    return copied != 0;
}

enum TableSharing { OWN_TABLE, SHARED_TABLE, TABLE_UNKNOWN };

// A descriptor the calling thread opens shows under the same number in
// `thread`'s table only if the two share it.
TableSharing TableOf(pid_t thread) {
    char name[64], path[96], mine[128], theirs[128];
    snprintf(name, sizeof name, "table-probe-%ld", (long)syscall(SYS_gettid));
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return TABLE_UNKNOWN;
    snprintf(path, sizeof path, "/proc/thread-self/fd/%d", fd);
    ssize_t own = readlink(path, mine, sizeof mine);
    snprintf(path, sizeof path, "/proc/self/task/%ld/fd/%d", (long)thread, fd);
    ssize_t other = readlink(path, theirs, sizeof theirs);
    close(fd);
    if (own <= 0) return TABLE_UNKNOWN;
    return other == own && memcmp(mine, theirs, (size_t)own) == 0 ? SHARED_TABLE : OWN_TABLE;
}

// A sink whose format, which a worker calls for its file's lines, looks
// once on each worker at whose table it uses.
struct TableWatch {
    pid_t search_thread;
    std::atomic<int> workers{0}, shared{0}, unknown{0};
};
thread_local bool Looked = false;

int WatchFormat(void* context, const ResultValues* result, char* dest, unsigned size) {
    TableWatch* watch = (TableWatch*)context;
    if (!Looked && (pid_t)syscall(SYS_gettid) != watch->search_thread) {
        Looked = true;
        watch->workers++;
        TableSharing table = TableOf(watch->search_thread);
        if (table == SHARED_TABLE) watch->shared++;
        if (table == TABLE_UNKNOWN) watch->unknown++;
    }
    return Format(0, result, dest, size);
}
int WatchWrite(void*, const char*, unsigned) { return 0; }
int WatchYield(void*, int) { return 1; }
int WatchStopped(void*) { return 0; }

// The ThreadSanitizer tree never runs this path, so the other trees check it.
TEST_F(ThreadedSearchTest, EachWorkerScansWithADescriptorTableOfItsOwn) {
#if defined(UNDER_TSAN)
    GTEST_SKIP() << "under ThreadSanitizer the workers share the process's descriptor table";
#else
    if (!ThreadsMayHaveTablesOfTheirOwn()) GTEST_SKIP() << "this system refuses a thread its own table";
    ScopedCwd here(tree.Root());
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TableWatch watch;
        watch.search_thread = (pid_t)syscall(SYS_gettid);
        ThreadedSink sink = {WatchFormat, WatchWrite, Label, WatchYield, WatchStopped, &watch};
        char error[ERROR_TEXT_SIZE] = "";
        uint32_t count = 0;
        RunParallelSearch("d", "e", (SearchOptions)(OPT_SUBDIRS | OPT_ALL_LINES), threads, &sink,
                          &count, error);
        EXPECT_GT(count, 0u);
        EXPECT_GT(watch.workers.load(), 0);
        EXPECT_EQ(watch.shared.load(), 0) << "workers scanning with the search's own table";
        EXPECT_EQ(watch.unknown.load(), 0);
    }
#endif
}

}  // namespace
