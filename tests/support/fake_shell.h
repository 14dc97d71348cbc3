// A recording shell for tests: this library defines ReportResult, ReportLine and
// PumpMessages, so a test executable that links it must not define them too.
// Every line the engine sends is kept; knobs make the shell refuse lines or
// report a stop, as a full results list or a Stop button would.
#ifndef TRAWLEX_TESTS_SUPPORT_FAKE_SHELL_H
#define TRAWLEX_TESTS_SUPPORT_FAKE_SHELL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/result_line.h"

// What the shell did with a composed line, as the dialog's ReportLine does:
// a line of the results, or the current-file label.
enum { OUT_RESULT = 0, OUT_CURRENT_FILE = 1 };
int ReportLine(int kind, const char* text);

struct ShellEvent {
    int kind;            // OUT_RESULT or OUT_CURRENT_FILE
    std::string text;
};

struct ShellFailure {
    int failure;        // a FailureKind
    std::string path;
    int reason;         // the system's number
    bool operator==(const ShellFailure& o) const {
        return failure == o.failure && path == o.path && reason == o.reason;
    }
};

struct FakeShell {
    std::vector<ShellFailure> failures;   // every RESULT_FAILURE, in order
    std::vector<std::string> results;   // accepted OUT_RESULT lines, in order
    std::vector<int> result_kinds;      // the ResultKind of each accepted line
    std::vector<uint32_t> result_numbers;   // the line number each accepted line carries
    std::vector<std::string> labels;    // OUT_CURRENT_FILE texts, in order
    std::vector<ShellEvent> events;     // both kinds, in order, refused lines excluded
    long accept_results = -1;           // accept this many result lines, then return 17; -1: all
    long stop_at_yield = 0;             // the n-th yield (from 1) and every later one say stop; 0: never
    long yields = 0;                    // PumpMessages calls so far, of every mode
    long line_yields = 0;               // of them, the yields inside a file after a line
    long refused = 0;                   // result lines refused
    // Failures go on as the console's do: each is told as its FailureRecord
    // among the results (a record not counted by accept_results), and no line of its own.
    bool failures_go_on = false;
    long told = 0;
};

// How a failure is recorded when failures go on.
std::string FailureRecord(const ResultValues* result);

// The one shell the engine talks to while the test runs.
FakeShell& Shell();

// Forgets every line and count and clears the knobs.
void ResetShell();

#endif
