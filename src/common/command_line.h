// Command-line parsing: switch groups, one expression, file specifications.
// Shared by the dialog edition (switches after "/" or "-") and the console
// edition (only "-", since "/" begins absolute paths there).
#ifndef TRAWLEX_COMMON_COMMAND_LINE_H
#define TRAWLEX_COMMON_COMMAND_LINE_H

#include "common/trawlex.h"

struct CommandLineOutputs {
    char* fileSpecText;
    unsigned fileSpecSize;      // bytes, terminator included
    char* expressionText;
    unsigned expressionSize;
    char* errorText;
    unsigned errorSize;
};

// Parses `text` (which it may write terminators into). Switch bits are merged
// into *options. Returns 0, or ErrorCode 1, 2 or 4. No output is written past
// its size; *overflow is set to 1 when a text had to be cut.
int ParseCommandLine(char* text, const CommandLineOutputs* outputs, SearchOptions* options,
                     const char* switchChars, int* overflow);

#endif
