// What the console says on standard error about an entry it could not
// search: the message's text first (the dialog's own where it has one), the
// entry in double quotes, then the system's reason.
#ifndef TRAWLEX_CONSOLE_FAILURE_MESSAGE_H
#define TRAWLEX_CONSOLE_FAILURE_MESSAGE_H

#include "engine/result_line.h"

// Nonzero when `result` is told as a message: a RESULT_FAILURE, or a
// specification without wildcards that names nothing.
int IsFailureMessage(const ResultValues* result);

// Nonzero when `result` is a line of standard output; a failure's message
// stands instead of its line.
int ShowsConsoleLine(const ResultValues* result);

// The message for `result` into dest (size bytes, always terminated): its
// length, or -1 when it is none. Any thread.
int ComposeFailureMessage(const ResultValues* result, char* dest, unsigned size);

#endif
