// A recording sink for tests: a run (or a file scan) given SinkFor(&recording)
// sends its results and yields there, and every line is kept; knobs make the
// sink refuse lines or report a stop, as a full results list or a Stop button
// would. Results are composed as the dialog composes them.
#ifndef TRAWLEX_TESTS_SUPPORT_RECORDING_SINK_H
#define TRAWLEX_TESTS_SUPPORT_RECORDING_SINK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/result_line.h"
#include "engine/search_sink.h"

struct RecordedFailure {
    int failure;        // a FailureKind
    std::string path;
    int reason;         // the system's number
    bool operator==(const RecordedFailure& o) const {
        return failure == o.failure && path == o.path && reason == o.reason;
    }
};

struct RecordingSink {
    std::vector<RecordedFailure> failures;   // every RESULT_FAILURE, in order
    std::vector<std::string> results;   // accepted result lines, in order
    std::vector<int> result_kinds;      // the ResultKind of each accepted line
    std::vector<uint32_t> result_numbers;   // the line number each accepted line carries
    std::vector<int> result_cuts;   // of each accepted line: 1 its text is cut before, 2 after
    std::vector<std::string> labels;    // current-file label texts, in order
    long accept_results = -1;           // accept this many result lines, then return 17; -1: all
    long stop_at_yield = 0;             // the n-th yield (from 1) and every later one say stop; 0: never
    long yields = 0;                    // yields so far, of every mode
    long line_yields = 0;               // of them, the yields inside a file after a line
    long refused = 0;                   // result lines refused
    // Failures go on as the console's do: each is told as its FailureRecord
    // among the results (a record not counted by accept_results), and no line of its own.
    bool failures_go_on = false;
    long told = 0;
};

// The sink that records into `recording` (report and yield; no scan_file).
SearchSink SinkFor(RecordingSink* recording);

// How a failure is recorded when failures go on.
std::string FailureRecord(const ResultValues* result);

#endif
