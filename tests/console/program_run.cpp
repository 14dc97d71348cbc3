/*
 * Runs the program under test in a child process and gathers what it wrote, how it ended and its
 * peak memory. RunProgram first makes the pipes or terminals the setup asks for, then forks, and
 * the child arranges its directory, user, environment and descriptors before execv. The parent
 * reads both streams until they close, sending interrupts and watching a deadline meanwhile, and
 * only then reaps the child. ExpectRun goes through RunProgram and compares the outcome with a
 * case.
 */
#include "console/program_run.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

const char* const kProgram = TRAWLEX_PROGRAM;

// Bytes the process has received from read calls so far, from the rchar line of its /proc io file;
// 0 when that file cannot be opened.
long long BytesRead(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/io", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char key[32];
    long long value = 0, rchar = 0;
    while (fscanf(f, "%31s %lld", key, &value) == 2) {
        if (std::string(key) == "rchar:") rchar = value;
    }
    fclose(f);
    return rchar;
}

// Monotonic, so a change of the system's date cannot move the deadline.
double Now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

Outcome RunProgram(const std::vector<std::string>& args, const RunSetup& setup) {
    Outcome result;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    int ptyMaster = -1, ptySlave = -1;
    int outMaster = -1, outSlave = -1;
    if (setup.stdoutTerminal || setup.sharedTerminal) {
        if (openpty(&outMaster, &outSlave, nullptr, nullptr, nullptr) != 0) return result;
        // Raw mode turns off output processing, which would otherwise hand the test "\r\n" for
        // each "\n" the program writes.
        struct termios raw;
        tcgetattr(outSlave, &raw);
        cfmakeraw(&raw);
        tcsetattr(outSlave, TCSANOW, &raw);
    } else if (!setup.stdoutPath && pipe(outPipe) != 0) {
        return result;
    }
    if (setup.stdoutReaderGone) {
        close(outPipe[0]);  // before the fork: no reader exists at any moment
        outPipe[0] = -1;
    }
    if (setup.sharedTerminal) {
        // Written by both streams, read as one.
    } else if (setup.stderrTerminal) {
        if (openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr) != 0) return result;
    } else if (pipe(errPipe) != 0) {
        return result;
    }

    int inPipe[2] = {-1, -1};
    pid_t feeder = -1;
    if (setup.stdinPipe) {
        if (pipe(inPipe) != 0) return result;
        // A process of its own writes it, so that no size of text can block the test.
        feeder = fork();
        if (feeder == 0) {
            close(inPipe[0]);
            signal(SIGPIPE, SIG_DFL);
            const char* at = setup.stdinText.data();
            size_t left = setup.stdinText.size();
            while (left > 0) {
                ssize_t n = write(inPipe[1], at, left);
                if (n <= 0) _exit(1);
                at += n;
                left -= (size_t)n;
            }
            _exit(0);
        }
        // The parent must drop its writing end before the next fork, or the program would never
        // see the end of its input.
        close(inPipe[1]);
    }

    pid_t pid = fork();
    if (pid == 0) {
        // The exit codes 120 to 123 mark a step of the set-up that failed. The directory changes
        // first, so relative paths opened below start from it. _exit leaves the test's buffered
        // output, copied by the fork, unflushed.
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(120);
        // Root reads everything: refusals are seen only by a plain user.
        if (setup.plainUser && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(122);
        for (const std::string& e : setup.env) {
            // "NAME" removes a variable and "NAME=value" sets it. The first "=" splits, so "A=b=c"
            // sets A to "b=c".
            size_t eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
            }
        }
        int out = setup.stdoutTerminal || setup.sharedTerminal ? outSlave
                  : setup.stdoutPath   ? open(setup.stdoutPath, O_WRONLY)
                                       : outPipe[1];
        // Standard input with data in it would be searched in place of the
        // current directory: none unless the test gives some.
        int in = setup.stdinPipe   ? inPipe[0]
                 : setup.stdinPath ? open(setup.stdinPath, O_RDONLY)
                                   : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(setup.sharedTerminal ? outSlave : setup.stderrTerminal ? ptySlave : errPipe[1], 2);
        // This must follow the dup2 calls, since the pipe and terminal ends they copy lie at 3 and
        // above.
        if (setup.descriptorLimit > 0) {
            // Only the program's own descriptors count against its limit.
            close_range(3, ~0u, 0);
            struct rlimit limit = {(rlim_t)setup.descriptorLimit, (rlim_t)setup.descriptorLimit};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(123);
        }
        // An ignored signal stays ignored across execv, so both are set here rather than inherited
        // from whatever started the tests.
        signal(SIGPIPE, setup.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        signal(SIGINT, SIG_DFL);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kProgram));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram, argv.data());
        _exit(121);
    }
    // As long as the parent held a writing end, reading would never reach the end of the stream.
    if (inPipe[0] >= 0) close(inPipe[0]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    if (ptySlave >= 0) close(ptySlave);
    if (outSlave >= 0) close(outSlave);
    // A stream with nothing to read stays at -1, such as standard output sent to a path, or
    // standard error on a shared terminal, whose text all lands in result.out.
    int outFd = setup.stdoutTerminal || setup.sharedTerminal ? outMaster : outPipe[0];
    int errFd = setup.stderrTerminal ? ptyMaster : errPipe[0];

    int sent = 0;
    double lastSent = 0, deadline = Now() + 120;
    char chunk[65536];
    while (outFd >= 0 || errFd >= 0) {
        struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        // poll skips negative descriptors. The 10 ms limit lets the interrupts and the deadline be
        // looked at even while the program is silent.
        int ready = poll(fds, 2, 10);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, (size_t)n);
            } else {
                // A pipe ends with 0, a terminal with an error once its last user has closed it;
                // both count as the end.
                close(fds[i].fd);
                (i == 0 ? outFd : errFd) = -1;
            }
        }
        // Pending signals of one kind merge into one, so repeated interrupts are kept more than 50
        // ms apart.
        if (sent < setup.interrupts && BytesRead(pid) >= setup.interruptAfterRead &&
            Now() - lastSent > 0.05) {
            kill(pid, SIGINT);
            sent++;
            lastSent = Now();
        }
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program did not end";
            break;
        }
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    int status = 0;
    struct rusage usage;
    // wait4 gives the usage of this child alone. Waiting before the streams were drained could
    // hang on a program blocked by a full pipe.
    wait4(pid, &status, 0, &usage);
    if (feeder > 0) {
        kill(feeder, SIGKILL);   // a text the program did not read to its end
        waitpid(feeder, nullptr, 0);
    }
    // Just one of the two is set; the other keeps its initial value.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKiB = usage.ru_maxrss;
    return result;
}


std::string ArgsTrace(const std::vector<std::string>& args) {
    std::string trace;
    // Brackets make empty arguments and spaces visible, and long arguments are cut to 40
    // characters.
    for (const std::string& a : args) trace += "[" + a.substr(0, 40) + "] ";
    return trace;
}

// Reports every mismatch under the arguments' trace and returns the outcome for further checks,
// such as peak memory.
Outcome ExpectRun(const RunCase& c, const RunSetup& setup) {
    SCOPED_TRACE(ArgsTrace(c.args));
    Outcome r = RunProgram(c.args, setup);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
    return r;
}
