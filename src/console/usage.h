// The texts of -h/--help and --version.
#ifndef TRAWLEX_CONSOLE_USAGE_H
#define TRAWLEX_CONSOLE_USAGE_H

// The console edition's own name and version; the number is the package's.
#define CONSOLE_VERSION_TEXT "TRAWLEX/Linux 1.00"

extern const char UsageText[];
extern const char VersionLine[];

// One line for a grep user whose switch letter is invalid here, or null.
const char* SwitchLetterHint(char letter);

// The same for a long option of grep's that is none of ours, or null.
const char* LongOptionHint(const char* option);

#endif
