// Runs the built `trawlex` as the console tests need it: standard input from
// /dev/null or a path, standard output into a pipe, a file or a
// pseudo-terminal, standard error into a pipe or a pseudo-terminal (or both
// into one), an environment of its own, Ctrl-C sent once it has read so much;
// what it wrote to either stream, how it ended, and its peak memory.
#ifndef TRAWLEX_TESTS_CONSOLE_PROGRAM_RUN_H
#define TRAWLEX_TESTS_CONSOLE_PROGRAM_RUN_H

#include <string>
#include <vector>

struct RunSetup {
    std::string cwd;
    bool ignoreSigpipe = false;
    bool stdoutReaderGone = false;     // stdout is a pipe nobody reads
    const char* stdoutPath = nullptr;  // stdout opened from this path instead
    const char* stdinPath = nullptr;   // stdin opened from this path (a file, a FIFO); else /dev/null
    bool stdinPipe = false;            // stdin is a pipe that brings stdinText, then ends
    std::string stdinText;
    bool stderrTerminal = false;       // stderr is a pseudo-terminal
    bool stdoutTerminal = false;       // stdout is a pseudo-terminal that passes bytes as they are
    bool sharedTerminal = false;       // stdout and stderr are one such terminal, read into `out`
    std::vector<std::string> env;      // NAME=VALUE to set, or NAME to unset
    bool plainUser = false;            // run as user and group 65534 when the test runs as root
    long descriptorLimit = 0;          // RLIMIT_NOFILE for the program; 0: as it is
    int interrupts = 0;                // SIGINTs sent once the program has read...
    long long interruptAfterRead = 0;  // ...this many bytes
};

struct Outcome {
    std::string out;
    std::string err;
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    long peakKiB = 0;   // the program's peak resident size
    // What it wrote and how it ended; its memory aside.
    bool operator==(const Outcome& o) const {
        return out == o.out && err == o.err && exitCode == o.exitCode && signal == o.signal;
    }
};

Outcome RunProgram(const std::vector<std::string>& args, const RunSetup& setup = RunSetup());

// The arguments for a failure's trace, each cut to 40 characters.
std::string ArgsTrace(const std::vector<std::string>& args);

// One run and all it should show: both streams and the exit status.
struct RunCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exitCode = 0;
};

// Runs the case, expects its streams and status, and gives what it got.
Outcome ExpectRun(const RunCase& c, const RunSetup& setup);

#endif
