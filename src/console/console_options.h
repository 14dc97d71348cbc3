// The console edition's own options, which the shared command-line parser
// does not know: -q, -l, --quiet, --files-with-matches, --null, --color,
// --encoding, --plain, --column, --hidden, --text. They are taken out of the
// arguments before these are joined for the parser; after "--" nothing is an
// option.
#ifndef TRAWLEX_CONSOLE_CONSOLE_OPTIONS_H
#define TRAWLEX_CONSOLE_CONSOLE_OPTIONS_H

enum { COLOR_AUTO = 0, COLOR_ALWAYS = 1, COLOR_NEVER = 2 };

struct ConsoleOptions {
    int quiet;              // -q: nothing on standard output, stop at the first match
    int filesWithMatches;   // -l: only the paths of files that match
    int nullEnds;           // --null: paths end with a NUL byte instead of a line feed
    int colorWhen;          // COLOR_AUTO, COLOR_ALWAYS or COLOR_NEVER
    int rawBytes;           // --encoding=none: no byte order mark is looked for
    int plain;              // --plain: grep's lines, path:text, every match, whole
    int column;             // --column: with --plain, the match's column after the line number
    int hidden;             // --hidden: the walk enters hidden entries too
    int text;               // --text: a file with NUL bytes shows its lines, no notice
};

enum {
    OPTIONS_OK = 0,
    OPTIONS_BAD_VALUE = 1,     // a --color=WHEN or --encoding=WHICH with another value
    OPTIONS_UNKNOWN_LONG = 2   // a --name that is none of ours
};

// Fills *options from `args` (`count` of them) and leaves in `kept` (room for
// `count`; it may be `args` itself), in order, the arguments that remain for
// the parser, *keptCount of them. The letters q and l are taken out of a
// switch group in place, and a group left with no letter is dropped. A "--"
// is kept, and so is everything after it, untouched. Returns OPTIONS_OK, or
// why the argument in *badArgument is refused.
int TakeConsoleOptions(int count, char** args, ConsoleOptions* options, char** kept,
                       int* keptCount, const char** badArgument);

#endif
