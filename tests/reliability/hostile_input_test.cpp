// Hostile inputs: what a search meets on a real disk. Awkward file contents
// through the edition's own platform layer, held against the reference model
// of the scan; files that change or vanish under the scan; paths at and past
// the path limit; links that loop; FIFOs, sockets and devices in a tree;
// unreadable directories; and the limits of the specification and expression
// texts. Every run must also give back all it took.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/engine_harness.h"
#include "reference/reference_matcher.h"
#include "reliability/mem_search.h"
#include "reliability/mem_tree.h"
#include "support/temp_tree.h"

#if defined(TRAWLEX_POSIX)
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

const std::string Sep(1, PATH_SEPARATOR);

std::string Repeat(const std::string& unit, size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; i++) out += unit;
    return out;
}

// Awkward contents, each scanned for real and by the model.
TEST_F(InFixtureDir, AwkwardContentsGiveTheModelsLines) {
    const unsigned ALL = OPT_ALL_LINES | OPT_LINE_NUMBERS;
    struct Case {
        const char* what;
        std::string text;
        const char* pattern;
        unsigned options;
    };
    const std::string mib_line = std::string(1 << 20, 'm') + "needle" + std::string(5000, 'm');
    const Case cases[] = {
        {"a line of 1 MiB and more, cut at every chunk's end", mib_line + "\nneedle\n", "needle", ALL},
        {"a match across a cut of a long line", std::string(32768 * 2 - 3, 'k') + "needle\n",
         "needle", ALL},
        {"only LFs", std::string(3 * 32768 + 7, '\n'), "<>", ALL},
        {"only LFs, nothing to find", std::string(100000, '\n'), "x", OPT_LIST_NONMATCHING},
        {"CR only", Repeat("one\rtwo needle\r", 5000), "needle^r", ALL},
        {"CR LF, the CR not shown", "a needle\r\nb\r\n", "needle", ALL},
        {"empty", "", "x", OPT_LIST_NONMATCHING},
        {"empty, an empty line asked for", "", "<>", ALL},
        {"NUL bytes shown as 0x01", std::string("a\0b needle\0c\n\0\0\n", 17), "needle", ALL},
        {"NUL bytes in the pattern's class", std::string("x\0y\n", 4), "x[^0]y", ALL},
        {"bytes 128 to 255", std::string("\x80\xff needle \xe9\n\xc4\xd6\n", 14), "[\x80-\xff]",
         ALL | OPT_CASE_SENSITIVE},
        {"no final LF", "first\nlast needle", "needle>", ALL},
        {"no final LF after a full chunk", std::string(32768, 'z') + "tail", "tail>", ALL},
        {"a crossing match at a chunk's end", std::string(32766, 'c') + "a\nb" + std::string(40000, 'd'),
         "a>b", ALL},
        {"lines just under and over the look-back", std::string(32768 - 2049, 'p') + "\n" +
             std::string(2049, 'q') + std::string(2049, 'r') + "\nq\n", "q", ALL},
    };
    int serial = 0;
    for (const Case& c : cases) {
        std::string name = "f" + std::to_string(serial++) + ".txt";
        tree.File(name, c.text);
        RefPattern ref = RefCompile(c.pattern, EXPR_CAPACITY, c.options & OPT_CASE_SENSITIVE);
        ASSERT_EQ(ref.error, 0) << c.what;
        uint32_t want_found = 0;
        std::vector<std::string> want = RefScanFile(ref, name, c.text, c.options, &want_found);
        SearchResult run = Search(name, c.pattern, c.options);
        EXPECT_EQ(run.rc, 0) << c.what;   // the file passed the name test
        EXPECT_EQ(run.lines, want) << c.what;
        EXPECT_EQ(run.count, want_found) << c.what;
    }
}

// A file replaced under the scan: longer after the first chunk, or, once the
// second chunk is in, so short that the restore of the attempt that crossed
// into it cannot read back the first.
TEST(ChangingFiles, GrowingAndShrinkingUnderTheScan) {
    std::string text = std::string(32766, 'c') + "a\nz" + std::string(5000, 'd') + "\nneedle\n";
    struct Case {
        const char* what;
        long after_reads;
        std::string later;
        int rc;
    };
    const Case cases[] = {
        {"grows", 1, text + "needle again\n", 0},
        {"grows before the restore", 2, "x" + text, 0},
        {"shrinks below the saved buffer", 2, "c\n", ERR_READ},
        {"emptied", 2, "", ERR_READ},
    };
    for (const Case& c : cases) {
        MemTree tree;
        MemAddFile(&tree, "f", text);
        tree.faults.grow_after_reads = c.after_reads;
        tree.faults.grow_path = "f";
        tree.faults.grow_data = c.later;
        MemRun run = MemSearch(&tree, "f", "a>b", OPT_ALL_LINES);
        EXPECT_EQ(run.rc, c.rc) << c.what;
        if (c.rc == ERR_READ) {
            EXPECT_EQ(run.error, "f") << c.what;
        }
        EXPECT_EQ(run.unbalanced, "") << c.what;
    }
    // Without a restore a shrinking file just ends early.
    MemTree tree;
    MemAddFile(&tree, "f", std::string(40000, 'x') + "\nneedle\n");
    tree.faults.grow_after_reads = 1;
    tree.faults.grow_path = "f";
    tree.faults.grow_data = "x";
    MemRun run = MemSearch(&tree, "f", "needle", OPT_LIST_NONMATCHING);
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"f:  ** No match **"});
    EXPECT_EQ(run.unbalanced, "");
}

// The fuzz targets search the in-memory tree as root: a specification that
// names the machine's root, climbs above the tree or points into /proc must
// find nothing there, while one that climbs and comes back stays inside.
// (With subdirectories, ".." is also looked up below each directory, where
// "d/.." names the tree's own root again.)
TEST(Confinement, PathsOutsideTheInMemoryTreeFindNothing) {
    MemTree tree;
    MemAddFile(&tree, "a.txt", "root\n");
    MemAddFile(&tree, "d" + Sep + "b.txt", "root\n");
    const std::string outside[] = {
        Sep, Sep + "*", "..", ".." + Sep + "*", Sep + "proc" + Sep + "self" + Sep + "status",
        Sep + "etc" + Sep + "passwd", "." + Sep + ".." + Sep + "a.txt",
        "d" + Sep + ".." + Sep + ".." + Sep + "a.txt",
    };
    for (const std::string& spec : outside) {
        MemRun run = MemSearch(&tree, spec, "root", 0);
        EXPECT_EQ(run.rc, RC_NO_MATCH) << spec;
        EXPECT_EQ(run.lines, std::vector<std::string>{spec + ":  ** Not found **"}) << spec;
        EXPECT_TRUE(tree.counts.opened_paths.empty()) << spec;
        EXPECT_EQ(run.unbalanced, "") << spec;
    }
    MemRun inside = MemSearch(&tree, "d" + Sep + ".." + Sep + "a.txt", "root", 0);
    EXPECT_EQ(inside.lines, std::vector<std::string>{"d" + Sep + ".." + Sep + "a.txt:  root"});
}

TEST(ChangingFiles, RemovedBetweenListingAndOpenIsUnavailableAndTheSearchGoesOn) {
    MemTree tree;
    MemAddFile(&tree, "d" + Sep + "a.txt", "needle\n");
    MemAddFile(&tree, "d" + Sep + "b.txt", "needle\n");
    MemAddFile(&tree, "d" + Sep + "c.txt", "needle\n");
    tree.faults.vanish = "d" + Sep + "b.txt";
    MemRun run = MemSearch(&tree, "d", "needle", 0);
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"d" + Sep + "a.txt:  needle",
                                                   "d" + Sep + "b.txt:  ** Unavailable **",
                                                   "d" + Sep + "c.txt:  needle"}));
    EXPECT_EQ(run.count, 2u);
    EXPECT_EQ(run.unbalanced, "");
}

// The directory of the entries around the limit: "d", or, where a path may be
// longer than a name, nested directories that leave a hundred characters of
// the path for the name.
std::string EntryDir() {
    std::string dir = "d";
    if (MAX_PATH <= PLAT_NAME_SIZE) return dir;
    while (dir.size() + 1 < MAX_PATH - 1 - 100) {
        dir += Sep + std::string(std::min<size_t>(200, MAX_PATH - 1 - 100 - dir.size() - 1), 'n');
    }
    return dir;
}

// An entry of EntryDir() whose path is `path_length` characters long.
std::string EntryOfLength(size_t path_length, char fill) {
    const std::string dir = EntryDir();
    return dir + Sep + std::string(path_length - dir.size() - 1, fill);
}

TEST(PathLimit, EntryPathsAroundTheLimit) {
    // The walk's texts hold MAX_PATH - 1 characters and a terminator; a
    // longer entry is listed as unavailable, never cut and opened.
    const size_t limit = MAX_PATH - 1;
    MemTree tree;
    const size_t lengths[] = {limit - 1, limit, limit + 1, limit + 2};
    const char fills[] = {'a', 'b', 'c', 'e'};
    for (int i = 0; i < 4; i++) MemAddFile(&tree, EntryOfLength(lengths[i], fills[i]), "needle\n");
    MemRun run = MemSearch(&tree, EntryDir(), "needle", 0);
    EXPECT_EQ(run.rc, 0);
    ASSERT_EQ(run.lines.size(), 4u);
    // A match line fits the path alone; the other lines fit path and suffix together.
    EXPECT_EQ(run.lines[0], Fitted(EntryOfLength(limit - 1, 'a')) + ":  needle");
    EXPECT_EQ(run.lines[1], Fitted(EntryOfLength(limit, 'b')) + ":  needle");
    EXPECT_EQ(run.lines[2], Fitted(EntryOfLength(limit + 1, 'c') + ":  ** Unavailable **"));
    EXPECT_EQ(run.lines[3], Fitted(EntryOfLength(limit + 2, 'e') + ":  ** Unavailable **"));
    for (const std::string& opened : tree.counts.opened_paths) EXPECT_LE(opened.size(), limit);
    EXPECT_EQ(run.unbalanced, "");

    // A specification longer than the walk's texts fails with its path.
    for (size_t length : {limit, limit + 1, limit + 2}) {
        std::string spec = EntryOfLength(length, 's');
        MemRun r = MemSearch(&tree, spec, "needle", 0);
        if (length <= limit) {
            EXPECT_EQ(r.rc, RC_NO_MATCH) << length;
            EXPECT_EQ(r.lines, std::vector<std::string>{Fitted(spec + ":  ** Not found **")});
        } else {
            EXPECT_EQ(r.rc, ERR_FILE_SEARCH_FAILED) << length;
            EXPECT_EQ(r.error, spec.substr(0, ERROR_TEXT_SIZE - 1)) << length;
        }
        EXPECT_EQ(r.unbalanced, "");
    }
}

TEST(Unreadable, DirectoryThatCannotBeListedIsALineAndTheWalkGoesOn) {
    MemTree tree;
    MemAddFile(&tree, "d" + Sep + "a.txt", "needle\n");
    MemAddFile(&tree, "d" + Sep + "locked" + Sep + "b.txt", "needle\n");
    MemAddFile(&tree, "d" + Sep + "z" + Sep + "c.txt", "needle\n");
    tree.faults.deny_dir = "d" + Sep + "locked";
    tree.faults.find_reason = PLAT_ACCESS_DENIED;
    MemRun run = MemSearch(&tree, "d", "needle", OPT_SUBDIRS);
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.lines, (std::vector<std::string>{"d" + Sep + "a.txt:  needle",
                                                   "d" + Sep + "locked:  ** Unavailable **",
                                                   "d" + Sep + "z" + Sep + "c.txt:  needle"}));
    ASSERT_EQ(run.failures.size(), 1u);
    EXPECT_EQ(run.failures[0].failure, FAIL_LISTING);
    EXPECT_EQ(run.unbalanced, "");
}

TEST(TextLimits, SpecificationsElementsAndLiterals) {
    MemTree tree;
    MemAddFile(&tree, "a.txt", std::string(1023, 'L') + "\n" + Repeat("a1", 128) + "\n");
    auto specs = [](int n) {
        std::string text;
        for (int i = 0; i < n; i++) text += (i ? " " : "") + std::string("a.txt");
        return text;
    };
    struct Case {
        std::string spec;
        std::string expr;
        int rc;
        size_t lines;
    };
    const Case cases[] = {
        {specs(32), "a1", 0, 32},
        {specs(33), "a1", ERR_TOO_MANY_SPECS, 0},
        {"a.txt", Repeat("a?", 128), 0, 1},                        // 256 elements
        {"a.txt", Repeat("a?", 128) + "x", ERR_EXPRESSION_TOO_LONG, 0},
        {"a.txt", std::string(1023, 'L'), 0, 1},
        {"a.txt", std::string(1024, 'L'), ERR_STRING_TOO_LONG, 0},
        {std::string(63, '?') + "*", "a1", RC_NO_MATCH, 1},        // 64 name elements with the end
        {std::string(64, '?'), "a1", ERR_EXPRESSION_TOO_LONG, 0},
    };
    for (const Case& c : cases) {
        MemRun run = MemSearch(&tree, c.spec, c.expr, 0);
        std::string what = std::to_string(c.spec.size()) + "-char spec, " +
                           std::to_string(c.expr.size()) + "-char expression";
        EXPECT_EQ(run.rc, c.rc) << what;
        EXPECT_EQ(run.lines.size(), c.lines) << what;
        if (c.rc > 0) {
            EXPECT_EQ(tree.counts.find_firsts, 0) << what;   // nothing searched
            EXPECT_EQ(run.error, "") << what;
        }
        EXPECT_EQ(run.unbalanced, "") << what;
    }
}

#if defined(TRAWLEX_POSIX)

TEST_F(InFixtureDir, TreeNestedPastThePathLimit) {
    // Directories nested until their paths are far beyond the limit, a file
    // at every level: the walk scans what fits, lists where it must stop, and
    // never overruns a text.
    std::string dir = "t";
    const std::string component = "/" + std::string(std::min(MAX_PATH / 10, 200), 'n');
    while (dir.size() < 2 * MAX_PATH) {
        tree.File(dir + "/x.txt", "needle\n");
        dir += component;
    }
    SearchResult run = Search("t", "needle", OPT_SUBDIRS);
    EXPECT_EQ(run.rc, 0);
    size_t scanned = 0, unavailable = 0;
    for (const std::string& line : run.lines) {
        EXPECT_LE(line.size(), (size_t)RESULT_LINE_SIZE - 1);
        if (line.size() > 8 && line.compare(line.size() - 8, 8, "  needle") == 0) scanned++;
        if (line.find("** Unavailable **") != std::string::npos) unavailable++;
    }
    EXPECT_GE(scanned, 5u);
    EXPECT_GE(unavailable, 1u);   // where the paths stop fitting, and nothing below
    EXPECT_EQ(run.count, scanned);
}

TEST_F(InFixtureDir, DirectoryLinkLoopIsNeverEntered) {
    tree.File("d/a.txt", "needle\n");
    tree.File("d/sub/b.txt", "needle\n");
    ASSERT_TRUE(tree.Link("d/sub/up", ".."));
    ASSERT_TRUE(tree.Link("d/self", "."));
    SearchResult run = Search("d", "needle", OPT_SUBDIRS);
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"d/a.txt:  needle", "d/sub/b.txt:  needle"}));
}

// FIFOs, sockets and device nodes are neither listed nor opened: opening the
// FIFO would wait for a writer for ever, and the test's timeout would end it.
TEST_F(InFixtureDir, SpecialFilesAreNeverOpened) {
    tree.File("d/a.txt", "needle\n");
    tree.File("d/sub/z.txt", "needle\n");
    ASSERT_TRUE(tree.Fifo("d/fifo"));
    ASSERT_TRUE(tree.Fifo("d/sub/fifo.txt"));
    int sock = tree.Socket("d/sock");
    ASSERT_GE(sock, 0);
    bool device = mknod(tree.Path("d/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device) printf("no device node: not running as root\n");

    for (const char* expr : {"needle", ""}) {
        SearchResult run = Search("d", expr, OPT_SUBDIRS | OPT_LIST_NONMATCHING);
        std::vector<std::string> want = expr[0] ? std::vector<std::string>{"d/a.txt:  needle",
                                                                           "d/sub/z.txt:  needle"}
                                                : std::vector<std::string>{"d/a.txt", "d/sub/z.txt"};
        EXPECT_EQ(run.rc, 0) << expr;
        EXPECT_EQ(run.lines, want) << expr;
    }
    // Named one by one they are unavailable, never opened, and the failure says why.
    for (const char* spec : {"d/fifo", "d/sock", "d/null", "d/sub/*.txt"}) {
        SearchResult run = Search(spec, "needle", 0);
        if (std::string(spec) == "d/sub/*.txt") {
            EXPECT_EQ(run.lines, std::vector<std::string>{"d/sub/z.txt:  needle"});
            EXPECT_TRUE(run.failures.empty());
        } else if (std::string(spec) != "d/null" || device) {
            EXPECT_EQ(run.rc, 0) << spec;
            EXPECT_EQ(run.lines, std::vector<std::string>{std::string(spec) + ":  ** Unavailable **"});
            EXPECT_EQ(run.failures, (std::vector<RecordedFailure>{{FAIL_NOT_REGULAR, spec, 0}}));
            EXPECT_EQ(run.tally.opens, 0) << spec;
        }
    }
    close(sock);
}

// An entry listed as a plain file may be something else when it is opened: a
// FIFO (whose open would wait for a writer for ever), a link to a device that
// never ends, a directory. The layer opens without waiting and reads only a
// plain file: the search goes on, the entry is unavailable and its failure
// says that it changed. A hang ends the process at the alarm.
TEST_F(InFixtureDir, AnEntryThatChangesBeforeItsOpenIsNeitherWaitedForNorRead) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> turn;
        int reason;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, 0},
        {"a link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }, 0},
        {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("d/a.txt", "needle\n");
        tree.File("d/b.txt", "needle\n");
        tree.File("d/c.txt", "needle\n");
        const std::string changing = tree.Path("d/b.txt");
        Knobs knobs;
        knobs.failures_go_on = true;
        knobs.faults.before_open = [&](const char* path) {
            if (std::string(path) != "d/b.txt") return;
            unlink(changing.c_str());
            ASSERT_TRUE(c.turn(changing));
        };
        alarm(30);
        SearchResult run = Search("d", "needle", 0, knobs);
        alarm(0);
        EXPECT_EQ(run.rc, 0);
        EXPECT_EQ(run.lines, (std::vector<std::string>{
                                 "d/a.txt:  needle", "d/b.txt:  ** Unavailable **",
                                 "! failure " + std::to_string(FAIL_CHANGED) + " \"d/b.txt\" reason " +
                                     std::to_string(c.reason),
                                 "d/c.txt:  needle"}));
        unlink(changing.c_str());
        rmdir(changing.c_str());
    }
}

// A file of the kernel's that has nothing to give yet (/proc/kmsg) fails its
// read at once instead of waiting: a pipe without data stands in for it, so
// that no test reads the kernel's log.
TEST(PosixLayer, AReadThatWouldWaitFailsAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    char buffer[16];
    unsigned got = 99;
    alarm(30);
    EXPECT_EQ(Platform->read((PlatFile)ends[0], buffer, sizeof buffer, &got), PLAT_FAILED);
    alarm(0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(Platform->last_error(), EAGAIN);
    close(ends[0]);
    close(ends[1]);
}

#else

// The helper process: with TRAWLEX_HOLD_OPEN set, this program only holds
// that file open for writing until the test that started it is done.
const bool HolderRan = [] {
    char path[MAX_PATH];
    char events[64];
    if (!GetEnvironmentVariableA("TRAWLEX_HOLD_OPEN", path, sizeof path)) return false;
    if (!GetEnvironmentVariableA("TRAWLEX_HOLD_EVENTS", events, sizeof events)) ExitProcess(2);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
    std::string base = events;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (base + "-ready").c_str());
    HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, (base + "-done").c_str());
    if (!ready || !done) ExitProcess(4);
    SetEvent(ready);
    WaitForSingleObject(done, 60000);
    CloseHandle(file);
    ExitProcess(0);
}();

TEST_F(InFixtureDir, FileHeldOpenForWritingByAnotherProgramIsUnavailable) {
    ASSERT_FALSE(HolderRan);
    tree.File("a.txt", "needle\n");
    tree.File("b.txt", "needle\n");
    tree.File("c.txt", "needle\n");
    std::string base = "trawlex-hold-" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(0, TRUE, FALSE, (base + "-ready").c_str());
    HANDLE done = CreateEventA(0, TRUE, FALSE, (base + "-done").c_str());
    ASSERT_TRUE(ready && done);
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(0, self, sizeof self), 0u);
    SetEnvironmentVariableA("TRAWLEX_HOLD_OPEN", tree.Path("b.txt").c_str());
    SetEnvironmentVariableA("TRAWLEX_HOLD_EVENTS", base.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder = {};
    std::string command = std::string("\"") + self + "\" --gtest_filter=None";
    BOOL started = CreateProcessA(self, &command[0], 0, 0, FALSE, 0, 0, 0, &startup, &holder);
    SetEnvironmentVariableA("TRAWLEX_HOLD_OPEN", 0);
    SetEnvironmentVariableA("TRAWLEX_HOLD_EVENTS", 0);
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the holder did not start";

    SearchResult run = Search("*.txt", "needle", 0);
    SetEvent(done);
    WaitForSingleObject(holder.hProcess, 30000);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
    CloseHandle(ready);
    CloseHandle(done);

    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"a.txt:  needle", "b.txt:  ** Unavailable **",
                                                   "c.txt:  needle"}));
    EXPECT_EQ(run.count, 2u);
    // Once the other program has let go, the file reads again.
    EXPECT_EQ(Search("b.txt", "needle", 0).lines, std::vector<std::string>{"b.txt:  needle"});
}

#endif

}  // namespace
