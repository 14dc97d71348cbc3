// The console's search sink. By the run's options a result becomes its
// result line on standard output (coloured on request); with --plain, grep's
// line (path:text, whole); with -l and with --null while listing, only its
// path there and its notice on standard error; with -q, nothing: the first
// match ends the search.
//
// A result is shaped first, on any thread, into the bytes it goes out as,
// behind one byte that names where they go; they are written in a second
// step, in the run's order. The threaded search keeps the two steps apart,
// one thread runs them one after the other: either way the output is the same.
#include "console/result_sink.h"

#include <stdlib.h>
#include <string.h>

#include "common/text_format.h"
#include "common/trawlex.h"
#include "console/colour.h"
#include "console/console_output.h"
#include "console/failure_message.h"
#include "console/match_marks.h"
#include "console/terminal_text.h"

namespace {

// Where shaped bytes go: the first byte of every shaped result.
enum {
    CHANNEL_OUT = 'O',      // standard output, as they are
    CHANNEL_NOTICE = 'E',   // a line for standard error (without its LF)
    CHANNEL_QUIET = 'Q'     // -q's match: nothing is written, the search ends
};

// Path, colons, number, column and the first match; then the other matches.
enum { LINE_MARKS_MAX = 16 + 2 * MORE_MATCHES_MAX };

ConsoleOptions Options;
int PathsOnly;       // standard output holds paths only
int Plain;           // --plain lines
int Coloured;
int QuietMatched;
int FailuresTold;   // messages about entries that could not be searched
char PathEnd = '\n';

// ConsoleReport's shaped bytes; one thread reports at a time.
char Shaped[TERMINAL_LINE_SIZE + 1];

int IsMatch(int kind) {
    return kind == RESULT_MATCH || kind == RESULT_FILE_HEADER || kind == RESULT_FILE_MATCH ||
           kind == RESULT_LISTED || kind == RESULT_BINARY_MATCH;
}

// The composed text as standard output shows it: with its marks, and
// terminal-safe on a terminal; byte for byte otherwise. Then `end`.
void OutShown(OutText* out, const char* text, unsigned length, const TextMark* marks,
              int markCount, char end) {
    if (markCount == 0 && !ConsoleStdoutIsTerminal()) {
        OutChars(out, text, length);
    } else {
        OutTerminalText(out, text, length, ConsoleStdoutIsTerminal() ? SHOW_SAFE : SHOW_AS_IS,
                        marks, markCount);
    }
    OutChar(out, end);
}

// Marks the matches of `text` after the first, which ends at `from`, as grep
// marks every match it shows; offsets are moved by `at`.
int MarkMoreMatches(TextMark* marks, int markCount, const char* text, unsigned length,
                    unsigned from, unsigned at) {
    MatchSpan more[MORE_MATCHES_MAX];
    int found = FindMoreMatches((const unsigned char*)text, length, from, more, MORE_MATCHES_MAX);
    for (int i = 0; i < found; i++)
        markCount = ColourSpan(marks, markCount, at + more[i].start, at + more[i].end, COLOUR_MATCH);
    return markCount;
}

// The line the Parts' format gives, fitted or with the whole path.
void OutResultLine(OutText* out, const ResultValues* result, int fit, char end) {
    char composed[TERMINAL_LINE_SIZE];
    ResultSpans spans;
    ComposeResultLine(result, fit, composed, sizeof composed, &spans);
    unsigned length = TextLength(composed);
    TextMark marks[LINE_MARKS_MAX];
    int markCount = Coloured ? ColourMarks(composed, result->kind, &spans, marks) : 0;
    if (markCount > 0 && spans.match_end > spans.match_start) {
        // The shown text runs to the line's end, or to the "...." of a window cut there.
        const ShownLine* shown = &result->shown;
        unsigned textEnd = length;
        if (shown->line_end - shown->line_start > WINDOW_WIDTH && length >= 4 &&
            memcmp(composed + length - 4, "....", 4) == 0)
            textEnd -= 4;
        markCount = MarkMoreMatches(marks, markCount, composed, textEnd, spans.match_end, 0);
    }
    OutShown(out, composed, length, marks, markCount, end);
}

// grep's line for a match: path, ":" (or NUL), the line number and the
// column with their colons when asked for, and the whole line as it is.
// A line the scan cut at a chunk's end shows "...." where it goes on.
void OutPlainLine(OutText* out, const ResultValues* result) {
    char composed[TERMINAL_LINE_SIZE];
    TextMark marks[LINE_MARKS_MAX];
    int markCount = 0;
    OutText line;
    OutBegin(&line, composed, sizeof composed);
    OutString(&line, result->path_head);
    OutString(&line, result->path_tail);
    markCount = ColourSpan(marks, markCount, 0, line.length, COLOUR_PATH);
    unsigned at = line.length;
    OutChar(&line, Options.nullEnds ? '\0' : ':');
    if (!Options.nullEnds) markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_SEPARATOR);
    const ShownLine* shown = &result->shown;
    if (result->numbered || Options.column) {
        at = line.length;
        OutUnsigned(&line, result->line_number);
        markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_NUMBER);
        at = line.length;
        OutChar(&line, ':');
        markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_SEPARATOR);
    }
    if (Options.column) {
        at = line.length;
        OutUnsigned(&line, (uint32_t)(shown->match_start - shown->line_start) + 1);
        markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_NUMBER);
        at = line.length;
        OutChar(&line, ':');
        markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_SEPARATOR);
    }
    if (shown->cut_before) OutString(&line, "....");
    unsigned textAt = line.length;
    OutChars(&line, (const char*)shown->line_start, (unsigned)(shown->line_end - shown->line_start));
    unsigned matchEnd = (unsigned)(shown->match_end - shown->line_start);
    markCount = ColourSpan(marks, markCount, textAt + (unsigned)(shown->match_start - shown->line_start),
                           textAt + matchEnd, COLOUR_MATCH);
    if (Coloured)
        markCount = MarkMoreMatches(marks, markCount, (const char*)shown->line_start,
                                    (unsigned)(shown->line_end - shown->line_start), matchEnd, textAt);
    if (shown->cut_after) OutString(&line, "....");
    OutShown(out, composed, line.length, marks, Coloured ? markCount : 0, '\n');
}

// grep's line for a file's notice: its path, ":" (or NUL), and the notice.
void OutPlainNotice(OutText* out, const ResultValues* result, const char* notice) {
    char composed[TERMINAL_LINE_SIZE];
    TextMark marks[LINE_MARKS_MAX];
    OutText line;
    OutBegin(&line, composed, sizeof composed);
    OutString(&line, result->path_head);
    OutString(&line, result->path_tail);
    int markCount = ColourSpan(marks, 0, 0, line.length, COLOUR_PATH);
    unsigned at = line.length;
    OutChar(&line, Options.nullEnds ? '\0' : ':');
    if (!Options.nullEnds) markCount = ColourSpan(marks, markCount, at, line.length, COLOUR_SEPARATOR);
    OutString(&line, notice);
    OutShown(out, composed, line.length, marks, Coloured ? markCount : 0, '\n');
}

// Shapes `result` into dest (size bytes): the channel byte and the bytes
// that go there. Their count, or -1 when the result shows nothing. Its own
// buffers only, so that threads may shape results at once.
int ShapeResult(const ResultValues* result, char* dest, unsigned size) {
    int kind = result->kind;
    OutText out;
    OutBegin(&out, dest, size);
    if (kind == RESULT_CURRENT_FILE) return -1;
    if (Options.quiet) {
        if (!IsMatch(kind)) return -1;
        OutChar(&out, CHANNEL_QUIET);
        return (int)out.length;
    }
    if (!PathsOnly && !Plain) {
        OutChar(&out, CHANNEL_OUT);
        OutResultLine(&out, result, FIT_RESULT_PATH, '\n');
        return (int)out.length;
    }
    switch (kind) {
    case RESULT_FILE_HEADER:
        if (Plain) return -1;   // grep's lines have no headers
        [[fallthrough]];        // the path, as for a match
    case RESULT_MATCH:
    case RESULT_FILE_MATCH:
        if (Plain && !Options.filesWithMatches) {
            OutChar(&out, CHANNEL_OUT);
            OutPlainLine(&out, result);
            return (int)out.length;
        }
        if (kind == RESULT_FILE_MATCH) return -1;   // its header gave the path
        [[fallthrough]];
    case RESULT_BINARY_MATCH:
        if (kind == RESULT_BINARY_MATCH && Plain && !Options.filesWithMatches) {
            OutChar(&out, CHANNEL_OUT);
            OutPlainNotice(&out, result, BINARY_MATCH_TEXT);
            return (int)out.length;
        }
        [[fallthrough]];
    case RESULT_LISTED: {
        ResultValues path = *result;
        path.kind = RESULT_LISTED;
        OutChar(&out, CHANNEL_OUT);
        OutResultLine(&out, &path, FIT_WHOLE_PATH, PathEnd);
        return (int)out.length;
    }
    case RESULT_NO_MATCH:
        OutChar(&out, CHANNEL_OUT);
        OutResultLine(&out, result, FIT_WHOLE_PATH, PathEnd);
        return (int)out.length;
    default:
        // A notice, with the whole path, on standard error: standard output
        // holds only what a reader of paths or grep's lines expects.
        OutChar(&out, CHANNEL_NOTICE);
        ComposeResultLine(result, FIT_WHOLE_PATH, dest + 1, size - 1, 0);
        return (int)(1 + TextLength(dest + 1));
    }
}

// Writes shaped bytes where their channel says: 0, ErrorCode 17 once the
// output failed, or RC_STOP for -q's match.
int WriteShaped(const char* shaped, unsigned length) {
    switch (shaped[0]) {
    case CHANNEL_QUIET:
        QuietMatched = 1;
        return RC_STOP;
    case CHANNEL_NOTICE: {
        int failed = ConsoleFlushResults();   // what came before it goes out before it
        ConsoleMessageChars(shaped + 1, length - 1);
        return failed;
    }
    default:
        return ConsoleAddResult(shaped + 1, length - 1);
    }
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
    Plain = options->plain && !listing;
    PathsOnly = options->filesWithMatches || (listing && (options->nullEnds || options->plain));
    PathEnd = PathsOnly && options->nullEnds ? '\0' : '\n';
    Coloured = ColourWanted(options->colorWhen, ConsoleStdoutIsTerminal(), getenv("TERM"),
                            getenv("NO_COLOR"));
    QuietMatched = 0;
    FailuresTold = 0;
}

int ConsoleQuietMatched() { return QuietMatched; }

int ConsoleMarkEveryMatch(const char* exprText, SearchOptions options) {
    return Coloured ? MatchMarksBegin(exprText, options) : 0;
}

int ConsoleShapeLine(const ResultValues* result, char* dest, unsigned size) {
    if (!ShowsConsoleLine(result)) return -1;   // told on standard error instead
    return ShapeResult(result, dest, size);
}

int ConsoleWriteLine(const char* shaped, unsigned length) { return WriteShaped(shaped, length); }

int ConsoleReport(void* context, const ResultValues* result) {
    (void)context;
    if (result->kind == RESULT_CURRENT_FILE) {
        if (!ConsoleShowsProgress()) return 0;   // nothing to compose a label for
        char label[TERMINAL_LINE_SIZE];
        ComposeResultLine(result, FIT_RESULT_PATH, label, sizeof label, 0);
        ConsoleShowCurrentFile(label);
        return 0;
    }
    // Told whatever the output holds, -q too, and the search goes on.
    char failure[TERMINAL_LINE_SIZE];
    if (ComposeFailureMessage(result, failure, sizeof failure) >= 0) {
        ConsoleTellFailure(failure);
        return 0;
    }
    int length = ShapeResult(result, Shaped, sizeof Shaped);
    return length < 0 ? 0 : WriteShaped(Shaped, (unsigned)length);
}
