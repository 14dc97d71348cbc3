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

static char OutBuffer[OUTPUT_BUFFER_SIZE];
// Shared with the signal handler: [OutWritten, OutUsed) are whole lines not yet written.
static volatile sig_atomic_t OutUsed;
static volatile sig_atomic_t OutWritten;
static volatile sig_atomic_t InWrite;           // the main flow is writing result bytes
static volatile sig_atomic_t ExitAfterWrite;    // nonzero: end with this status after that write
static volatile sig_atomic_t ProgressVisible;
static int WriteErrno;

static int StdoutIsTerminal;
static int StderrIsTerminal;
static unsigned Columns = DEFAULT_COLUMNS;

static char ProgressText[PROGRESS_TEXT_SIZE];
static int ProgressPending;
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
    if (!ProgressVisible) return;
    ConsoleWriteAll(2, ERASE_LINE, sizeof ERASE_LINE - 1);
    ProgressVisible = 0;
}

static void EndProcess(int status) {
    EraseProgress();
    _exit(status);
}

// Called with InWrite set; a signal that wants the process ended meanwhile
// leaves that to the end of the write.
static void EndWrite() {
    InWrite = 0;
    if (ExitAfterWrite != 0) EndProcess(ExitAfterWrite);
}

void ConsoleOutputBegin() {
    StdoutIsTerminal = isatty(1);
    StderrIsTerminal = isatty(2);
    struct winsize size;
    if (StderrIsTerminal && ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        Columns = size.ws_col;
    }
    ProgressShownAt = NowMilliseconds() - PROGRESS_INTERVAL_MS;
}

int ConsoleFlushResults() {
    if (WriteErrno != 0) return ERR_LIST_FULL;
    if (OutUsed == 0) return 0;
    // A progress line on the same terminal would be overwritten mid-line.
    if (StdoutIsTerminal && ProgressVisible) {
        EraseProgress();
        ProgressPending = 1;
    }
    InWrite = 1;
    while (OutWritten < OutUsed) {
        ssize_t n = write(1, OutBuffer + OutWritten, (size_t)(OutUsed - OutWritten));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            WriteErrno = n < 0 ? errno : EIO;
            break;
        }
        OutWritten += (sig_atomic_t)n;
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
    InWrite = 1;
    int failed = ConsoleWriteAll(1, line, length);
    if (failed != 0) WriteErrno = failed;
    EndWrite();
    return failed == 0 ? 0 : ERR_LIST_FULL;
}

int ConsoleAddResult(const char* line, unsigned length) {
    if (WriteErrno != 0) return ERR_LIST_FULL;
    if (length > (unsigned)(OUTPUT_BUFFER_SIZE - OutUsed) && ConsoleFlushResults() != 0) {
        return ERR_LIST_FULL;
    }
    if (length > OUTPUT_BUFFER_SIZE) return WriteLongLine(line, length);
    memcpy(OutBuffer + OutUsed, line, length);
    // The line is whole in the buffer before the signal handler can count it.
    std::atomic_signal_fence(std::memory_order_release);
    OutUsed += (sig_atomic_t)length;
    if (StdoutIsTerminal) return ConsoleFlushResults();
    return 0;
}

int ConsoleStdoutIsTerminal() { return StdoutIsTerminal; }

static void ShowProgress() {
    char line[PROGRESS_LINE_SIZE];
    OutText out;
    OutBegin(&out, line, sizeof line);
    OutString(&out, "\r" PROGRESS_CAPTION);
    // Stay within one terminal line, so that the carriage return can redraw it.
    unsigned room = Columns > sizeof PROGRESS_CAPTION ? Columns - sizeof PROGRESS_CAPTION : 0;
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

void ConsoleShowCurrentFile(const char* text) {
    if (!StderrIsTerminal) return;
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
    OutTerminalText(&out, text, TextLength(text), StderrIsTerminal ? SHOW_SAFE : SHOW_AS_IS, 0, 0);
    OutChar(&out, '\n');
    ConsoleWriteAll(2, line, out.length);
}

void ConsoleExitFromSignal(int status) {
    if (InWrite) {
        ExitAfterWrite = status;
        return;
    }
    ConsoleWriteAll(1, OutBuffer + OutWritten, (unsigned)(OutUsed - OutWritten));
    EndProcess(status);
}
