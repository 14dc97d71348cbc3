/*
 * Runs one search between MemInstall and MemUninstall, then copies what the sink and the tree's
 * counts recorded into a MemRun.
 */
#include "reliability/mem_search.h"

#include "common/trawlex.h"
#include "engine/search_run.h"
#include "support/recording_sink.h"

MemRun MemSearch(MemTree* tree, const std::string& spec, const std::string& expr,
                 unsigned options, long accept_results, long stop_at_yield) {
    tree->counts = MemCounts();
    RecordingSink recording;
    recording.accept_results = accept_results;
    recording.stop_at_yield = stop_at_yield;
    SearchSink sink = SinkFor(&recording);
    // Starts as an empty string, so run.error is "" when the run writes no text.
    char error[ERROR_TEXT_SIZE] = "";
    MemRun run;
    MemInstall(tree);
    run.rc = RunSearch(&sink, spec.c_str(), expr.c_str(), (SearchOptions)options, &run.count, error);
    MemUninstall();
    run.error = error;
    run.lines = recording.results;
    run.yields = recording.yields;
    run.refused = recording.refused;
    run.failures = recording.failures;
    // The counts live in the caller's tree, so they outlast MemUninstall.
    MemBalanced(tree, &run.unbalanced);
    return run;
}
