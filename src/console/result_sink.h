// The console's ReportResult: what each result of the search becomes.
#ifndef TRAWLEX_CONSOLE_RESULT_SINK_H
#define TRAWLEX_CONSOLE_RESULT_SINK_H

#include "console/console_options.h"
#include "engine/result_line.h"

// Sets up the run's results from the console options; `listing` is nonzero
// when there is no expression. Call after ConsoleOutputBegin.
void ConsoleResultsBegin(const ConsoleOptions* options, int listing);

// Nonzero once -q saw its match; the search was then ended with RC_STOP.
int ConsoleQuietMatched();

// Writes the message about an entry that could not be searched to standard
// error, after the result lines before it, and counts it.
void ConsoleTellFailure(const char* text);

// The messages told so far: the search met entries it could not search.
int ConsoleFailuresTold();

// Nonzero when every result is a line of its own on standard output (no -q,
// no paths only), which a threaded search can shape on any thread.
int ConsoleLinesTakeThreads();

// The bytes `result` goes out as, its LF included, in dest (size bytes, at
// least TERMINAL_LINE_SIZE): their count, or -1 for a result told on
// standard error instead. Any thread.
int ConsoleShapeLine(const ResultValues* result, char* dest, unsigned size);

#endif
