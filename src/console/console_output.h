// What the console edition writes: result lines on standard output through one
// large buffer, the progress line and the messages on standard error.
#ifndef TRAWLEX_CONSOLE_CONSOLE_OUTPUT_H
#define TRAWLEX_CONSOLE_CONSOLE_OUTPUT_H

#include "common/edition.h"
#include "engine/file_scan.h"

enum {
    OUTPUT_BUFFER_SIZE = 65536,
    // One line as it goes out: a full path, a whole line of text as the scan
    // holds it, the rest of a result line, and the colour marks between them.
    TERMINAL_LINE_SIZE = WALK_PATH_SIZE + SCAN_BUFFER_SIZE + RESULT_LINE_SIZE + 512,
    PROGRESS_TEXT_SIZE = 256,          // the label text kept for display
    PROGRESS_INTERVAL_MS = 100         // the progress line is redrawn at most this often
};

// Writes every byte unless the descriptor fails; 0, or the errno of the
// write that failed. Unbuffered: for texts that go out whole, at once.
int ConsoleWriteAll(int fd, const char* data, unsigned length);

// Looks at what standard output and standard error are connected to.
void ConsoleOutputBegin();

// Adds `length` bytes of whole lines, terminators included, to standard
// output's buffer, written at once when it is a terminal. 0, or ErrorCode 17
// once a write failed.
int ConsoleAddResult(const char* line, unsigned length);

// Nonzero when standard output is a terminal (known after ConsoleOutputBegin).
int ConsoleStdoutIsTerminal();

// Writes out the buffered result lines. 0, or ErrorCode 17 once a write failed.
int ConsoleFlushResults();

// The errno of the failed standard-output write, or 0 when none failed.
int ConsoleWriteError();

// Nonzero when the progress line is drawn: standard error and standard
// output are the same terminal, and TERM is set and not "dumb".
int ConsoleShowsProgress();

// Makes `text` the progress line's; only while ConsoleShowsProgress().
void ConsoleShowCurrentFile(const char* text);

// Redraws the progress line if a newer label text waits and its time has come.
void ConsoleProgressTick();

// Writes `text` and a line feed to standard error, clearing the progress line first.
void ConsoleMessage(const char* text);
// The same for `length` bytes of text (it may hold NUL bytes).
void ConsoleMessageChars(const char* text, unsigned length);

// Takes the progress line off the screen; it is drawn again only by a newer label.
void ConsoleEraseProgress();

// Ends the process by SIGINT (its default action), the progress line erased
// first; ...Now does not erase it. Signal-safe.
void ConsoleDieByInterrupt();
void ConsoleDieByInterruptNow();

// Signal-safe end: writes the complete result lines not yet written and ends
// the process with `status`. When the interrupted code was writing them
// itself, it finishes that write and ends the process instead.
void ConsoleExitFromSignal(int status);

#endif
