// The turn order of a threaded search: the files the walk hands over and the
// walk's own lines, numbered in walk order, and their result lines written in
// that order, each file's together, as one thread would write them.
//
// Consecutive files of the walk that are handed over while no worker has
// taken the last entry yet join that entry, so that a worker takes them
// together: a hand-off costs more than a small file's scan.
//
// A file's lines wait in its worker's arena (RESULT_BUDGET bytes) until its
// turn; once its turn has come its worker writes straight through. A worker
// whose arena is full waits for its file's turn, so what is held never grows
// with the output. The first entry in turn order that ends the run (an error,
// a stop, a failed write) is the last one written; everything after it is
// dropped, and its scans are told to stop.
#ifndef TRAWLEX_CONSOLE_ORDERED_OUTPUT_H
#define TRAWLEX_CONSOLE_ORDERED_OUTPUT_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine/result_line.h"

enum {
    RESULT_BUDGET = 256 * 1024,   // per worker, and for the walk's own lines
    // For their paths, each terminated: always room for one walk path, and
    // for sixteen of the usual length.
    ENTRY_PATH_ROOM = WALK_PATH_SIZE + 2048,
    // One result as the output shows it: a whole path, a whole line of text
    // as the scan holds it, the rest of a result line, and room for marks.
    FORMATTED_LINE_SIZE = WALK_PATH_SIZE + SCAN_BUFFER_SIZE + RESULT_LINE_SIZE + 1024
};

// What the threaded search writes to and asks, in the program it runs in:
// a result's line shaped on any thread, and written in turn order.
struct ThreadedSink {
    // One result as the line the output shows, without its LF: its length,
    // or -1 when the result shows no line. Any thread, at any time.
    int (*format)(void* context, const ResultValues* result, char* dest, unsigned size);
    // Writes one formatted line; in turn order, one call at a time. 0, or
    // ErrorCode 17 once the output has failed.
    int (*write)(void* context, const char* text, unsigned length);
    // The current-file label; the walk's thread only.
    void (*label)(void* context, const ResultValues* result);
    // The walk's yield (a YIELD_ mode); the walk's thread only. Nonzero
    // to go on. A scan on a worker asks `stopped` instead, and only after a
    // chunk read with fast response: the console's stop comes between files.
    int (*yield)(void* context, int mode);
    // Nonzero once a stop has been asked for. Any thread.
    int (*stopped)(void* context);
    void* context;
    // A result that is told on its own channel (the console's standard
    // error) besides or instead of its line: the text without its LF, its
    // length, or -1 when it tells nothing. Any thread, at any time. Null: nothing is told.
    int (*message)(void* context, const ResultValues* result, char* dest, unsigned size);
    // Tells one message; in turn order, one call at a time, like `write`.
    void (*tell)(void* context, const char* text, unsigned length);
};

// The turn order and a worker's held lines: their records are the turn
// order's own (ordered_output.cpp).
struct OrderedOutput;
struct Arena;

// A file entry as the worker that took it has it, from OrderedNext until it
// hands the entry back there: what to scan, and its result. `rc` and `error`
// are that worker's alone to write while it holds the entry; the thread that
// writes the entry's turn reads them only after it was handed back (the
// turn order's lock orders the two). The small fields come first and the
// paths fill from the front: the walk writes only an entry's first bytes,
// so that a run touches little of the turn order's memory.
struct OrderedWork {
    const PatternElement* elements;
    int count;
    unsigned options;
    int files;
    int rc;   // the first of its files' results that ends the run, or RC_NO_MATCH
    char paths[ENTRY_PATH_ROOM];   // its files' paths, one after the other, each terminated
    char error[ERROR_TEXT_SIZE];   // the text for that result, emptied as a worker takes the entry
};

// A new turn order in *out: 0, or ERR_OUT_OF_MEMORY when its blocks cannot
// be had (nothing is held then).
int OrderedBegin(OrderedOutput** out, const ThreadedSink* sink);
void OrderedEnd(OrderedOutput* out);   // after every worker has ended

// A worker's arena in *arena: 0, or ERR_OUT_OF_MEMORY (*arena is null then).
int ArenaBegin(Arena** arena);
void ArenaEnd(Arena** arena);   // gives it back, if any, and sets *arena to null

// The walk's side (one thread).
// Queues a file for a worker: RC_NO_MATCH to go on, or RC_STOP once the run has ended.
int OrderedHandFile(OrderedOutput* out, const char* path, const PatternElement* elements,
                    int count, unsigned options);
// A line of the walk's own: 0, or RC_STOP once the run has ended.
int OrderedWalkLine(OrderedOutput* out, const ResultValues* result);
// Nonzero while the run goes on (the sink's yield says so and nothing ended it).
int OrderedWalkYield(OrderedOutput* out, int mode);
// The walk ended with `rc` (and `error` for it): waits until every entry has
// had its turn, and returns the run's result with its text in `error`.
int OrderedFinish(OrderedOutput* out, int rc, char* error, uint32_t* found);

// The workers' side.
// Ends the worker's entry `done` (if any) and takes the next queued entry,
// or null when the run is closing and none is left.
OrderedWork* OrderedNext(OrderedOutput* out, Arena* arena, OrderedWork* done);
// A result line of the entry being scanned: 0, or what ends its scan:
// ErrorCode 17 once the output has failed, RC_STOP once the run has ended
// before the entry's turn. `counts` marks the first line of a file found:
// the file counts as found once its turn comes to that line, as it would on
// one thread.
int OrderedEntryLine(OrderedOutput* out, OrderedWork* entry, const ResultValues* result,
                     int counts);
// Nonzero while the entry's scans should go on; `fast` is the run's fast response.
int OrderedEntryGoesOn(OrderedOutput* out, const OrderedWork* entry, int fast);

#endif
