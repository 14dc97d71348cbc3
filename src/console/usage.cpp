// The usage summary: switches, the pattern language in brief, examples.
#include "console/usage.h"

#include <string.h>

// Holds the fixed texts of the help and version output, and finds a one-line answer for a switch
// that grep has and this program lacks. Each lookup walks its own table in row order and returns
// the hint of the first row that fits, or null. Several rows share one hint through a macro, so a
// letter and its long form give the same advice. Nothing here is written at run time: returned
// pointers refer to string literals, which stay valid for the whole run and must not be freed. The
// version and usage texts end in a line feed, the hints do not.
const char VersionLine[] = CONSOLE_VERSION_TEXT "\n";

namespace {

// What a grep user's letter or long option means here.
#define HINT_CASE "matching ignores case by default; -c makes it case sensitive"
#define HINT_EXPRESSION \
    "the expression is the first value, or the value after -t; there is one per search"
// Taken over unchanged, grep's forms would still be accepted but mean something else: the dot in
// foo.*bar is a literal dot here, and ^word is the character w taken as itself, then ord, with no
// tie to the line's start.
#define HINT_LANGUAGE \
    "the expression is no regular expression: foo.*bar is foo*bar, ^word is <word (see --help)"
// Only close, because a-z covers letters alone: " word2 " passes, since the 2 is outside the
// class, while "sword" fails on its s.
#define HINT_WORD "there is no whole-word match; a class on each side comes close: [~a-z]word[~a-z]"
#define HINT_INVERT "there is no inverted match; -m also lists the files without one"
#define HINT_CONTEXT "there are no context lines; -a shows every matching line, -n its number"
#define HINT_LINE "there is no whole-line match; <text> matches a line that holds text alone"
#define HINT_ONLY "there is no match-only output; --plain --column gives each line and its column"
// The letter table has no row for r, which is a valid switch here, so this text is reached through
// the long options only.
#define HINT_RECURSE "-s searches subdirectories (here -r is fast response)"
// The quotes in the example keep the shell from expanding the wildcard itself, which would leave
// -s no pattern to apply in the subdirectories.
#define HINT_INCLUDE "a file value's last part may hold wildcards: trawlex -s word 'src/*.c'"
#define HINT_COUNT "the status line on standard error counts the files found"
// For example, the literal text a[0] has to be given as a^[0^], or the brackets would form a
// class.
#define HINT_FIXED "the expression is literal but for * ? < > [ ] and ^; ^ before one takes it as it is"
#define HINT_NUMBER "-n shows line numbers"

// One row per exact letter: a hint meant for both cases needs two rows.
struct LetterHint {
    char letter;
    const char* hint;
};

// Case matters in these rows: e and E get different answers, and L and H stand alone because -l
// and -h are switches of this program. A and C have no context row, since the upper case forms of
// -a and -c are accepted here.
const LetterHint LetterHints[] = {
    {'i', HINT_CASE},       {'I', HINT_CASE},   {'e', HINT_EXPRESSION}, {'E', HINT_LANGUAGE},
    {'P', HINT_LANGUAGE},   {'w', HINT_WORD},   {'W', HINT_WORD},       {'v', HINT_INVERT},
    {'V', HINT_INVERT},     {'B', HINT_CONTEXT}, {'x', HINT_LINE},      {'X', HINT_LINE},
    {'o', HINT_ONLY},       {'O', HINT_ONLY},   {'L', "-l with -m lists the files with a match and, marked, those without"},
    {'H', "a result line always names its file"},
};

struct LongHint {
    const char* option;   // up to a "=" of the option given
    const char* hint;
};

// Row order carries no meaning, because the lookup accepts whole names only. The options whose
// short letters are taken here, such as --count and --fixed-strings, get their hints from this
// table alone.
const LongHint LongHints[] = {
    {"--ignore-case", HINT_CASE},
    {"--regexp", HINT_EXPRESSION},
    {"--extended-regexp", HINT_LANGUAGE},
    {"--perl-regexp", HINT_LANGUAGE},
    {"--basic-regexp", HINT_LANGUAGE},
    {"--fixed-strings", HINT_FIXED},
    {"--word-regexp", HINT_WORD},
    {"--line-regexp", HINT_LINE},
    {"--invert-match", HINT_INVERT},
    {"--context", HINT_CONTEXT},
    {"--before-context", HINT_CONTEXT},
    {"--after-context", HINT_CONTEXT},
    {"--only-matching", HINT_ONLY},
    {"--recursive", HINT_RECURSE},
    {"--dereference-recursive", HINT_RECURSE},
    {"--include", HINT_INCLUDE},
    {"--exclude", HINT_INCLUDE},
    {"--count", HINT_COUNT},
    {"--line-number", HINT_NUMBER},
};

}  // namespace

// Takes the bare letter, without its dash.
const char* SwitchLetterHint(char letter) {
    for (const LetterHint& hint : LetterHints) {
        if (hint.letter == letter) return hint.hint;
    }
    return 0;
}

// The option is given with its leading dashes and must not be null; a value after "=" is ignored.
const char* LongOptionHint(const char* option) {
    for (const LongHint& hint : LongHints) {
        size_t length = strlen(hint.option);
        // The byte after the name must end it. "--context=3" agrees with "--context" for 9 bytes
        // and has "=" next, so it fits; "--contextual" has "u" there and does not. Reading that
        // byte is within bounds, as the first length bytes were equal and held no NUL. An
        // abbreviation such as "--cont" already fails the comparison.
        if (strncmp(option, hint.option, length) == 0 &&
            (option[length] == '\0' || option[length] == '='))
            return hint.hint;
    }
    return 0;
}

// Adjacent literals join into one string, so a row without its \n still compiles and runs into the
// next. The pattern examples for grep users also stand in HINT_LANGUAGE; change both together. The
// header declares the array without a size, so other files must measure it with strlen, not
// sizeof.
const char UsageText[] =
    "Usage: trawlex [-acmnrslq] [-j N] [--plain [--column]] [--null] [--hidden]\n"
    "               [--color=WHEN] [--] [expression] [file ...]\n"
    "       trawlex [-acmnrslq] [-j N] [options] -f file ... [-t expression]\n"
    "       command | trawlex [options] expression\n"
    "Searches files for lines that match an expression and lists each file's first\n"
    "matching line (or all of them), or lists the selected files' paths.\n"
    "\n"
    "  expression  the first value given; without one, the selected files are listed\n"
    "  file        a file, a directory, a path whose last part holds wildcards, or -\n"
    "              (standard input); as many as the system passes. None: standard\n"
    "              input when it is a pipe or a file, else the current directory\n"
    "\n"
    "Switches (letters may be grouped: -sn; all but l and q also in upper case):\n"
    "  -a  show all matching lines of each file, below a header line\n"
    "  -c  case sensitive (otherwise ASCII letters match either case)\n"
    "  -m  also list the files that do not match\n"
    "  -n  show line numbers\n"
    "  -s  search subdirectories too (grep's -r)\n"
    "  -r  fast response: a listing looks for Ctrl-C after every name\n"
    "  -f  the values that follow are files (no expression before them)\n"
    "  -t  the next value is the expression\n"
    "  -g  accepted; changes nothing here\n"
    "  -j N, --threads=N  search with N threads, 1 to 32 (default: the processors,\n"
    "      at most 10); the output is that of one thread, in the same order\n"
    "  -l, --files-with-matches  only the path of each file that matches, in full\n"
    "  -q, --quiet  write nothing, stop at the first match; the exit status tells\n"
    "  --plain     grep's lines: path:text for every matching line (path:line:text\n"
    "              with -n), whole paths and whole lines, no header lines\n"
    "  --column    with --plain, the match's column after the line number\n"
    "  --null      end each path of -l, a listing or --plain with a NUL byte\n"
    "  --hidden    also search names beginning with a dot that wildcards and -s find\n"
    "  --text      show the lines of files with NUL bytes, not \"binary file matches\"\n"
    "  --color[=WHEN]  colour paths, line numbers and matches: auto (the default;\n"
    "              a terminal, TERM not dumb, NO_COLOR unset or empty), always, never\n"
    "  --encoding=WHICH  auto (the default): a file that begins with a UTF-16 byte\n"
    "              order mark is searched as its text in UTF-8, a UTF-8 mark is\n"
    "              skipped; none: every file as its bytes\n"
    "  --          every argument after it is a value\n"
    "  -h, --help  this summary     --version  the version\n"
    "\n"
    "Pattern language (expressions, and names holding any of *?<>[]):\n"
    "  *       any run of characters      ?      any one character\n"
    "  <       start of the line          >      end of the line\n"
    "  [a-z0]  one of the class           [~0-9] one character not in the class\n"
    "  ^n ^r ^t  line feed, CR, tab       ^x41 ^65  the character of that code\n"
    "  ^c      the character c itself: ^* ^? ^< ^> ^[ ^] ^^ ^- ^\"\n"
    "grep's foo.*bar is foo*bar, ^word is <word; case is ignored unless -c.\n"
    "A value beginning with - is a switch group: write ^- for an expression that\n"
    "begins with it, ./-name for such a file, or -- before them.\n"
    "\n"
    "Examples:\n"
    "  trawlex -n include /usr/include/stdio.h\n"
    "  trawlex -s -a -n TODO src            every TODO line of every file below src\n"
    "  trawlex --plain -s -n --column TODO src   the same for an editor's quickfix\n"
    "  ps aux | trawlex bash                the first line of the pipe with bash\n"
    "  trawlex -s -f 'src/*.cpp'            list the .cpp files below src\n"
    "  trawlex '<#define' /usr/include/stdio.h\n"
    "  trawlex -s -m 'copyright' .          also name the files without it\n"
    "  trawlex -sl --null TODO src | xargs -0 wc -l\n"
    "  if trawlex -q needle notes.txt; then echo found; fi\n"
    "\n"
    "Results go to standard output, messages and the closing status line to\n"
    "standard error (with -l, --plain, and when listing with --null, also the Not\n"
    "found and Unavailable notices). On a terminal, control characters from files\n"
    "and names are shown as ?. Ctrl-C stops the search; a second Ctrl-C ends at once.\n"
    "Exit status: 0 a match was found (listing: a file), 1 none, 2 an error (the\n"
    "command line, the search, or writing the results); stopped by Ctrl-C, the\n"
    "program ends by SIGINT (130 where SIGINT is ignored).\n";
