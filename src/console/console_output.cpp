// The console shell's output: everything written to the two standard
// streams. Result lines go to standard output through one large buffer that
// only ever holds whole lines, so a stop by signal can write out what is
// complete and never half a line. Messages and the progress line pass
// through the terminal-safe routine when their stream is a terminal. The
// current-file label becomes a throttled one-line progress display on
// standard error, shown only when standard error is a terminal.
#include "console/console_output.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "common/text_format.h"
#include "common/trawlex.h"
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
    unsigned columns;
};
static TerminalFacts Terminal = {0, 0, DEFAULT_COLUMNS};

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

static void EndProcess(int status) {
    EraseProgress();
    _exit(status);
}

// Result bytes are written between these two. A signal that wants the
// process ended meanwhile leaves that to the end of the write; one that has
// taken the output for itself is ending the process, so the writer waits for that.
static void BeginWrite() {
    int idle = WRITE_IDLE;
    while (!WriteState.compare_exchange_strong(idle, WRITE_BUSY)) {
        idle = WRITE_IDLE;
        sleep(1);
    }
}

static void EndWrite() {
    int busy = WRITE_BUSY;
    if (!WriteState.compare_exchange_strong(busy, WRITE_IDLE)) EndProcess(ExitAfterWrite.load());
}

void ConsoleOutputBegin() {
    Terminal.stdoutIsTerminal = isatty(1);
    Terminal.stderrIsTerminal = isatty(2);
    struct winsize size;
    if (Terminal.stderrIsTerminal && ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        Terminal.columns = size.ws_col;
    }
    ProgressShownAt = NowMilliseconds() - PROGRESS_INTERVAL_MS;
}

int ConsoleFlushResults() {
    if (WriteErrno != 0) return ERR_LIST_FULL;
    if (OutUsed.load() == 0) return 0;
    // A progress line on the same terminal would be overwritten mid-line.
    if (Terminal.stdoutIsTerminal && ProgressVisible.load()) {
        EraseProgress();
        ProgressPending = 1;
    }
    BeginWrite();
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

static void ShowProgress() {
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
}

void ConsoleProgressTick() {
    if (!ProgressPending) return;
    long long now = NowMilliseconds();
    if (now - ProgressShownAt < PROGRESS_INTERVAL_MS) return;
    ShowProgress();
    ProgressShownAt = now;
    ProgressPending = 0;
}

int ConsoleShowsProgress() { return Terminal.stderrIsTerminal; }

void ConsoleShowCurrentFile(const char* text) {
    OutText out;
    OutBegin(&out, ProgressText, sizeof ProgressText);
    // A tab would widen the line past what the carriage return redraws.
    OutTerminalText(&out, text, TextLength(text), SHOW_SAFE_NO_TAB, 0, 0);
    ProgressPending = 1;
    ConsoleProgressTick();
}

void ConsoleMessage(const char* text) {
    EraseProgress();
    ProgressPending = 0;
    // Messages name files and specifications, which must not act on a terminal either.
    char line[TERMINAL_LINE_SIZE];
    OutText out;
    OutBegin(&out, line, sizeof line);
    OutTerminalText(&out, text, TextLength(text), Terminal.stderrIsTerminal ? SHOW_SAFE : SHOW_AS_IS,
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
