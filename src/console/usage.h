// The texts of -h/--help and --version.
#ifndef TRAWLEX_CONSOLE_USAGE_H
#define TRAWLEX_CONSOLE_USAGE_H

extern const char UsageText[];
extern const char VersionLine[];

#endif
