// The console edition's own options, which the shared command-line parser
// does not know: -q, -l, --quiet, --files-with-matches, --null, --color,
// --encoding. They
// are taken out of the arguments before these are joined for the parser.
#ifndef TRAWLEX_CONSOLE_CONSOLE_OPTIONS_H
#define TRAWLEX_CONSOLE_CONSOLE_OPTIONS_H

enum { COLOR_AUTO = 0, COLOR_ALWAYS = 1, COLOR_NEVER = 2 };

struct ConsoleOptions {
    int quiet;              // -q: nothing on standard output, stop at the first match
    int filesWithMatches;   // -l: only the paths of files that match
    int nullEnds;           // --null: paths end with a NUL byte instead of a line feed
    int colorWhen;          // COLOR_AUTO, COLOR_ALWAYS or COLOR_NEVER
    int rawBytes;           // --encoding=none: no byte order mark is looked for
};

// Fills *options from `args` (`count` of them) and leaves in `kept` (room for
// `count`; it may be `args` itself), in order, the arguments that remain for
// the parser, *keptCount of them. The letters q and l are taken out of a switch group in place, and a
// group left with no letter is dropped. Returns 0, or 1 with the argument of
// a --color whose value is none of auto, always and never, or of an
// --encoding whose value is neither auto nor none, in *badArgument.
int TakeConsoleOptions(int count, char** args, ConsoleOptions* options, char** kept,
                       int* keptCount, const char** badArgument);

#endif
