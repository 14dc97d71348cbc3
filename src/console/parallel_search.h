// The console edition's threaded search: the walk on the calling thread, the
// file scans on worker threads, the output in the walk's order.
#ifndef TRAWLEX_CONSOLE_PARALLEL_SEARCH_H
#define TRAWLEX_CONSOLE_PARALLEL_SEARCH_H

#include <stdint.h>

#include "common/trawlex.h"
#include "console/ordered_output.h"
#include "engine/search_run.h"

// RunSearch with `threads` workers scanning the files, writing through
// `sink` exactly what one thread would write, and returning what it would.
// A run the threads cannot be had for (no blocks, no thread) runs on the
// calling thread alone, still through `sink`.
int RunParallelSearch(const char* specText, const char* exprText, SearchOptions options,
                      unsigned threads, const ThreadedSink* sink, uint32_t* count,
                      char* errorText);

// What a run searches: the specification text, or, when `values` is set, the
// values (RunSearchValues).
struct SearchInput {
    const char* specText;
    const SpecValue* values;
    int valueCount;
};

// RunParallelSearch over either kind of input.
int RunParallelSearchOver(const SearchInput* input, const char* exprText, SearchOptions options,
                          unsigned threads, const ThreadedSink* sink, uint32_t* count,
                          char* errorText);

#endif
