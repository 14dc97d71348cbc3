// What the engine tests share: one call that runs a search into a recording
// sink with the counting platform layer in place (so faults can be
// planted) and checks afterwards that every block, file and enumeration was
// given back.
#ifndef TRAWLEX_TESTS_ENGINE_ENGINE_HARNESS_H
#define TRAWLEX_TESTS_ENGINE_ENGINE_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/recording_sink.h"
#include "support/fault_platform.h"
#include "support/fixture_dir.h"
#include "support/temp_tree.h"

struct Knobs {
    long accept_results = -1;   // the sink takes this many result lines, then refuses
    long stop_at_yield = 0;     // this yield and every later one say stop
    bool failures_go_on = false;   // as the console takes them (see RecordingSink)
    PlatformFaults faults;
};

struct SearchResult {
    int rc = 0;
    uint32_t count = 0;
    std::string error;                  // ErrorText after the run
    std::vector<std::string> lines;     // result lines
    std::vector<uint32_t> numbers;      // the line number each result line carries
    std::vector<int> cuts;              // and whether its text is cut before (1) or after (2) it
    std::vector<std::string> labels;    // current-file label texts
    std::vector<RecordedFailure> failures;   // every failure reported, in order
    long yields = 0;                    // of every mode
    long line_yields = 0;               // inside a file, after a line
    PlatformCounts tally;
};

// Runs one search with the counting layer in place and records what the sink
// received. Adds a test failure when anything taken was not given back.
SearchResult Search(const std::string& specText, const std::string& exprText, unsigned options,
                    const Knobs& knobs = Knobs());

// Characters a walk path may hold in this edition.
enum { PATH_CHARS_MAX = WALK_PATH_SIZE - 3 };

// Lines written with '/' as the separator, in the edition's separator.
std::vector<std::string> Native(std::vector<std::string> lines);

// Lines "f" (and one "ff" when n is odd) that take exactly n bytes, and how
// many lines they are.
std::string Filler(size_t n);
unsigned long FillerLines(size_t n);

// `text` fitted into `limit` characters keeping `head`, as a results list shows it.
std::string Fitted(const std::string& text, unsigned limit = 79, unsigned head = 32);

#endif
