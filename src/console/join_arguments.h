// The program's arguments as one command line for ParseCommandLine.
#ifndef TRAWLEX_CONSOLE_JOIN_ARGUMENTS_H
#define TRAWLEX_CONSOLE_JOIN_ARGUMENTS_H

// Room for two full 1023-character texts, their quoting and the switches.
enum { CONSOLE_LINE_SIZE = 8192 };

// Joins `count` arguments with blanks into `line` (`size` bytes). Returns 0,
// or 1 when the line did not fit (it is then cut and must not be used).
int JoinArguments(int count, char* const* args, char* line, unsigned size);

#endif
