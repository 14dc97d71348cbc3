// One whole search over an in-memory tree, seen through a recording sink:
// what the run returned and wrote, and whether it gave back everything it took.
#ifndef TRAWLEX_TESTS_RELIABILITY_MEM_SEARCH_H
#define TRAWLEX_TESTS_RELIABILITY_MEM_SEARCH_H

#include <stdint.h>

#include <string>
#include <vector>

#include "reliability/mem_tree.h"
#include "support/recording_sink.h"

struct MemRun {
    int rc = 0;
    uint32_t count = 0;
    std::string error;                // ErrorText after the run
    std::vector<std::string> lines;   // accepted result lines
    long yields = 0;
    long refused = 0;                 // result lines the sink refused
    std::vector<RecordedFailure> failures;   // every failure reported, in order
    std::string unbalanced;           // "" when every block, file and enumeration came back
};

// The tree's counts are zeroed first; its faults stay as the caller planned.
// accept_results and stop_at_yield are the recording sink's knobs.
MemRun MemSearch(MemTree* tree, const std::string& spec, const std::string& expr,
                 unsigned options, long accept_results = -1, long stop_at_yield = 0);

#endif
