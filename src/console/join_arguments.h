// The program's arguments as one command line for ParseCommandLine.
#ifndef TRAWLEX_CONSOLE_JOIN_ARGUMENTS_H
#define TRAWLEX_CONSOLE_JOIN_ARGUMENTS_H

// Room for two full 1023-character texts, their quoting and the switches.
enum { CONSOLE_LINE_SIZE = 8192 };

enum {
    JOIN_OK = 0,
    JOIN_TOO_LONG = 1,        // the line did not fit (it is cut and must not be used)
    JOIN_CARET_AT_END = 2     // an argument's last ^ would take the character after it
};

// Joins `count` arguments with blanks into `line` (`size` bytes); an
// argument with `isValue` set (isValue may be null) is never a switch group.
// Returns JOIN_OK, or why the line must not be parsed.
int JoinArguments(int count, char* const* args, const int* isValue, char* line, unsigned size);

#endif
