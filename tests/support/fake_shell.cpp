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
        if (shell.accept_results >= 0 && (long)shell.results.size() >= shell.accept_results) {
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

int PumpMessages(int mode) {
    FakeShell& shell = Shell();
    shell.yields++;
    if (mode == PUMP_LINE_ADDED) shell.line_yields++;
    return !(shell.stop_at_yield > 0 && shell.yields >= shell.stop_at_yield);
}
