/*
 * Records what a search reports into a RecordingSink owned by the test, through the two callbacks
 * that SinkFor puts in a SearchSink. RecordReport notes a failure's values, composes the line and
 * lets RecordLine keep or refuse it; RecordYield counts and answers whether to go on. The
 * recording travels as the context pointer, so it must outlive the run. No lock is taken, so calls
 * for one recording must come one at a time.
 */
#include "support/recording_sink.h"

#include "common/trawlex.h"

namespace {

// A composed line as the dialog takes it: the current-file label, or a line
// of the results, which the knob may refuse.
int RecordLine(RecordingSink* recording, int current, const char* text) {
    if (current) {
        recording->labels.push_back(text);
        return 0;
    }
    // Failure records do not use up the allowance; accept_results 0 refuses the very first line.
    if (recording->accept_results >= 0 &&
        (long)recording->results.size() - recording->told >= recording->accept_results) {
        recording->refused++;
        return ERR_LIST_FULL;
    }
    recording->results.push_back(text);
    return 0;
}

int RecordReport(void* context, const ResultValues* result) {
    // Failures as the dialog takes them, or as the console does, kept for
    // the tests to look at.
    RecordingSink* recording = (RecordingSink*)context;
    if (result->kind == RESULT_FAILURE) {
        std::string path = std::string(result->path_head) + result->path_tail;
        recording->failures.push_back(RecordedFailure{result->failure, path, result->reason});
    }
    if (recording->failures_go_on && IsFailureResult(result)) {
        recording->results.push_back(FailureRecord(result));
        recording->told++;
        return 0;
    }
    if (result->kind == RESULT_FAILURE && !FailureShowsLine(result)) return FailureEndsRun(result);
    char line[RESULT_LINE_SIZE];
    ComposeResultLine(result, FIT_RESULT_PATH, line, sizeof line, 0);
    int current = result->kind == RESULT_CURRENT_FILE;
    int code = RecordLine(recording, current, line);
    // Kinds, numbers and cuts grow together and only for an accepted result line; a failure record
    // goes into results alone and shifts the indexes.
    if (code == 0 && !current) {
        recording->result_kinds.push_back(result->kind);
        recording->result_numbers.push_back(result->line_number);
        // Two bits: a text cut at both ends is stored as 1 | 2 = 3.
        recording->result_cuts.push_back((result->shown.cut_before ? 1 : 0) |
                                         (result->shown.cut_after ? 2 : 0));
    }
    return code;
}

int RecordYield(void* context, int mode) {
    RecordingSink* recording = (RecordingSink*)context;
    recording->yields++;
    if (mode == YIELD_LINE_ADDED) recording->line_yields++;
    return !(recording->stop_at_yield > 0 && recording->yields >= recording->stop_at_yield);
}

}  // namespace

SearchSink SinkFor(RecordingSink* recording) {
    SearchSink sink = {RecordReport, RecordYield, 0, 0, recording};
    return sink;
}

std::string FailureRecord(const ResultValues* result) {
    std::string path = result->quoted ? std::string(result->quoted)
                                      : std::string(result->path_head) + result->path_tail;
    return "! failure " + std::to_string(result->failure) + " \"" + path + "\" reason " +
           std::to_string(result->reason);
}
