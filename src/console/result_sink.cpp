// The console's ReportResult. By the run's options a result becomes its
// result line on standard output (coloured on request), or, with -l and with
// --null while listing, only its path there and its notice on standard
// error, or, with -q, nothing: the first match ends the search.
#include "console/result_sink.h"

#include <stdlib.h>

#include "common/text_format.h"
#include "common/trawlex.h"
#include "console/colour.h"
#include "console/console_output.h"
#include "console/failure_message.h"
#include "console/terminal_text.h"
#include "engine/shell_link.h"

namespace {

ConsoleOptions Options;
int PathsOnly;       // standard output holds paths only
int Coloured;
int QuietMatched;
int FailuresTold;   // messages about entries that could not be searched
char PathEnd = '\n';

// Composed lines, and the same with marks and terminal-safe bytes.
char Composed[TERMINAL_LINE_SIZE];
char Shown[TERMINAL_LINE_SIZE];

int IsMatch(int kind) {
    return kind == RESULT_MATCH || kind == RESULT_FILE_HEADER || kind == RESULT_FILE_MATCH ||
           kind == RESULT_LISTED;
}

// The bytes a result line goes out as, its terminator included, in dest
// (size bytes, at least TERMINAL_LINE_SIZE); their count. Its own buffers
// only, so that threads may shape lines at once.
unsigned ShapeResult(const ResultValues* result, int fit, char end, char* dest, unsigned size) {
    char composed[TERMINAL_LINE_SIZE];
    ResultSpans spans;
    ComposeResultLine(result, fit, composed, sizeof composed, &spans);
    OutText out;
    OutBegin(&out, dest, size);
    if (!Coloured && !ConsoleStdoutIsTerminal()) {
        // Byte for byte: the composed line itself, its terminator in place of the NUL.
        OutChars(&out, composed, TextLength(composed));
        OutChar(&out, end);
        return out.length;
    }
    TextMark marks[COLOUR_MARKS_MAX];
    int markCount = Coloured ? ColourMarks(composed, result->kind, &spans, marks) : 0;
    OutTerminalText(&out, composed, TextLength(composed),
                    ConsoleStdoutIsTerminal() ? SHOW_SAFE : SHOW_AS_IS, marks, markCount);
    OutChar(&out, end);
    return out.length;
}

int WriteResult(const ResultValues* result, int fit, char end) {
    return ConsoleAddResult(Shown, ShapeResult(result, fit, end, Shown, sizeof Shown));
}

// The path alone, whole, as -l and --null give it.
int WritePath(const ResultValues* result) {
    ResultValues path = *result;
    path.kind = RESULT_LISTED;
    return WriteResult(&path, FIT_WHOLE_PATH, PathEnd);
}

// A notice, with the whole path, on standard error: standard output holds paths only.
int WriteNotice(const ResultValues* result) {
    int failed = ConsoleFlushResults();   // what came before it goes out before it
    ComposeResultLine(result, FIT_WHOLE_PATH, Composed, sizeof Composed, 0);
    ConsoleMessage(Composed);
    return failed;
}

}  // namespace

void ConsoleTellFailure(const char* text) {
    ConsoleFlushResults();   // the lines before it go out before it
    ConsoleMessage(text);
    FailuresTold++;
}

int ConsoleFailuresTold() { return FailuresTold; }

void ConsoleResultsBegin(const ConsoleOptions* options, int listing) {
    Options = *options;
    PathsOnly = options->filesWithMatches || (listing && options->nullEnds);
    PathEnd = PathsOnly && options->nullEnds ? '\0' : '\n';
    Coloured = ColourWanted(options->colorWhen, ConsoleStdoutIsTerminal(), getenv("TERM"),
                            getenv("NO_COLOR"));
    QuietMatched = 0;
    FailuresTold = 0;
}

int ConsoleQuietMatched() { return QuietMatched; }

int ConsoleLinesTakeThreads() { return !Options.quiet && !PathsOnly; }

int ConsoleShapeLine(const ResultValues* result, char* dest, unsigned size) {
    if (!ShowsConsoleLine(result)) return -1;
    return (int)ShapeResult(result, FIT_RESULT_PATH, '\n', dest, size);
}

int ReportResult(const ResultValues* result) {
    int kind = result->kind;
    if (kind == RESULT_CURRENT_FILE) {
        if (!ConsoleShowsProgress()) return 0;   // nothing to compose a label for
        ComposeResultLine(result, FIT_RESULT_PATH, Composed, sizeof Composed, 0);
        ConsoleShowCurrentFile(Composed);
        return 0;
    }
    // Told whatever the output holds, -q too, and the search goes on.
    if (ComposeFailureMessage(result, Composed, sizeof Composed) >= 0) {
        ConsoleTellFailure(Composed);
        return 0;
    }
    if (Options.quiet) {
        if (!IsMatch(kind)) return 0;
        QuietMatched = 1;
        return RC_STOP;
    }
    if (!PathsOnly) return WriteResult(result, FIT_RESULT_PATH, '\n');
    switch (kind) {
    case RESULT_MATCH:
    case RESULT_FILE_HEADER:
    case RESULT_LISTED:
        return WritePath(result);
    case RESULT_FILE_MATCH:
        return 0;
    case RESULT_NO_MATCH:
        return WriteResult(result, FIT_WHOLE_PATH, PathEnd);
    default:
        return WriteNotice(result);
    }
}
