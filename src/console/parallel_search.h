// The console edition's threaded search: the walk on the calling thread, the
// file scans on worker threads, the output in the walk's order.
#ifndef TRAWLEX_CONSOLE_PARALLEL_SEARCH_H
#define TRAWLEX_CONSOLE_PARALLEL_SEARCH_H

#include <stdint.h>

#include "common/trawlex.h"
#include "console/ordered_output.h"

// RunSearch with `threads` workers scanning the files, writing through
// `shell` exactly what one thread would write, and returning what it would.
// A run the threads cannot be had for (no blocks, no thread) runs on the
// calling thread alone, still through `shell`.
int RunParallelSearch(const char* specText, const char* exprText, SearchOptions options,
                      unsigned threads, const OrderedShell* shell, uint32_t* count,
                      char* errorText);

#endif
