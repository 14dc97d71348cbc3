/*
 * Keeps one recorder for the whole process: results arrive at ReportResult, which notes a
 * failure's raw values, composes the text and passes it to ReportLine, while PumpMessages counts
 * its calls and decides when to answer stop. The kinds and numbers are added only after ReportLine
 * accepts a line, so they match results index by index as long as failures_go_on is off and nobody
 * calls ReportLine directly.
 */
#include "support/fake_shell.h"

#include "common/trawlex.h"
#include "engine/shell_link.h"

FakeShell& Shell() {
    static FakeShell shell;
    return shell;
}

void ResetShell() { Shell() = FakeShell(); }

int ReportLine(int kind, const char* text) {
    FakeShell& shell = Shell();
    if (kind == OUT_RESULT) {
        // Failure records sit in results too, so told is taken off first: with accept_results 2,
        // three entries and told 1, 3 - 1 reaches 2 and the next line is refused.
        if (shell.accept_results >= 0 && (long)shell.results.size() - shell.told >= shell.accept_results) {
            shell.refused++;
            return ERR_LIST_FULL;
        }
        shell.results.push_back(text);
    } else if (kind == OUT_CURRENT_FILE) {
        shell.labels.push_back(text);
    } else {
        return 0;
    }
    shell.events.push_back(ShellEvent{kind, text});
    return 0;
}

int ReportResult(const ResultValues* result) {
    // Failures as the dialog takes them, or as the console does, kept for
    // the tests to look at.
    FakeShell& shell = Shell();
    if (result->kind == RESULT_FAILURE) {
        std::string path = std::string(result->path_head) + result->path_tail;
        shell.failures.push_back(ShellFailure{result->failure, path, result->reason});
    }
    if (shell.failures_go_on && IsFailureResult(result)) {
        shell.results.push_back(FailureRecord(result));
        shell.told++;
        return 0;
    }
    // A failure without a line of its own leaves here, before anything is composed or could be
    // refused.
    if (result->kind == RESULT_FAILURE && !FailureShowsLine(result)) return FailureEndsRun(result);
    char line[RESULT_LINE_SIZE];
    ComposeResultLine(result, FIT_RESULT_PATH, line, sizeof line, 0);
    int current = result->kind == RESULT_CURRENT_FILE;
    int code = ReportLine(current ? OUT_CURRENT_FILE : OUT_RESULT, line);
    if (code == 0 && !current) {
        Shell().result_kinds.push_back(result->kind);
        Shell().result_numbers.push_back(result->line_number);
    }
    return code;
}

std::string FailureRecord(const ResultValues* result) {
    std::string path = result->quoted ? std::string(result->quoted)
                                      : std::string(result->path_head) + result->path_tail;
    return "! failure " + std::to_string(result->failure) + " \"" + path + "\" reason " +
           std::to_string(result->reason);
}

int PumpMessages(int mode) {
    FakeShell& shell = Shell();
    shell.yields++;
    if (mode == PUMP_LINE_ADDED) shell.line_yields++;
    // With stop_at_yield 3, calls 1 and 2 return 1, and call 3 and later ones return 0, which
    // means stop.
    return !(shell.stop_at_yield > 0 && shell.yields >= shell.stop_at_yield);
}
