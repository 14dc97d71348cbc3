// Command-line parsing: switch groups, one expression, file specifications.
// Shared by the dialog edition (switches after "/" or "-") and the console
// edition (only "-", since "/" begins absolute paths there).
#ifndef TRAWLEX_COMMON_COMMAND_LINE_H
#define TRAWLEX_COMMON_COMMAND_LINE_H

#include "common/trawlex.h"

// Each output is a buffer and its size in bytes, terminator included; every
// size must be at least 1. The error text receives two characters, so 3 bytes
// hold it whole.
struct CommandLineOutputs {
    char* fileSpecText;
    unsigned fileSpecSize;
    char* expressionText;
    unsigned expressionSize;
    char* errorText;
    unsigned errorSize;
};

// Parses `text`. All three outputs are emptied first; switch bits are merged
// into *options (other bits stay). `switchChars` lists the characters that
// open a switch group. Returns 0, or ErrorCode 1, 2 or 4, with the offending
// two characters in errorText for 1. No output is written past its size: a
// text that does not fit is cut and *overflow (when given) is set to 1, else 0.
// The file-specification text can be longer than `text`, since a blank is put
// between specifications written without one.
int ParseCommandLine(const char* text, const CommandLineOutputs* outputs, SearchOptions* options,
                     const char* switchChars, int* overflow);

// What separates file specifications: white space (9 to 13, blank) or ';'.
// The search run splits the specification text by it too, and the console
// edition quotes an argument that begins with one.
int IsSpecSeparator(unsigned char c);

#endif
