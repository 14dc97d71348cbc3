/*
 * Runs a search with planted faults and collects what its sink and platform layer recorded into
 * one result, and builds and shortens the text that tests compare. Knobs go in before the run; the
 * tally and balance check are read while the counting layer is still installed.
 */
#include "engine_harness.h"

#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/search_run.h"
#include "support/temp_tree.h"

SearchResult Search(const std::string& specText, const std::string& exprText, unsigned options,
                    const Knobs& knobs) {
    RecordingSink recording;
    recording.accept_results = knobs.accept_results;
    recording.stop_at_yield = knobs.stop_at_yield;
    recording.failures_go_on = knobs.failures_go_on;
    SearchSink sink = SinkFor(&recording);
    ScopedFaultPlatform counting;
    Faults() = knobs.faults;   // after installing, which clears the plan

    SearchResult result;
    char errorText[ERROR_TEXT_SIZE] = "";
    result.count = 0xDEADu;   // the run must set it, also when it fails early
    result.rc = RunSearch(&sink, specText.c_str(), exprText.c_str(), (SearchOptions)options,
                          &result.count, errorText);

    result.error = errorText;
    result.lines = recording.results;
    result.numbers = recording.result_numbers;
    result.cuts = recording.result_cuts;
    result.labels = recording.labels;
    result.failures = recording.failures;
    result.yields = recording.yields;
    result.line_yields = recording.line_yields;
    result.tally = Counts();
    EXPECT_EQ(Unbalanced(), "") << "not all given back after '" << specText << "'";
    return result;
}

std::vector<std::string> Native(std::vector<std::string> lines) {
    for (std::string& line : lines) line = Native(line);
    return lines;
}

// An odd n spends three bytes on "ff\n" first, leaving an even rest; n must not be 1, since the
// subtraction would wrap.
std::string Filler(size_t n) {
    std::string s;
    if (n % 2 == 1) {
        s = "ff\n";
        n -= 3;
    }
    while (n > 0) {
        s += "f\n";
        n -= 2;
    }
    return s;
}

// For n = 7: one "ff" line plus (7 - 3) / 2 = 2 lines, so 3.
unsigned long FillerLines(size_t n) { return n % 2 == 1 ? 1 + (n - 3) / 2 : n / 2; }

std::string Fitted(const std::string& text, unsigned limit, unsigned head) {
    if (text.size() < limit) return text;
    // By default 79 - 32 - 4 = 43 trailing characters; limit must be at least head + 4.
    unsigned tail = limit - head - 4;
    return text.substr(0, head) + "...." + text.substr(text.size() - tail);
}
