// Where a search run sends its results and asks whether to go on: the sink
// that whoever runs it (the dialog, the console, a test) passes to RunSearch,
// which passes it down to the walk and to every file scan of the run.
#ifndef TRAWLEX_ENGINE_SEARCH_SINK_H
#define TRAWLEX_ENGINE_SEARCH_SINK_H

#include <stdint.h>

#include "engine/result_line.h"
#include "common/trawlex.h"

// The yields of a run, by where they come. A full yield looks at everything
// (the dialog drains its queue); the two lighter ones let a sink answer from
// what it saw a moment ago, still with a stop already seen.
enum {
    YIELD_FULL = 0,         // at the end of a directory level, after a chunk read
    YIELD_FILE_DONE = 2,    // after each file scanned or name listed
    YIELD_LINE_ADDED = 3    // inside a file, after each result line it added
};

struct SearchSink {
    // Shows a result (or, for RESULT_CURRENT_FILE, the file being searched);
    // the sink composes its text with ComposeResultLine. 0, ErrorCode 17
    // when the results cannot take the line, or RC_STOP when they need no more.
    int (*report)(void* context, const ResultValues* result);
    // A yield (a YIELD_ mode): nonzero to go on, 0 to stop.
    int (*yield)(void* context, int mode);
    // Null, or whoever scans each selected file in the walk's place (called
    // as ScanFileTo is, on the walk's thread; the file's lines and its count
    // are its business). A file scan never calls it.
    int (*scan_file)(void* context, char* path, const PatternElement* elements, int count,
                     unsigned options, uint32_t* filesFound, char* errorText);
    // With scan_file, null or: the walk has ended with `result`; returns the
    // run's result once every file handed over has been scanned, before the
    // pattern the scans read is released. It may set the count and the text.
    int (*finish)(void* context, int result, uint32_t* count, char* errorText);
    void* context;
};

#endif
