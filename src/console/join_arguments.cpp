// Joining the arguments into one command line. The shell has already split
// the words; an argument that the parser would split again, or lose, is
// written in quotes, with a caret before each quote inside it, so that each
// argument stays one token (a quote that a caret of its own escapes already
// gets no second one): one with a blank, an empty one (an empty
// expression still counts), and one that begins with a separator (which the
// parser would skip) or with a quote (which it would take as quoting). A
// quote elsewhere in an argument splits nothing and stays as it is, since a
// file specification has no escape that could stand for it.
#include "console/join_arguments.h"

#include "common/command_line.h"
#include "common/text_format.h"

static int NeedsQuotes(const char* arg, int isValue) {
    // A value that begins with a switch character (after "--") must not open a group.
    if (isValue && arg[0] == '-') return 1;
    if (arg[0] == '\0' || arg[0] == '"' || IsSpecSeparator((unsigned char)arg[0])) return 1;
    for (const char* p = arg; *p != '\0'; p++) {
        if (*p == ' ') return 1;
    }
    return 0;
}

// A caret escapes whatever follows it, so an odd run of carets at the end of
// an argument would take the blank after it, or the closing quote, and run
// the token on into the next argument; only at the end of the line does it
// stay the token's last character.
static int EndsInUnpairedCaret(const char* arg) {
    unsigned length = TextLength(arg);
    unsigned run = 0;
    while (run < length && arg[length - 1 - run] == '^') run++;
    return run % 2 == 1;
}

int JoinArguments(int count, char* const* args, const int* isValue, char* line, unsigned size) {
    OutText out;
    OutBegin(&out, line, size);
    for (int i = 0; i < count; i++) {
        if (i > 0) OutChar(&out, ' ');
        const char* arg = args[i];
        int quoted = NeedsQuotes(arg, isValue && isValue[i]);
        if (EndsInUnpairedCaret(arg) && (quoted || i + 1 < count)) return JOIN_CARET_AT_END;
        if (!quoted) {
            OutString(&out, arg);
            continue;
        }
        OutChar(&out, '"');
        int escaped = 0;   // the character here follows an unpaired caret
        for (const char* p = arg; *p != '\0'; p++) {
            // A quote that a caret of the argument already escapes needs no other.
            if (*p == '"' && !escaped) OutChar(&out, '^');
            OutChar(&out, *p);
            escaped = (*p == '^') && !escaped;
        }
        OutChar(&out, '"');
    }
    return out.cut ? JOIN_TOO_LONG : JOIN_OK;
}
