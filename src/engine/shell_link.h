// What the engine needs of the shell it runs in: a results sink and a yield.
// Each shell (the dialog, the console, the tests) defines these two routines.
#ifndef TRAWLEX_ENGINE_SHELL_LINK_H
#define TRAWLEX_ENGINE_SHELL_LINK_H

#include "engine/result_line.h"

// Shows a result (or, for RESULT_CURRENT_FILE, the file being searched); the
// shell composes its text with ComposeResultLine. 0, ErrorCode 17 when the
// results cannot take the line, or RC_STOP when they need no more.
int ReportResult(const ResultValues* result);

// The yields of a run: each returns nonzero to go on, 0 to stop. A drain
// handles what is queued; the two lighter yields let a shell skip the drain
// when it drained a moment ago, and still answer with a stop already seen.
enum {
    PUMP_DRAIN = 0,        // at the end of a directory level, after a chunk read
    PUMP_WAIT = 1,         // the message loop: waits until the quit message
    PUMP_FILE_DONE = 2,    // after each file scanned or name listed
    PUMP_LINE_ADDED = 3    // inside a file, after each result line it added
};
int PumpMessages(int mode);

// Where one scan (or walk) sends its results and asks whether to go on:
// report as ReportResult, pump as PumpMessages with the same modes.
struct ResultSink {
    int (*report)(void* context, const ResultValues* result);
    int (*pump)(void* context, int mode);
    void* context;
};

// The shell's own ReportResult and PumpMessages.
extern const ResultSink ShellSink;

#endif
