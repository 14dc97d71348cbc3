// The console's output: everything written to the two standard
// streams. Result lines go to standard output through one large buffer that
// only ever holds whole lines, so a stop by signal can write out what is
// complete and never half a line. Messages and the progress line pass
// through the terminal-safe routine when their stream is a terminal. The
// current-file label becomes a throttled one-line progress display on
// standard error, shown only when standard error and standard output are the
// same terminal (so it is never left in front of output read elsewhere) and
// TERM names one that takes its two escapes; it is erased before every
// result line, every message and every end of the process.
#include "console/console_output.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "common/text_format.h"
#include "common/trawlex.h"
#include "console/exit_status.h"
#include "console/terminal_text.h"

enum {
    DEFAULT_COLUMNS = 80,
    PROGRESS_LINE_SIZE = PROGRESS_TEXT_SIZE + 32
};

#define PROGRESS_CAPTION "Searching: "
#define ERASE_LINE "\r\033[K"

// Result lines are written by one thread at a time, not always the main one
// (a threaded search hands the writing on), while Ctrl-C is handled on the
// main thread: the buffer's counters and the write state are atomics, and a
// signal that ends the process never writes while a thread is writing.
// Who writes result bytes: nobody, a writer, a writer that is to end the
// process when its write is done, or the signal handler, which then owns the
// output until the process ends.
enum { WRITE_IDLE = 0, WRITE_BUSY, WRITE_THEN_EXIT, WRITE_BY_SIGNAL };

static char OutBuffer[OUTPUT_BUFFER_SIZE];
// Shared with the signal handler: [OutWritten, OutUsed) are whole lines not yet written.
static std::atomic<int> OutUsed;
static std::atomic<int> OutWritten;
static std::atomic<int> WriteState;
static std::atomic<int> ExitAfterWrite;   // the status to end with after that write
static std::atomic<int> ProgressVisible;
static int WriteErrno;

// Set before any thread starts and read for every line on every thread: a
// cache line of their own, away from the writer's counters above, which
// change with every line written.
struct alignas(64) TerminalFacts {
    int stdoutIsTerminal;
    int stderrIsTerminal;
    int progress;   // the progress line is drawn
    unsigned columns;
};
static TerminalFacts Terminal = {0, 0, 0, DEFAULT_COLUMNS};

static char ProgressText[PROGRESS_TEXT_SIZE];
static std::atomic<int> ProgressPending;
static long long ProgressShownAt;

static long long NowMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int ConsoleWriteAll(int fd, const char* data, unsigned length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        length -= (unsigned)n;
    }
    return 0;
}

static void EraseProgress() {
    if (!ProgressVisible.exchange(0)) return;
    ConsoleWriteAll(2, ERASE_LINE, sizeof ERASE_LINE - 1);
}

// Ends the process by SIGINT with its default action, as a shell expects of
// a program that Ctrl-C stopped. Signal-safe.
static void DieByInterrupt() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, 0);
    raise(SIGINT);
    // Inside the handler SIGINT is blocked: it comes as soon as it is let through.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, 0);
    _exit(EXIT_STOPPED);
}

static void EndProcess(int status) {
    EraseProgress();
    if (status == EXIT_STOPPED) DieByInterrupt();
    _exit(status);
}

void ConsoleEraseProgress() {
    ProgressPending = 0;
    EraseProgress();
}

void ConsoleDieByInterrupt() {
    EraseProgress();
    DieByInterrupt();
}

void ConsoleDieByInterruptNow() { DieByInterrupt(); }

// Result bytes are written between these two. A signal that wants the
// process ended meanwhile leaves that to the end of the write; one that has
// taken the output for itself is ending the process, so the writer waits for that.
static void BeginWrite() {
    int idle = WRITE_IDLE;
    while (!WriteState.compare_exchange_strong(idle, WRITE_BUSY)) {
        // The progress line is drawn in a moment; a signal's end takes longer.
        if (idle == WRITE_BUSY) sched_yield();
        else sleep(1);
        idle = WRITE_IDLE;
    }
}

static void EndWrite() {
    int busy = WRITE_BUSY;
    if (!WriteState.compare_exchange_strong(busy, WRITE_IDLE)) EndProcess(ExitAfterWrite.load());
}

// Nonzero when descriptors 1 and 2 are the one terminal device.
static int SameTerminal() {
    struct stat out, err;
    if (fstat(1, &out) != 0 || fstat(2, &err) != 0) return 0;
    return S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}

void ConsoleOutputBegin() {
    Terminal.stdoutIsTerminal = isatty(1);
    Terminal.stderrIsTerminal = isatty(2);
    const char* term = getenv("TERM");
    Terminal.progress = Terminal.stdoutIsTerminal && Terminal.stderrIsTerminal && SameTerminal() &&
                        term != 0 && term[0] != '\0' && strcmp(term, "dumb") != 0;
    struct winsize size;
    if (Terminal.stderrIsTerminal && ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        Terminal.columns = size.ws_col;
    }
    ProgressShownAt = NowMilliseconds() - PROGRESS_INTERVAL_MS;
}

int ConsoleFlushResults() {
    if (WriteErrno != 0) return ERR_LIST_FULL;
    if (OutUsed.load() == 0) return 0;
    BeginWrite();
    // The progress line shares the terminal: the results start on a clean
    // line, and it is drawn again after them.
    if (ProgressVisible.load()) {
        EraseProgress();
        ProgressPending = 1;
    }
    while (OutWritten.load() < OutUsed.load()) {
        int from = OutWritten.load();
        ssize_t n = write(1, OutBuffer + from, (size_t)(OutUsed.load() - from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            WriteErrno = n < 0 ? errno : EIO;
            break;
        }
        OutWritten += (int)n;
    }
    if (WriteErrno == 0) {
        OutUsed = 0;
        OutWritten = 0;
    }
    EndWrite();
    return WriteErrno == 0 ? 0 : ERR_LIST_FULL;
}

int ConsoleWriteError() { return WriteErrno; }

// A line longer than the whole buffer goes straight out, still as one piece
// that a signal does not interrupt halfway.
static int WriteLongLine(const char* line, unsigned length) {
    BeginWrite();
    if (ProgressVisible.load()) {
        EraseProgress();
        ProgressPending = 1;
    }
    int failed = ConsoleWriteAll(1, line, length);
    if (failed != 0) WriteErrno = failed;
    EndWrite();
    return failed == 0 ? 0 : ERR_LIST_FULL;
}

int ConsoleAddResult(const char* line, unsigned length) {
    if (WriteErrno != 0) return ERR_LIST_FULL;
    if (length > (unsigned)(OUTPUT_BUFFER_SIZE - OutUsed.load()) && ConsoleFlushResults() != 0) {
        return ERR_LIST_FULL;
    }
    if (length > OUTPUT_BUFFER_SIZE) return WriteLongLine(line, length);
    memcpy(OutBuffer + OutUsed.load(), line, length);
    // The line is whole in the buffer before the signal handler can count it.
    OutUsed.fetch_add((int)length, std::memory_order_release);
    if (Terminal.stdoutIsTerminal) return ConsoleFlushResults();
    return 0;
}

int ConsoleStdoutIsTerminal() { return Terminal.stdoutIsTerminal; }

// Drawn only while no result is being written, which would end up behind it.
static void ShowProgress() {
    int idle = WRITE_IDLE;
    if (!WriteState.compare_exchange_strong(idle, WRITE_BUSY)) return;
    char line[PROGRESS_LINE_SIZE];
    OutText out;
    OutBegin(&out, line, sizeof line);
    OutString(&out, "\r" PROGRESS_CAPTION);
    // Stay within one terminal line, so that the carriage return can redraw it.
    unsigned columns = Terminal.columns;
    unsigned room = columns > sizeof PROGRESS_CAPTION ? columns - sizeof PROGRESS_CAPTION : 0;
    unsigned length = TextLength(ProgressText);
    OutChars(&out, ProgressText, length < room ? length : room);
    OutString(&out, "\033[K");
    ConsoleWriteAll(2, line, out.length);
    ProgressVisible = 1;
    EndWrite();
}

void ConsoleProgressTick() {
    if (!ProgressPending) return;
    long long now = NowMilliseconds();
    if (now - ProgressShownAt < PROGRESS_INTERVAL_MS) return;
    ProgressPending = 0;
    ShowProgress();
    ProgressShownAt = now;
}

int ConsoleShowsProgress() { return Terminal.progress; }

void ConsoleShowCurrentFile(const char* text) {
    OutText out;
    OutBegin(&out, ProgressText, sizeof ProgressText);
    // A tab would widen the line past what the carriage return redraws.
    OutTerminalText(&out, text, TextLength(text), SHOW_SAFE_NO_TAB, 0, 0);
    ProgressPending = 1;
    ConsoleProgressTick();
}

void ConsoleMessage(const char* text) { ConsoleMessageChars(text, TextLength(text)); }

void ConsoleMessageChars(const char* text, unsigned length) {
    EraseProgress();
    ProgressPending = 0;
    // Messages name files and specifications, which must not act on a terminal either.
    char line[TERMINAL_LINE_SIZE];
    OutText out;
    OutBegin(&out, line, sizeof line);
    OutTerminalText(&out, text, length, Terminal.stderrIsTerminal ? SHOW_SAFE : SHOW_AS_IS,
                    0, 0);
    OutChar(&out, '\n');
    ConsoleWriteAll(2, line, out.length);
}

void ConsoleExitFromSignal(int status) {
    ExitAfterWrite = status;
    for (;;) {
        int state = WriteState.load();
        if (state == WRITE_BUSY) {
            if (WriteState.compare_exchange_strong(state, WRITE_THEN_EXIT)) return;
        } else if (state == WRITE_IDLE) {
            if (WriteState.compare_exchange_strong(state, WRITE_BY_SIGNAL)) break;
        } else {
            return;   // the end is already under way
        }
    }
    int from = OutWritten.load();
    ConsoleWriteAll(1, OutBuffer + from, (unsigned)(OutUsed.load(std::memory_order_acquire) - from));
    EndProcess(status);
}
