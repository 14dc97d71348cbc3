// The console program as a grep user reaches for it: standard input from a
// pipe, from "-" and beside files; as many file arguments as the system
// passes, each one value whatever it holds; "--"; the notes and hints for
// letters that mean something else here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/edition.h"
#include "console/program_run.h"
#include "support/temp_tree.h"

namespace {

class EverydayUse : public ::testing::Test {
protected:
    TempTree tree;

    void SetUp() override {
        tree.File("a.txt", "hello world\nno\n");
        tree.File("sub/c.txt", "hello below\n");
    }
    RunSetup Here() {
        RunSetup s;
        s.cwd = tree.Root();
        return s;
    }
    RunSetup Piped(const std::string& text) {
        RunSetup s = Here();
        s.stdinPipe = true;
        s.stdinText = text;
        return s;
    }
};

TEST_F(EverydayUse, StandardInputIsSearchedFromAPipeAndWhereverDashStands) {
    const std::string piped = "first\nhello pipe\nHELLO again\n";
    const RunCase cases[] = {
        {{"hello"}, "(standard input):  hello pipe\n", "Completed  (1 file found)\n", 0},
        {{"-an", "hello"}, "(standard input):\n  [2]  hello pipe\n  [3]  HELLO again\n",
         "Completed  (1 file found)\n", 0},
        {{"-c", "HELLO"}, "(standard input):  HELLO again\n", "Completed  (1 file found)\n", 0},
        {{"-j4", "-n", "again"}, "(standard input):  [3]  HELLO again\n", "Completed  (1 file found)\n", 0},
        {{"-l", "hello"}, "(standard input)\n", "Completed  (1 file found)\n", 0},
        {{"-q", "hello"}, "", "", 0},
        {{"-m", "zzz"}, "(standard input):  ** No match **\n", "Completed  (0 files found)\n", 1},
        {{"hello", "a.txt", "-"}, "a.txt:  hello world\n(standard input):  hello pipe\n",
         "Completed  (2 files found)\n", 0},
        {{"hello", "-", "a.txt"}, "(standard input):  hello pipe\na.txt:  hello world\n",
         "Completed  (2 files found)\n", 0},
        {{"-s", "hello", "sub", "-"}, "sub/c.txt:  hello below\n(standard input):  hello pipe\n",
         "Completed  (2 files found)\n", 0},
        // With a file named, the pipe is not read unless "-" names it.
        {{"hello", "a.txt"}, "a.txt:  hello world\n", "Completed  (1 file found)\n", 0},
        // Without an expression the directory is listed as ever.
        {{"-f"}, "a.txt\n", "Completed  (1 file found)\n", 0},
    };
    for (const RunCase& c : cases) ExpectRun(c, Piped(piped));
}

TEST_F(EverydayUse, RedirectedFileIsStandardInputAndADeviceLeavesTheCurrentDirectory) {
    RunSetup redirected = Here();
    const std::string path = tree.Path("a.txt");
    redirected.stdinPath = path.c_str();
    Outcome r = RunProgram({"hello"}, redirected);
    EXPECT_EQ(r.out, "(standard input):  hello world\n");

    // /dev/null, as a job starts the program with: the current directory.
    r = RunProgram({"-s", "hello"}, Here());
    EXPECT_EQ(r.out, "a.txt:  hello world\nsub/c.txt:  hello below\n");
}

// A pipe cannot be read twice: a match attempt that crosses line ends and
// fails goes back to what the stream still holds, and gets the file's result.
TEST_F(EverydayUse, LineCrossingAttemptsInAPipeGetTheFilesResults) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + " abc\n";
    text += "the end xyz\n" + std::string(40000, 'w') + " abc\nxyz\n";
    tree.File("t.txt", text);
    for (const char* expr : {"abc>xyz", "c>line 1999", "abc>the end"}) {
        SCOPED_TRACE(expr);
        Outcome fromFile = RunProgram({"-an", expr, "t.txt"}, Here());
        Outcome fromPipe = RunProgram({"-an", expr}, Piped(text));
        ASSERT_EQ(fromFile.exitCode, 0);
        std::string expected = fromFile.out;
        expected.replace(0, 5, "(standard input)");
        EXPECT_EQ(fromPipe.out, expected);
        EXPECT_EQ(fromPipe.err, fromFile.err);
    }
}

TEST_F(EverydayUse, AnyNumberOfFileArgumentsEachOneValueWhateverItHolds) {
    std::vector<std::string> args = {"-l", "hello"};
    std::string expected;
    for (int i = 0; i < 5000; i++) {
        std::string name = "many/f" + std::to_string(i);
        tree.File(name, i % 7 == 0 ? "hello\n" : "no\n");
        args.push_back(name);
        if (i % 7 == 0) expected += name + "\n";
    }
    for (const char* threads : {"-j1", "-j8"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> run = args;
        run.insert(run.begin(), threads);
        Outcome r = RunProgram(run, Here());
        EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 200);
        EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes";
    }

    // Blanks, semicolons, quotes, carets and a leading separator split nothing.
    std::vector<std::string> names = {"x y.txt", "a;b.txt", ";lead", "q\"uote", "c^a^", "\"both\"", "t\tab"};
    std::vector<std::string> odd = {"-l", "hello"};
    std::string listed;
    for (const std::string& name : names) {
        tree.File(name, "hello\n");
        odd.push_back(name);
        listed += name + "\n";
    }
    Outcome r = RunProgram(odd, Here());
    EXPECT_EQ(r.out, listed);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // One longer than the walk's texts hold is refused, and says why.
    const unsigned limit = WALK_PATH_SIZE - 3;
    r = RunProgram({"hello", std::string(limit + 1, 'p')}, Here());
    EXPECT_EQ(r.err.rfind("File name too long (at most " + std::to_string(limit) + " characters): \"ppp", 0), 0u)
        << r.err.substr(0, 80);
    EXPECT_EQ(r.exitCode, 2);
    if (limit < 4000) return;   // the 16-bit edition's widths hold no such path

    // A path as long as the system takes, which -l printed whole, is taken back.
    std::string deep;
    while (deep.size() < 3900) deep += std::string(200, 'd') + "/";
    deep += "leaf.txt";
    tree.File(deep, "hello\n");
    r = RunProgram({"-l", "hello", deep}, Here());
    EXPECT_EQ(r.out, deep + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 200);
}

TEST_F(EverydayUse, DoubleDashEndsTheSwitchesAndLettersOfGrepGetTheirMeaningSaid) {
    tree.File("-dash.txt", "a -x b\n");
    const RunCase cases[] = {
        {{"--", "-x", "-dash.txt"}, "-dash.txt:  a -x b\n", "Completed  (1 file found)\n", 0},
        {{"-n", "--", "-x", "-dash.txt"}, "-dash.txt:  [1]  a -x b\n", "Completed  (1 file found)\n", 0},
        {{"-l", "--", "--help", "-dash.txt"}, "", "Completed  (0 files found)\n", 1},
        // -r is fast response: a directory searched without -s gets a note.
        {{"-r", "hello", "."}, "./a.txt:  hello world\n",
         "-r is fast response; -s searches subdirectories\nCompleted  (1 file found)\n", 0},
        {{"-r", "hello", "a.txt"}, "a.txt:  hello world\n", "Completed  (1 file found)\n", 0},
        {{"-rs", "hello", "sub"}, "sub/c.txt:  hello below\n", "Completed  (1 file found)\n", 0},
    };
    for (const RunCase& c : cases) ExpectRun(c, Here());
}

}  // namespace

namespace {

// grep's lines for editors and pipes: whole paths, whole lines as they are.
TEST_F(EverydayUse, PlainLinesAreGrepsWithWholePathsAndWholeLines) {
    // 79 characters: a result line shortens it, and every edition's walk holds it.
    const std::string deep = std::string(36, 'd') + "/" + std::string(36, 'e') + "/f.txt";
    const std::string wide = std::string(300, 'w') + " hello " + std::string(100, 'v');
    tree.File(deep, "first\nsay hello\n");
    tree.File("w.txt", wide + "\nno\nhello\r\n");
    tree.File("z.bin", std::string("a\0b hello\0c\n", 12));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--plain", "hello", "a.txt", "w.txt"}, "a.txt:hello world\nw.txt:" + wide + "\nw.txt:hello\r\n"},
        {{"--plain", "-n", "hello", deep}, deep + ":2:say hello\n"},
        {{"--plain", "-n", "--column", "hello", "w.txt"},
         "w.txt:1:302:" + wide + "\nw.txt:3:1:hello\r\n"},
        {{"--plain", "--null", "-n", "hello", "a.txt"}, std::string("a.txt\0" "1:hello world\n", 20)},
        {{"--plain", "--text", "hello", "z.bin"}, std::string("z.bin:a\0b hello\0c\n", 18)},
        {{"--plain", "-l", "hello", "a.txt", deep}, "a.txt\n" + deep + "\n"},
        {{"--plain", "-f", deep}, deep + "\n"},
        // Notices go to standard error: standard output holds grep's lines only.
        {{"--plain", "hello", "none*.txt", "a.txt"}, "a.txt:hello world\n"},
        {{"--plain", "--color=always", "-n", "world", "a.txt"},
         "\x1b[35m\x1b[Ka.txt\x1b[m\x1b[K\x1b[36m\x1b[K:\x1b[m\x1b[K\x1b[32m\x1b[K1\x1b[m\x1b[K"
         "\x1b[36m\x1b[K:\x1b[m\x1b[Khello \x1b[01;31m\x1b[Kworld\x1b[m\x1b[K\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        Outcome r = RunProgram(c.args, Here());
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.exitCode, 2) << r.err;
    }
    Outcome notFound = RunProgram({"--plain", "hello", "none*.txt"}, Here());
    EXPECT_EQ(notFound.err, "none*.txt:  ** Not found **\nCompleted  (0 files found)\n");
}

// A line longer than the scan carries from one chunk to the next is cut
// there; its pieces say so with "...." where they go on.
TEST_F(EverydayUse, PlainLinesCutByTheScanAreMarkedWhereTheyGoOn) {
    const std::string head(40000, 'x');
    tree.File("long.txt", head + "hello" + "yyy\nhello short\n");
    Outcome r = RunProgram({"--plain", "-n", "hello", "long.txt"}, Here());
    // The first piece holds 32768 bytes of x; the match is in the second.
    EXPECT_EQ(r.out, "long.txt:1:...." + std::string(40000 - 32768, 'x') + "helloyyy\nlong.txt:2:hello short\n");
}

// The plain lines name the same matches as the default lines, and threads
// change nothing in either.
TEST_F(EverydayUse, PlainAndDefaultOutputNameTheSameMatchesOnAnyThreadCount) {
    for (int i = 0; i < 60; i++) {
        std::string text;
        for (int j = 0; j < 50; j++) text += (j % (i % 5 + 2) == 0 ? "match " : "other ") + std::to_string(j) + "\n";
        tree.File("t/" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt", text);
    }
    Outcome plain = RunProgram({"-j1", "--plain", "-s", "-n", "match", "t"}, Here());
    Outcome lines = RunProgram({"-j1", "-s", "-a", "-n", "match", "t"}, Here());
    ASSERT_EQ(plain.exitCode, 0);
    // path:n from both: the default lines give the path in the header.
    std::vector<std::string> fromPlain, fromDefault;
    std::string path;
    size_t at = 0;
    for (size_t end; (end = plain.out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = plain.out.substr(at, end - at);
        size_t second = line.find(':', line.find(':') + 1);
        fromPlain.push_back(line.substr(0, second));
    }
    at = 0;
    for (size_t end; (end = lines.out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = lines.out.substr(at, end - at);
        if (line.rfind("  [", 0) != 0) {
            path = line.substr(0, line.size() - 1);
            continue;
        }
        fromDefault.push_back(path + ":" + line.substr(3, line.find(']') - 3));
    }
    EXPECT_EQ(fromPlain, fromDefault);
    EXPECT_EQ(plain.err, lines.err);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--plain", "-s", "-n", "--column", "match", "t"}, {"-s", "-l", "match", "t"},
             {"-s", "-q", "match", "t"}, {"-s", "-l", "--null", "zzz", "t"}, {"-s", "-lm", "match 3", "t"}}) {
        SCOPED_TRACE(ArgsTrace(args));
        std::vector<std::string> one = args, many = args;
        one.insert(one.begin(), "-j1");
        many.insert(many.begin(), "-j8");
        EXPECT_EQ(RunProgram(many, Here()), RunProgram(one, Here()));
    }
}

}  // namespace

namespace {

// A file whose first chunk holds a NUL byte and that matches gives one
// notice, as a result line of its own, instead of its lines; --text shows them.
TEST_F(EverydayUse, BinaryFilesThatMatchGiveOneNoticeUnlessText) {
    tree.File("z.bin", std::string("a\0b hello\0c\nhello\n", 19));
    tree.File("late.bin", std::string(40000, 'x') + "\nhello\n" + std::string("\0", 1));
    tree.File("far.bin", std::string("\0", 1) + std::string(40000, 'x') + "\nhello\n");
    const RunCase cases[] = {
        {{"hello", "z.bin", "a.txt"}, "z.bin:  binary file matches\na.txt:  hello world\n",
         "Completed  (2 files found)\n", 0},
        {{"-an", "hello", "z.bin"}, "z.bin:  binary file matches\n", "Completed  (1 file found)\n", 0},
        {{"-l", "hello", "z.bin"}, "z.bin\n", "Completed  (1 file found)\n", 0},
        {{"--plain", "-n", "hello", "z.bin"}, "z.bin:binary file matches\n", "Completed  (1 file found)\n", 0},
        {{"-q", "hello", "z.bin"}, "", "", 0},
        {{"-m", "zzz", "z.bin"}, "z.bin:  ** No match **\n", "Completed  (0 files found)\n", 1},
        {{"--text", "-an", "hello", "z.bin"}, "z.bin:\n  [1]  a\x01" "b hello\x01" "c\n  [2]  hello\n",
         "Completed  (1 file found)\n", 0},
        // The first chunk tells, also for a match that comes after it.
        {{"-n", "hello", "far.bin"}, "far.bin:  binary file matches\n", "Completed  (1 file found)\n", 0},
        // A NUL past the first chunk is not looked for.
        {{"-n", "hello", "late.bin"}, "late.bin:  [2]  hello\n", "Completed  (1 file found)\n", 0},
    };
    for (const RunCase& c : cases) {
        Outcome r = ExpectRun(c, Here());
        SCOPED_TRACE(ArgsTrace(c.args));
        std::vector<std::string> threaded = c.args;
        threaded.insert(threaded.begin(), "-j4");
        EXPECT_EQ(RunProgram(threaded, Here()), r);
    }
}

}  // namespace

namespace {

std::string Red(const std::string& text) { return "\x1b[01;31m\x1b[K" + text + "\x1b[m\x1b[K"; }
const std::string kPath = "\x1b[35m\x1b[Km.txt\x1b[m\x1b[K\x1b[36m\x1b[K:\x1b[m\x1b[K";

// Colour marks every match in the text shown, as grep does, not the first alone.
TEST_F(EverydayUse, ColourMarksEveryMatchOfTheShownText) {
    tree.File("m.txt", "one hello and hello, HELLO\nhelloworld\n" + std::string(200, 'x') + " ab ab\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"hello", "m.txt"}, kPath + "  one " + Red("hello") + " and " + Red("hello") + ", " + Red("HELLO") + "\n"},
        {{"-c", "--plain", "hello", "m.txt"},
         kPath + "one " + Red("hello") + " and " + Red("hello") + ", HELLO\n" + kPath + Red("hello") + "world\n"},
        // Anchored at the line's start: one match a line at most.
        {{"--plain", "<hello", "m.txt"}, kPath + Red("hello") + "world\n"},
        // Only what the window shows is marked, up to its "....".
        {{"ab", "m.txt"}, kPath + "  ...." + std::string(122, 'x') + " " + Red("ab") + " " + Red("ab") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--color=always");
        EXPECT_EQ(RunProgram(args, Here()).out, c.out);
    }
}

}  // namespace

namespace {

// What a shared terminal showed, less the progress line's draws and erasures
// (their own bytes only), and whether the last draw was erased after it.
struct Screen {
    std::string text;
    bool drawn = false;
    bool leftOn = false;
};

Screen WithoutProgress(const std::string& out) {
    const std::string draw = "\rSearching: ", erase = "\r\x1b[K";
    Screen screen;
    size_t at = 0;
    while (at < out.size()) {
        if (out.compare(at, draw.size(), draw) == 0) {
            size_t end = out.find("\x1b[K", at + draw.size());
            if (end == std::string::npos) break;
            at = end + 3;
            screen.drawn = screen.leftOn = true;
        } else if (out.compare(at, erase.size(), erase) == 0) {
            at += erase.size();
            screen.leftOn = false;
        } else {
            // A result or message written over a line still drawn would be glued to it.
            if (screen.leftOn) screen.text += "<glued>";
            screen.text += out[at++];
        }
    }
    return screen;
}

// Whatever the threads and however the run ends, the progress line is erased
// before each line written and before the end, and shows nowhere in them.
TEST_F(EverydayUse, TheProgressLineIsNeverLeftOnTheScreen) {
    for (int i = 0; i < 300; i++) tree.File("p/" + std::to_string(i) + ".txt", i % 3 ? "no\n" : "hello\n");
    int fd = open(tree.Path("p/zz.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8LL << 30), 0);   // long to read: Ctrl-C comes inside it
    close(fd);
    RunSetup shared = Here();
    shared.sharedTerminal = true;
    shared.env = {"TERM=xterm", "NO_COLOR=1"};
    Outcome expected = RunProgram({"-j1", "-s", "hello", "p/*.txt"}, Here());
    for (const char* threads : {"-j1", "-j8"}) {
        SCOPED_TRACE(threads);
        Outcome r = RunProgram({threads, "-s", "hello", "p/*.txt"}, shared);
        Screen screen = WithoutProgress(r.out);
        EXPECT_TRUE(screen.drawn);
        EXPECT_FALSE(screen.leftOn);
        EXPECT_EQ(screen.text, expected.out + expected.err);

        RunSetup stopped = shared;
        stopped.interrupts = 1;
        stopped.interruptAfterRead = 64 << 20;
        r = RunProgram({threads, "-s", "hello", "p"}, stopped);
        EXPECT_EQ(r.signal, SIGINT);
        screen = WithoutProgress(r.out);
        EXPECT_FALSE(screen.leftOn);
        EXPECT_EQ(screen.text.find("<glued>"), std::string::npos) << screen.text;
        EXPECT_NE(screen.text.find("** Terminated **  ("), std::string::npos) << screen.text;
    }
}

}  // namespace
