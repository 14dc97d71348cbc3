// The console's ReportResult: what each result of the search becomes.
#ifndef TRAWLEX_CONSOLE_RESULT_SINK_H
#define TRAWLEX_CONSOLE_RESULT_SINK_H

#include "console/console_options.h"

// Sets up the run's results from the console options; `listing` is nonzero
// when there is no expression. Call after ConsoleOutputBegin.
void ConsoleResultsBegin(const ConsoleOptions* options, int listing);

// Nonzero once -q saw its match; the search was then ended with ErrorCode 17.
int ConsoleQuietMatched();

#endif
