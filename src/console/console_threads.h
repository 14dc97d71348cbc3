// The console edition's thread count (-j N, --threads=N) and its threaded
// search behind the console's output and Ctrl-C.
#ifndef TRAWLEX_CONSOLE_CONSOLE_THREADS_H
#define TRAWLEX_CONSOLE_CONSOLE_THREADS_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/search_run.h"

enum {
    THREADS_MAX = 32,          // the most -j takes: the memory bound holds up to it
    THREADS_DEFAULT_CAP = 10   // more than this stopped helping on the benchmark's trees
};

#define THREADS_MESSAGE "-j and --threads take a thread count from 1 to 32"

// Takes every -j N, -jN, --threads=N and --threads N out of the arguments
// (argv is compacted, *argc lowered); the last one counts. 0, with *threads
// left as it was when none is given, or 1 when a count is missing or out of range.
int TakeThreadArguments(int* argc, char** argv, unsigned* threads);

// The processors this process may run on, at most THREADS_DEFAULT_CAP.
unsigned DefaultThreadCount();

// RunSearchValues with `threads` scanning threads, written to the console.
int ConsoleThreadedSearch(const SpecValue* values, int valueCount, const char* exprText,
                          SearchOptions options, unsigned threads, uint32_t* count,
                          char* errorText);

#endif
