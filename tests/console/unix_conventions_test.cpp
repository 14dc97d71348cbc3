// The console program as scripts and terminals expect a Unix search tool to
// behave: its exit status, -q, -l and --null, colour, control bytes kept
// from acting on a terminal, and paths as long and deep as the system's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/edition.h"
#include "console/program_run.h"
#include "support/temp_tree.h"

namespace {

class UnixConventions : public ::testing::Test {
protected:
    TempTree tree;

    void SetUp() override {
        tree.File("a.txt", "hello world\nno\nsecond HELLO\n");
        tree.File("b.txt", "nothing here\n");
        tree.File("sub/c.txt", "Hello again\n");
    }
    RunSetup Here(std::vector<std::string> env = {}) {
        RunSetup s;
        s.cwd = tree.Root();
        s.env = env;
        return s;
    }
    RunSetup Terminal(std::vector<std::string> env = {}) {
        RunSetup s = Here(env);
        s.stdoutTerminal = true;
        return s;
    }
};

// grep's default colours: path, separator, line number, match.
std::string P(const std::string& text) { return "\x1b[35m\x1b[K" + text + "\x1b[m\x1b[K"; }
const std::string C = "\x1b[36m\x1b[K:\x1b[m\x1b[K";
std::string N(const std::string& text) { return "\x1b[32m\x1b[K" + text + "\x1b[m\x1b[K"; }
std::string M(const std::string& text) { return "\x1b[01;31m\x1b[K" + text + "\x1b[m\x1b[K"; }

TEST_F(UnixConventions, ExitStatusTellsMatchNoMatchAndError) {
    // A link to itself: listing it fails once the search is under way.
    ASSERT_TRUE(tree.Link("loop", "loop"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"hello", "a.txt"}, 0},
        {{"zzz", "a.txt"}, 1},
        {{"-m", "zzz", "a.txt"}, 1},   // "** No match **" lines are no match
        // A name without wildcards that names nothing is an error, as grep has it;
        // wildcards that match nothing are no match.
        {{"hello", "none.txt"}, 2},
        {{"hello", "a.txt", "none.txt"}, 2},
        {{"hello", "*.none"}, 1},
        {{"-f", "*.txt"}, 0},
        {{"-f", "*.none"}, 1},
        {{"-q", "hello", "a.txt"}, 0},
        {{"-q", "zzz", "a.txt"}, 1},
        {{"hello", "a.txt", "loop/"}, 2},   // an error after a match
        {{"-x", "hello"}, 2},
        {{"[", "a.txt"}, 2},
        {{std::string(1024, 'e'), "a.txt"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        EXPECT_EQ(RunProgram(c.args, Here()).exitCode, c.exitCode);
    }
}

TEST_F(UnixConventions, QuietWritesNothingAndStopsAtTheFirstMatch) {
    ASSERT_TRUE(tree.Link("loop", "loop"));
    struct Case {
        std::vector<std::string> args;
        const char* err;
        int exitCode;
    } cases[] = {
        // Stopped at a.txt, the failing listing after it is never reached.
        {{"-q", "hello", "a.txt", "loop/"}, "", 0},
        {{"--quiet", "hello", "a.txt", "loop/"}, "", 0},
        {{"-sq", "again", "."}, "", 0},
        {{"-q", "-f", "*.txt", "loop/"}, "", 0},
        {{"-qm", "zzz", "*.txt"}, "", 1},
        // Errors still go to standard error, without the status line, and the
        // search goes on: a match makes it a success all the same.
        {{"-q", "hello", "loop/", "a.txt"},
         "File search failed for \"loop/" ALL_FILES_PATTERN "\": Too many levels of symbolic links\n", 0},
        {{"-q", "zzz", "loop/", "a.txt"},
         "File search failed for \"loop/" ALL_FILES_PATTERN "\": Too many levels of symbolic links\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        Outcome r = RunProgram(c.args, Here());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

TEST_F(UnixConventions, FilesWithMatchesAndNullGiveWholePathsOnlyWithNoticesOnStandardError) {
    // 79 characters: a result line shortens it, and every edition's walk holds it.
    const std::string deep = std::string(36, 'd') + "/" + std::string(36, 'e') + "/f.txt";
    tree.File(deep, "hello\n");
    const RunCase cases[] = {
        {{"-l", "hello", "*.txt"}, "a.txt\n", "Completed  (1 file found)\n", 0},
        {{"--files-with-matches", "hello", "*.txt"}, "a.txt\n", "Completed  (1 file found)\n", 0},
        {{"-la", "hello", "a.txt"}, "a.txt\n", "Completed  (1 file found)\n", 0},
        // In the walk's order: a directory's files, then its subdirectories.
        {{"-sl", "hello", "*.txt"}, "a.txt\n" + deep + "\nsub/c.txt\n", "Completed  (3 files found)\n", 0},
        {{"-lm", "hello", "*.txt"}, "a.txt\nb.txt:  ** No match **\n", "Completed  (1 file found)\n", 0},
        {{"-l", "hello", "a.txt", "none.txt"}, "a.txt\n",
         "Not found \"none.txt\": No such file or directory\nCompleted  (1 file found)\n", 2},
        // The path whole, where a result line fits it to 79 characters.
        {{"-l", "hello", deep}, deep + "\n", "Completed  (1 file found)\n", 0},
        {{"-l", "--null", "hello", "*.txt"}, std::string("a.txt\0", 6), "Completed  (1 file found)\n", 0},
        {{"-lm", "--null", "hello", "*.txt"}, std::string("a.txt\0b.txt:  ** No match **\0", 29),
         "Completed  (1 file found)\n", 0},
        // Listing with --null: paths only as well.
        {{"-f", "--null", "*.txt", "none.txt"}, std::string("a.txt\0b.txt\0", 12),
         "Not found \"none.txt\": No such file or directory\nCompleted  (2 files found)\n", 2},
        {{"-f", "--null", "*.txt", "none*.txt"}, std::string("a.txt\0b.txt\0", 12),
         "none*.txt:  ** Not found **\nCompleted  (2 files found)\n", 0},
        {{"-s", "--null", "-f", deep}, deep + std::string(1, '\0'), "Completed  (1 file found)\n", 0},
        // Without -l or a listing, --null changes nothing.
        {{"--null", "hello", "a.txt"}, "a.txt:  hello world\n", "Completed  (1 file found)\n", 0},
    };
    for (const RunCase& c : cases) ExpectRun(c, Here());
}

TEST_F(UnixConventions, ColourOnlyOnATerminalThatTakesItUnlessAlwaysAsked) {
    const std::string plain = "a.txt:  [1]  hello world\n";
    const std::string coloured = P("a.txt") + C + "  " + N("[1]") + "  " + M("hello") + " world\n";
    const std::vector<std::string> args = {"-n", "hello", "a.txt"};
    struct Case {
        const char* what;
        RunSetup setup;
        std::vector<std::string> extra;
        bool colour;
    } cases[] = {
        {"terminal", Terminal({"TERM=xterm", "NO_COLOR"}), {}, true},
        {"terminal, empty NO_COLOR", Terminal({"TERM=xterm", "NO_COLOR="}), {}, true},
        {"terminal, NO_COLOR", Terminal({"TERM=xterm", "NO_COLOR=1"}), {}, false},
        {"terminal, TERM=dumb", Terminal({"TERM=dumb", "NO_COLOR"}), {}, false},
        {"terminal, no TERM", Terminal({"TERM", "NO_COLOR"}), {}, false},
        {"terminal, never", Terminal({"TERM=xterm", "NO_COLOR"}), {"--color=never"}, false},
        {"terminal, always despite NO_COLOR", Terminal({"TERM=xterm", "NO_COLOR=1"}), {"--color=always"}, true},
        {"pipe", Here({"TERM=xterm", "NO_COLOR"}), {}, false},
        {"pipe, bare --color is auto", Here({"TERM=xterm", "NO_COLOR"}), {"--color"}, false},
        {"pipe, auto", Here({"TERM=xterm", "NO_COLOR"}), {"--colour=auto"}, false},
        {"pipe, always", Here({"TERM=dumb"}), {"--color=always"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> all = c.extra;
        all.insert(all.end(), args.begin(), args.end());
        Outcome r = RunProgram(all, c.setup);
        EXPECT_EQ(r.out, c.colour ? coloured : plain);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(UnixConventions, ColouredLinesOfEachKind) {
    tree.File("cross.txt", "one two\nthree\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-an", "hello", "a.txt"},
         P("a.txt") + C + "\n  " + N("[1]") + "  " + M("hello") + " world\n  " + N("[3]") + "  second " +
             M("HELLO") + "\n"},
        {{"-m", "hello", "b.txt"}, P("b.txt") + C + "  ** No match **\n"},
        {{"-l", "hello", "a.txt"}, P("a.txt") + "\n"},
        {{"-f", "b.txt"}, P("b.txt") + "\n"},
        // A match across a line end is marked from its start to the end of the shown line.
        {{"two^nthr", "cross.txt"}, P("cross.txt") + C + "  one " + M("two") + "\n"},
        {{"hello", "none*.txt"}, P("none*.txt") + C + "  ** Not found **\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        std::vector<std::string> all = {"--color=always"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunProgram(all, Here()).out, c.out);
    }
}

TEST_F(UnixConventions, ControlBytesAreQuestionMarksOnATerminalAndBytesAsTheyAreElsewhere) {
    // OSC 52 (a clipboard write), a screen clear, CSI as a C1 control, DEL,
    // beside a tab, UTF-8, Latin-1 and a no-break space, which stay.
    const std::string text = "hit \x1b]52;c;SGVsbG8=\x07 \x1b[2J\tTAB caf\xc3\xa9 \xe9 \xc2\x9b" "31m \x7f \xc2\xa0" "end";
    const std::string safe = "hit ?]52;c;SGVsbG8=? ?[2J\tTAB caf\xc3\xa9 \xe9 ?31m ? \xc2\xa0" "end";
    tree.File("esc.txt", text + "\r\n");
    tree.File("n\x1b[31m.txt", "hit\n");
    tree.File("c1.txt", "\xc2\x9bX\n");
    struct Case {
        std::vector<std::string> args;
        std::string terminal;
        std::string piped;
    } cases[] = {
        {{"hit", "esc.txt"}, "esc.txt:  " + safe + "\n", "esc.txt:  " + text + "\n"},
        {{"hit", "n*"}, "n?[31m.txt:  hit\n", "n\x1b[31m.txt:  hit\n"},
        {{"-f", "n*"}, "n?[31m.txt\n", "n\x1b[31m.txt\n"},
        // Colour marks stay whole; one inside a C1 pair comes after its '?'.
        {{"--color=always", "^x9bX", "c1.txt"}, P("c1.txt") + C + "  ?" + M("X") + "\n",
         P("c1.txt") + C + "  \xc2" + M("\x9bX") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        EXPECT_EQ(RunProgram(c.args, Terminal({"TERM=dumb"})).out, c.terminal);
        EXPECT_EQ(RunProgram(c.args, Here({"TERM=dumb"})).out, c.piped);
    }

    // Names in notices on a terminal standard error are kept from it as well.
    RunSetup errTerminal = Here();
    errTerminal.stderrTerminal = true;
    Outcome r = RunProgram({"-l", "hit", "x\x1b" "c\x07.none"}, errTerminal);
    EXPECT_NE(r.err.find("Not found \"x?c?.none\": No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b', r.err.find("x?")), std::string::npos) << r.err;
}

#if !defined(TRAWLEX_PROFILE_16)

// The console edition's paths are the system's: PATH_MAX, 4096 bytes with
// the terminator, and any depth that such a path can nest.
class LongPaths : public UnixConventions {};

TEST_F(LongPaths, APathBeyond260CharactersIsSearched) {
    std::string dir = "deep";
    for (int i = 0; i < 40; i++) dir += "/level" + std::to_string(10 + i) + "_abcdefghi";
    const std::string leaf = dir + "/leaf.txt";
    ASSERT_GT(leaf.size(), 700u);
    tree.File(leaf, "needle\n");
    Outcome r = RunProgram({"-sl", "needle", "deep"}, Here());
    EXPECT_EQ(r.out, leaf + "\n");
    EXPECT_EQ(r.err, "Completed  (1 file found)\n");
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(LongPaths, BeyondTheSystemLimitEntriesAreUnavailableAndEverythingAboveIsSearched) {
    // 200-character directories down to 4400 characters, a file in each.
    std::string dir = "t";
    std::vector<std::string> fits;
    std::string beyond;
    while (dir.size() < 4400) {
        std::string file = dir + "/x.txt";
        tree.File(file, "needle\n");
        if (file.size() <= MAX_PATH - 1) fits.push_back(file);
        dir += "/" + std::string(200, 'n');
    }
    Outcome r = RunProgram({"-sl", "needle", "t"}, Here());
    std::string expected;
    for (const std::string& f : fits) expected += f + "\n";
    EXPECT_EQ(r.out, expected);
    // Files in "t" and 20 levels of 201 characters below it; the 21st
    // level's path (4222 characters) does not fit, and is named whole on
    // standard error.
    EXPECT_EQ(fits.size(), 21u);
    std::string unfit = "t";
    for (int i = 0; i < 21; i++) unfit += "/" + std::string(200, 'n');
    EXPECT_EQ(r.err, unfit + ":  ** Unavailable **\nCompleted  (21 files found)\n");
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(LongPaths, ThousandsOfLevelsDoNotExhaustTheStack) {
    std::string dir = "d";
    std::string middle;
    for (int level = 1; level < 2100; level++) {
        dir += "/d";
        if (level == 1000) middle = dir + "/x.txt";
    }
    tree.File(middle, "needle\n");
    tree.File(dir + "/x.txt", "needle\n");
    Outcome r = RunProgram({"-sl", "needle", "d"}, Here());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, middle + "\n");
    // The deepest levels' paths do not fit: one of them is named unavailable.
    EXPECT_NE(r.err.find(":  ** Unavailable **\n"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("Completed  (1 file found)\n"), std::string::npos);
}

#endif

}  // namespace
