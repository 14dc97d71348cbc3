// Joining the arguments into one command line. The shell has already split
// the words; an argument that the parser would split again, or lose, is
// written in quotes, with a caret before each quote inside it, so that each
// argument stays one token: one with a blank or a quote, an empty one (an
// empty expression still counts), and one that begins with a separator
// (which the parser would skip).
#include "console/join_arguments.h"

#include "common/text_format.h"

static int IsSeparator(unsigned char c) { return (c >= 9 && c <= 13) || c == ' ' || c == ';'; }

static int NeedsQuotes(const char* arg) {
    if (arg[0] == '\0' || IsSeparator((unsigned char)arg[0])) return 1;
    for (const char* p = arg; *p != '\0'; p++) {
        if (*p == ' ' || *p == '"') return 1;
    }
    return 0;
}

int JoinArguments(int count, char* const* args, char* line, unsigned size) {
    OutText out;
    OutBegin(&out, line, size);
    for (int i = 0; i < count; i++) {
        if (i > 0) OutChar(&out, ' ');
        const char* arg = args[i];
        if (!NeedsQuotes(arg)) {
            OutString(&out, arg);
            continue;
        }
        OutChar(&out, '"');
        for (const char* p = arg; *p != '\0'; p++) {
            if (*p == '"') OutChar(&out, '^');
            OutChar(&out, *p);
        }
        OutChar(&out, '"');
    }
    return out.cut;
}
