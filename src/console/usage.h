// The texts of -h/--help and --version.
#ifndef TRAWLEX_CONSOLE_USAGE_H
#define TRAWLEX_CONSOLE_USAGE_H

// Exit status of a command line whose texts do not fit their buffers; the
// other failures exit with their ErrorCode.
enum { EXIT_TOO_LONG = 64 };

extern const char UsageText[];
extern const char VersionLine[];

#endif
