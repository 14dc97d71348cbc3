#include "reliability/mem_search.h"

#include "common/trawlex.h"
#include "engine/search_run.h"
#include "support/fake_shell.h"

MemRun MemSearch(MemTree* tree, const std::string& spec, const std::string& expr,
                 unsigned options, long accept_results, long stop_at_yield) {
    tree->counts = MemCounts();
    ResetShell();
    Shell().accept_results = accept_results;
    Shell().stop_at_yield = stop_at_yield;
    char error[ERROR_TEXT_SIZE] = "";
    MemRun run;
    MemInstall(tree);
    run.rc = RunSearch(spec.c_str(), expr.c_str(), (SearchOptions)options, &run.count, error);
    MemUninstall();
    run.error = error;
    run.lines = Shell().results;
    run.yields = Shell().yields;
    run.refused = Shell().refused;
    run.failures = Shell().failures;
    MemBalanced(tree, &run.unbalanced);
    return run;
}
