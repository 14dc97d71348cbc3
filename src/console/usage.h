// The texts of -h/--help and --version.
#ifndef TRAWLEX_CONSOLE_USAGE_H
#define TRAWLEX_CONSOLE_USAGE_H

// Exit status of a command line refused before parsing or searching: its
// texts do not fit their buffers, or a caret would join two arguments. The
// other failures exit with their ErrorCode.
enum { EXIT_REFUSED = 64 };

extern const char UsageText[];
extern const char VersionLine[];

#endif
