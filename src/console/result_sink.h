// The console's search sink: what each result of the search becomes.
#ifndef TRAWLEX_CONSOLE_RESULT_SINK_H
#define TRAWLEX_CONSOLE_RESULT_SINK_H

#include "common/trawlex.h"
#include "console/console_options.h"
#include "engine/result_line.h"

// Sets up the run's results from the console options; `listing` is nonzero
// when there is no expression. Call after ConsoleOutputBegin.
void ConsoleResultsBegin(const ConsoleOptions* options, int listing);

// With colour, readies the marks of every match the lines show, for the
// run's expression and options. 0, or an ErrorCode (the run reports its own).
int ConsoleMarkEveryMatch(const char* exprText, SearchOptions options);

// The search sink's report: the result told, written or shown as the
// current file. 0, ErrorCode 17 once the output has failed, or RC_STOP once
// -q has its match. One thread reports at a time.
int ConsoleReport(void* context, const ResultValues* result);

// Nonzero once -q saw its match; the search was then ended with RC_STOP.
int ConsoleQuietMatched();

// Writes the message about an entry that could not be searched to standard
// error, after the result lines before it, and counts it.
void ConsoleTellFailure(const char* text);

// The messages told so far: the search met entries it could not search.
int ConsoleFailuresTold();

// What `result` goes out as, shaped in dest (size bytes, at least
// TERMINAL_LINE_SIZE + 1): a byte that names where, then the bytes, their
// LF or NUL included. Their count, or -1 when the result shows nothing. Any thread.
int ConsoleShapeLine(const ResultValues* result, char* dest, unsigned size);

// Writes what ConsoleShapeLine shaped: 0, ErrorCode 17 once the output has
// failed, or RC_STOP once -q has its match. One call at a time, in order.
int ConsoleWriteLine(const char* shaped, unsigned length);

#endif
