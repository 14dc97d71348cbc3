// End-to-end tests of the console program: each runs the built `trawlex` over
// a fixture tree made in a temporary directory and checks standard output,
// standard error and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "common/edition.h"
#include "console/program_run.h"
#include "console/usage.h"
#include "support/temp_tree.h"

namespace {

const char* const kTooLong = "Command line too long: the expression may hold at most 1023 characters\n";

class ConsoleTest : public ::testing::Test {
protected:
    TempTree tree;

    // A file of zeros that takes no disk space and long to scan.
    void SparseFile(const std::string& rel, long long size) {
        int fd = open(tree.Path(rel).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    RunSetup Here() {
        RunSetup s;
        s.cwd = tree.Root();
        return s;
    }
};

class ConsoleTreeTest : public ConsoleTest {
protected:
    void SetUp() override {
        tree.File("a.txt", "hello world\nno\nsecond HELLO\n");
        tree.File("b.txt", "nothing here\n");
        tree.File(".hidden.txt", "hello hidden\n");
        tree.File("bytes.dat", "caf\xe9 \x1b[1mhello\x1b[0m\r\n");
        tree.Dir("sub");
        tree.File("sub/c.txt", "Hello again\n");
        tree.File("sub/d.log", "hello log\n");
        tree.Dir("sp");
        tree.File("sp/my file.txt", "hello spaced\n");
    }
};

TEST_F(ConsoleTreeTest, ResultLinesOfTheMainOptions) {
    const RunCase cases[] = {
        {{"hello", "a.txt"}, "a.txt:  hello world\n", "Completed  (1 file found)\n"},
        {{"-n", "hello", "a.txt"}, "a.txt:  [1]  hello world\n", "Completed  (1 file found)\n"},
        {{"-an", "hello", "a.txt"}, "a.txt:\n  [1]  hello world\n  [3]  second HELLO\n",
         "Completed  (1 file found)\n"},
        {{"-c", "HELLO", "a.txt"}, "a.txt:  second HELLO\n", "Completed  (1 file found)\n"},
        {{"-m", "hello", "*.txt"}, "a.txt:  hello world\nb.txt:  ** No match **\n",
         "Completed  (1 file found)\n"},
        {{"-s", "hello", "*.txt"},
         "a.txt:  hello world\nsp/my file.txt:  hello spaced\nsub/c.txt:  Hello again\n",
         "Completed  (3 files found)\n"},
        {{"hello", "sub"}, "sub/c.txt:  Hello again\nsub/d.log:  hello log\n",
         "Completed  (2 files found)\n"},
        {{"-f", "*.txt"}, "a.txt\nb.txt\n", "Completed  (2 files found)\n"},
        {{"-s", "-f", "*.log"}, "sub/d.log\n", "Completed  (1 file found)\n"},
        {{"", "sub"}, "sub/c.txt\nsub/d.log\n", "Completed  (2 files found)\n"},
        {{"-t", "again", "-f", "sub"}, "sub/c.txt:  Hello again\n", "Completed  (1 file found)\n"},
        {{"hello", "nothere.txt"}, "",
         "Not found \"nothere.txt\": No such file or directory\nCompleted  (0 files found)\n", 2},
        {{"hello", "nothere*.txt"}, "nothere*.txt:  ** Not found **\n", "Completed  (0 files found)\n", 1},
        // A hidden file named is searched; one a wildcard or the walk finds is not, without --hidden.
        {{"hello", ".hidden.txt"}, ".hidden.txt:  hello hidden\n", "Completed  (1 file found)\n"},
        {{"--hidden", "-f", "*.txt"}, ".hidden.txt\na.txt\nb.txt\n", "Completed  (3 files found)\n"},
        {{"-s", "--hidden", "hidden"}, ".hidden.txt:  hello hidden\n", "Completed  (1 file found)\n"},
        // One argument stays one token, spaces and all.
        {{"-rg", "hello world", "a.txt", "b.txt"}, "a.txt:  hello world\n",
         "Completed  (1 file found)\n"},
        {{"hello", "sp/my file.txt"}, "sp/my file.txt:  hello spaced\n", "Completed  (1 file found)\n"},
        // Result bytes go out as they are, only the CR of the line end is dropped.
        {{"hello", "bytes.dat"}, "bytes.dat:  caf\xe9 \x1b[1mhello\x1b[0m\n", "Completed  (1 file found)\n"},
    };
    for (const RunCase& c : cases) ExpectRun(c, Here());
}

// Files as editors and shells store them: UTF-16 of either order with its
// mark, UTF-8 with and without one, an invalid unit, Latin-1; searched with
// one thread and with several, and as raw bytes with --encoding=none.
TEST_F(ConsoleTest, FilesWithAByteOrderMarkAreSearchedAsTheirText) {
    if (!EDITION_DECODES_TEXT) GTEST_SKIP() << "built with an edition's widths that reads bytes only";
    const std::string cafe = "caf\xC3\xA9";
    tree.File("le.txt", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0n\0o\0\n\0", 18));
    tree.File("be.txt", std::string("\xFE\xFF" "\0n\0o\0\n\0c\0a\0f\0\xE9\0\n", 18));
    tree.File("mark8.txt", "\xEF\xBB\xBF" + cafe + "\n");
    tree.File("plain8.txt", "au " + cafe + "\n");
    tree.File("bad.txt", std::string("\xFF\xFE" "c\0\x00\xDC" "a\0f\0\n\0", 10));
    tree.File("latin1.txt", "caf\xE9\n");
    const std::string decoded = "be.txt:  [2]  " + cafe + "\nle.txt:  [1]  " + cafe +
                                "\nmark8.txt:  [1]  " + cafe + "\nplain8.txt:  [1]  au " + cafe + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-n", cafe, "*.txt"}, decoded},
        {{"-n", "-j", "4", cafe, "*.txt"}, decoded},
        {{"-n", "<" + cafe, "mark8.txt"}, "mark8.txt:  [1]  " + cafe + "\n"},
        {{"-n", "c???af", "bad.txt"}, "bad.txt:  [1]  c\xEF\xBF\xBD" "af\n"},
        {{"-n", "caf\xE9", "*.txt"}, "latin1.txt:  [1]  caf\xE9\n"},
        // Raw bytes: the UTF-8 mark is part of line 1, UTF-16 is bytes with NULs between.
        {{"-n", "--encoding=none", cafe, "*.txt"},
         "mark8.txt:  [1]  \xEF\xBB\xBF" + cafe + "\nplain8.txt:  [1]  au " + cafe + "\n"},
        {{"-n", "--encoding=none", "--text", "c", "le.txt"},
         std::string("le.txt:  [1]  \xFF\xFE" "c\x01" "a\x01" "f\x01\xE9\x01\r\x01\n", 27)},
        // Without --text its NUL bytes make it a binary file.
        {{"-n", "--encoding=none", "c", "le.txt"}, "le.txt:  binary file matches\n"},
        {{"-n", "--encoding=auto", "<" + cafe, "mark8.txt"}, "mark8.txt:  [1]  " + cafe + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArgsTrace(c.args));
        Outcome r = RunProgram(c.args, Here());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// A FIFO or a device named on the command line is no file to search: it is
// unavailable and the message says why; nothing waits for a writer or reads
// for ever, with one thread or with several.
TEST_F(ConsoleTest, SpecialFilesNamedDirectlyAreUnavailableAndSayWhy) {
    ASSERT_TRUE(tree.Fifo("pipe"));
    tree.File("a.txt", "needle\n");
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"needle", "pipe", "a.txt"}, "pipe:  ** Unavailable **\na.txt:  needle\n",
         "Cannot search \"pipe\": not a regular file\nCompleted  (1 file found)\n"},
        {{"needle", "/dev/zero"}, "/dev/zero:  ** Unavailable **\n",
         "Cannot search \"/dev/zero\": not a regular file\nCompleted  (0 files found)\n"},
        {{"-f", "pipe"}, "pipe:  ** Unavailable **\n",
         "Cannot search \"pipe\": not a regular file\nCompleted  (0 files found)\n"},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"-j1", "-j4"}) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), threads);
            SCOPED_TRACE(std::string(threads) + " " + c.args[1]);
            Outcome r = RunProgram(args, Here());
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.exitCode, 2);
        }
    }
}

// A file that fails its read is told with the system's reason and the
// search goes on: the program's own /proc/self/mem, whose first page is
// never mapped, fails with an input/output error.
TEST_F(ConsoleTest, AReadErrorIsToldAndTheSearchGoesOn) {
    if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
    tree.File("a.txt", "needle\n");
    for (const char* threads : {"-j1", "-j4"}) {
        SCOPED_TRACE(threads);
        Outcome r = RunProgram({threads, "needle", "/proc/self/mem", "a.txt"}, Here());
        EXPECT_EQ(r.out, "a.txt:  needle\n");
        EXPECT_EQ(r.err, "Read error \"/proc/self/mem\": Input/output error\nCompleted  (1 file found)\n");
        EXPECT_EQ(r.exitCode, 2);
    }
}

// What a disk may hold, searched by the program itself: a line of 1 MiB, a
// file of LFs only, CR-only lines, an empty file, NUL and high bytes, no final
// LF, and beside them a FIFO, a socket, a device node and a link back up. The
// run must end, list what it can read and never open the special files (the
// FIFO would wait for a writer for ever).
TEST_F(ConsoleTest, AHostileTreeIsSearchedToTheEndWithoutOpeningSpecialFiles) {
    tree.Dir("d");
    tree.Dir("d/sub");
    tree.File("d/big.txt",
              std::string(1 << 20, 'm') + "needle" + std::string(5000, 'm') + "\nneedle\n");
    tree.File("d/cr.txt", "one\rtwo needle\rthree\r");
    tree.File("d/empty.txt", "");
    tree.File("d/lf.txt", std::string(100000, '\n'));
    tree.File("d/nul.txt", std::string("a\0b needle\0c\n", 13));
    tree.File("d/high.txt", "\x80\xff needle \xe9\n");
    tree.File("d/nolf.txt", "first\nlast needle");
    tree.File("d/sub/z.txt", "needle\n");
    ASSERT_TRUE(tree.Fifo("d/fifo"));
    ASSERT_TRUE(tree.Fifo("d/sub/fifo.txt"));
    ASSERT_TRUE(tree.Link("d/sub/up", ".."));
    int sock = tree.Socket("d/sock");
    ASSERT_GE(sock, 0);
    if (mknod(tree.Path("d/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        printf("no device node: not running as root\n");

    // The 1 MiB line is cut at every chunk's end; the needle begins piece 33,
    // which is still the file's first line.
    const std::string matches = "d/big.txt:  [1]  needle" + std::string(122, 'm') + "....\n" +
                                "d/cr.txt:  [1]  one\rtwo needle\rthree\n"
                                "d/empty.txt:  ** No match **\n"
                                "d/high.txt:  [1]  \x80\xff needle \xe9\n"
                                "d/lf.txt:  ** No match **\n"
                                "d/nolf.txt:  [2]  last needle\n"
                                "d/nul.txt:  [1]  a\x01" "b needle\x01" "c\n"
                                "d/sub/z.txt:  [1]  needle\n";
    // --text: the file with NUL bytes shows its line too.
    Outcome r = RunProgram({"--text", "-snm", "needle", "d"}, Here());
    EXPECT_EQ(r.out, matches);
    EXPECT_EQ(r.err, "Completed  (6 files found)\n");
    EXPECT_EQ(r.exitCode, 0);

    r = RunProgram({"-s", "-f", "d"}, Here());
    EXPECT_EQ(r.out, "d/big.txt\nd/cr.txt\nd/empty.txt\nd/high.txt\nd/lf.txt\nd/nolf.txt\n"
                     "d/nul.txt\nd/sub/z.txt\n");
    EXPECT_EQ(r.err, "Completed  (8 files found)\n");
    EXPECT_EQ(r.exitCode, 0);
    close(sock);
}

TEST_F(ConsoleTreeTest, AbsolutePathsAreValuesNotSwitches) {
    Outcome r = RunProgram({"-n", "again", tree.Path("sub/c.txt")});
    EXPECT_EQ(r.out, tree.Path("sub/c.txt") + ":  [1]  Hello again\n");
    EXPECT_EQ(r.exitCode, 0);
}

// Every error ends with status 2; its message is the one it always was.
TEST_F(ConsoleTreeTest, CommandLineAndSearchErrorsEndWithStatus2AndTheirMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // Only lower-case q and l are the console's: -L would be grep's "files without a match".
        {{"-L", "hello"},
         "Invalid switch \"-L\"\n-l with -m lists the files with a match and, marked, those without\n"},
        // grep's letters that mean nothing here get a hint; others do not.
        {{"-sx", "hello"},
         "Invalid switch \"sx\"\nthere is no whole-line match; <text> matches a line that holds text alone\n"},
        {{"-i", "hello"},
         "Invalid switch \"-i\"\nmatching ignores case by default; -c makes it case sensitive\n"},
        {{"-nv", "hello"},
         "Invalid switch \"nv\"\nthere is no inverted match; -m also lists the files without one\n"},
        {{"-sy", "hello"}, "Invalid switch \"sy\"\n"},
        // A long option names itself, with a hint where grep has it.
        {{"--frobnicate"}, "Invalid switch \"--frobnicate\"\n"},
        {{"--include=*.c", "hello"},
         "Invalid switch \"--include=*.c\"\na file value's last part may hold wildcards: trawlex -s word 'src/*.c'\n"},
        {{"--color=red", "hello"}, "Invalid value for --color (use auto, always or never): \"red\"\n"},
        {{"--encoding=utf-32", "hello"}, "Invalid value for --encoding (use auto or none): \"utf-32\"\n"},
        {{"hello", "-t", "again", "a.txt"}, "More than one expression specified\n"},
        {{std::string(1024, 'e'), "a.txt"}, kTooLong},
        // A search error: its message, then the status line.
        {{"[", "a.txt"}, "Invalid class\nCompleted  (0 files found)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0].substr(0, 20));
        Outcome r = RunProgram(c.args, Here());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, 2);
    }
}

TEST_F(ConsoleTest, EachArgumentStaysOneTokenWithItsQuotesAndCarets) {
    tree.File("q.txt", "say \"hi\" now\n\"quoted\"\n;semi\nx^y\nx  b\n");
    tree.File("name\"with-quote", "hello\n");
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"-n", "say \"hi\"", "q.txt"}, "q.txt:  [1]  say \"hi\" now\n"},
        {{"-n", "\"quoted\"", "q.txt"}, "q.txt:  [2]  \"quoted\"\n"},
        {{"-n", "\"hi", "q.txt"}, "q.txt:  [1]  say \"hi\" now\n"},
        // A quote the argument escapes itself, and an escaped caret before one.
        {{"-n", "say ^\"hi^\" now", "q.txt"}, "q.txt:  [1]  say \"hi\" now\n"},
        {{"-n", "x^^y", "q.txt"}, "q.txt:  [4]  x^y\n"},
        {{"-n", ";semi", "q.txt"}, "q.txt:  [3]  ;semi\n"},
        {{"-n", "x^ ^ b", "q.txt"}, "q.txt:  [5]  x  b\n"},
        // A file name with a quote in it is named as it is.
        {{"hello", "name\"with-quote"}, "name\"with-quote:  hello\n"},
        {{"-f", "name\"with*"}, "name\"with-quote\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Outcome r = RunProgram(c.args, Here());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST_F(ConsoleTest, AnUnpairedCaretEndingTheExpressionIsRefusedUnlessItEndsTheLine) {
    tree.File("a.txt", "x a.txt\n");
    tree.File("b^", "x\n");
    const char* refused =
        "An argument that ends in an unpaired ^ must be the last one and hold no blank: "
        "its ^ would take the character after it\n";
    const RunCase cases[] = {
        // Joined, "x^ -n" would take the blank and the switch into the expression.
        {{"x^", "-n", "a.txt"}, "", refused, 2},
        {{"a b^"}, "", refused, 2},
        // At the end of the line the caret stays the expression's last character.
        {{"x^", "a.txt"}, "", "Expression incomplete\nCompleted  (0 files found)\n", 2},
        {{"-f", "a.txt", "-t", "x^"}, "", "Expression incomplete\nCompleted  (0 files found)\n", 2},
        // A file value is no part of the command line: its caret is a character.
        {{"x", "b^", "a.txt"}, "b^:  x\na.txt:  x a.txt\n", "Completed  (2 files found)\n", 0},
    };
    for (const RunCase& c : cases) ExpectRun(c, Here());
}

TEST_F(ConsoleTreeTest, TextsOfExactlyFullBuffersAreSearched) {
    Outcome r = RunProgram({std::string(1023, 'e'), "a.txt"}, Here());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Completed  (0 files found)\n");
}

TEST_F(ConsoleTest, ManyBufferfulsOfOutputArriveWholeAndInOrder) {
    std::string text, expected = "lines.txt:\n";
    for (int i = 1; i <= 20000; i++) {
        std::string line = "match number " + std::to_string(i);
        text += line + "\n";
        expected += "  [" + std::to_string(i) + "]  " + line + "\n";
    }
    tree.File("lines.txt", text);
    Outcome r = RunProgram({"-an", "match", "lines.txt"}, Here());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs";
}

TEST_F(ConsoleTreeTest, FailedWritesEndWithStatus2UnlessSigpipeEndsItQuietly) {
    RunSetup quiet = Here();
    quiet.stdoutReaderGone = true;
    Outcome piped = RunProgram({"hello", "a.txt"}, quiet);
    EXPECT_EQ(piped.signal, SIGPIPE);
    EXPECT_EQ(piped.err, "");

    RunSetup ignored = quiet;
    ignored.ignoreSigpipe = true;
    Outcome broken = RunProgram({"hello", "a.txt"}, ignored);
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(broken.err, "Write error on standard output: Broken pipe\nCompleted  (1 file found)\n");

    RunSetup full = Here();
    full.stdoutPath = "/dev/full";
    Outcome diskFull = RunProgram({"-s", "hello", "*.txt"}, full);
    EXPECT_EQ(diskFull.exitCode, 2);
    EXPECT_EQ(diskFull.err,
              "Write error on standard output: No space left on device\nCompleted  (3 files found)\n");
}

// Stopped by Ctrl-C, the program ends by SIGINT itself, as a shell loop
// around it needs to stop too.
TEST_F(ConsoleTest, CtrlCStopsWithinOneReadOfABigFileWithTerminatedLast) {
    tree.File("a.txt", "hello\n");
    tree.File("later.txt", "hello\n");
    SparseFile("z.bin", 64LL << 30);
    RunSetup s = Here();
    s.interrupts = 1;
    s.interruptAfterRead = 64 << 20;
    // With -r or without, the stop comes inside the big file: 64 GiB would
    // take minutes to read.
    for (const char* fast : {"-r", "-n"}) {
        SCOPED_TRACE(fast);
        auto start = std::chrono::steady_clock::now();
        Outcome r = RunProgram({fast, "hello", "a.txt", "z.bin", "later.txt"}, s);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_EQ(r.out, std::string(fast) == "-n" ? "a.txt:  [1]  hello\n** Terminated **\n"
                                                   : "a.txt:  hello\n** Terminated **\n");
        EXPECT_EQ(r.err, "** Terminated **  (1 file found)\n");
    }
}

// Standard input that never brings data nor ends still stops at the first Ctrl-C.
TEST_F(ConsoleTest, CtrlCWhileStandardInputWaitsEndsTheSearch) {
    // Under the size the console views: the bytes read tell when it is done.
    tree.File("a.txt", "hello\n" + std::string(512 << 10, 'x') + "\n");
    ASSERT_TRUE(tree.Fifo("in"));
    int writer = open(tree.Path("in").c_str(), O_RDWR);   // a writer that writes nothing
    ASSERT_GE(writer, 0);
    RunSetup s = Here();
    std::string in = tree.Path("in");
    s.stdinPath = in.c_str();
    s.interrupts = 1;
    s.interruptAfterRead = 512 << 10;
    // -a reads a.txt whole before the wait begins.
    Outcome r = RunProgram({"-a", "hello", "a.txt", "-"}, s);
    close(writer);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_EQ(r.out, "a.txt:\n  hello\n** Terminated **\n");
    EXPECT_EQ(r.err, "** Terminated **  (1 file found)\n");
}

// A shell loop over the program ends at the first Ctrl-C, as it does over grep.
TEST_F(ConsoleTest, OneCtrlCStopsAShellLoop) {
    SparseFile("z.bin", 64LL << 30);
    const std::string loop = "for i in 1 2 3; do '" + std::string(TRAWLEX_PROGRAM) +
                             "' hello z.bin; echo \"turn $i\"; done; echo after";
    // The shell waits for the program in the foreground; SIGINT goes to both.
    int pipeOut[2];
    ASSERT_EQ(pipe(pipeOut), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(pipeOut[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        if (chdir(tree.Root().c_str()) != 0) _exit(120);
        signal(SIGINT, SIG_DFL);
        execl("/bin/bash", "bash", "-c", loop.c_str(), (char*)nullptr);
        _exit(121);
    }
    close(pipeOut[1]);
    setpgid(pid, pid);
    usleep(300 * 1000);
    kill(-pid, SIGINT);   // the whole group, as a terminal sends it
    std::string out;
    char chunk[256];
    ssize_t n;
    while ((n = read(pipeOut[0], chunk, sizeof chunk)) > 0) out.append(chunk, (size_t)n);
    close(pipeOut[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(out, "** Terminated **\n");   // and no "turn" of the loop
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// The progress line is drawn where the results go, on the one terminal that
// shows both, and nowhere else; it is never left on screen.
TEST_F(ConsoleTest, ProgressIsOnlyOnTheTerminalOfTheResultsAndNeverLeftThere) {
    tree.File("x\x1b[31m.txt", "hello\n");
    RunSetup shared = Here();
    shared.sharedTerminal = true;
    shared.env = {"TERM=xterm", "NO_COLOR=1"};
    Outcome r = RunProgram({"hello", "*.txt"}, shared);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Searching: x?[31m.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\x1b[31m"), std::string::npos);
    // Erased before the result line, which the terminal shows safe.
    EXPECT_NE(r.out.find("\r\x1b[Kx?[31m.txt:  hello\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 26), "Completed  (1 file found)\n");

    struct Case {
        const char* what;
        RunSetup setup;
    } apart[] = {
        {"stderr alone a terminal", Here()},
        {"TERM=dumb", shared},
        {"TERM unset", shared},
    };
    apart[0].setup.stderrTerminal = true;
    apart[0].setup.env = {"TERM=xterm", "NO_COLOR=1"};
    apart[1].setup.env = {"TERM=dumb", "NO_COLOR=1"};
    apart[2].setup.env = {"TERM", "NO_COLOR=1"};
    for (const Case& c : apart) {
        SCOPED_TRACE(c.what);
        Outcome quiet = RunProgram({"hello", "*.txt"}, c.setup);
        EXPECT_EQ(quiet.exitCode, 0);
        std::string both = quiet.out + quiet.err;
        EXPECT_EQ(both.find("Searching:"), std::string::npos) << both;
        // A pipe gets the name's own bytes; a terminal, none that act on it.
        const std::string& shown = c.setup.sharedTerminal ? quiet.out : quiet.err;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    }
}

TEST(ConsoleInfo, HelpAndVersion) {
    Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: trawlex", 0), 0u);
    for (const char* piece : {"-a ", "-c ", "-m ", "-n ", "-s ", "-r ", "-f ", "-t ", "Pattern language",
                              "Examples:"}) {
        EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunProgram({"-h"}).out, help.out);

    Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, CONSOLE_VERSION_TEXT "\n");

    RunSetup full;
    full.stdoutPath = "/dev/full";
    Outcome unwritten = RunProgram({"--help"}, full);
    EXPECT_EQ(unwritten.exitCode, 2);
    EXPECT_EQ(unwritten.err, "Write error on standard output: No space left on device\n");
}

}  // namespace
