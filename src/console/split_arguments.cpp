// Splitting the arguments by the parser's own mode rule: a value is the
// expression while the mode is "expression next" (at the start, and after a
// t), and a file specification otherwise (after the expression, or after an
// f). Tracking the mode here lets the file values bypass the command line.
#include "console/split_arguments.h"

#include <string.h>

static int HasWhiteSpace(const char* arg) {
    for (const char* p = arg; *p != '\0'; p++) {
        if ((*p >= 9 && *p <= 13) || *p == ' ') return 1;
    }
    return 0;
}

int IsSwitchGroup(const char* arg) {
    // With white space in it the argument is joined in quotes: a value.
    return arg[0] == '-' && arg[1] != '\0' && !HasWhiteSpace(arg);
}

void SplitArguments(int count, char** args, char** parserArgs, int* isValue, int* parserCount,
                    char** files, int* fileCount) {
    int expressionNext = 1;
    int ended = 0;
    *parserCount = 0;
    *fileCount = 0;
    for (int i = 0; i < count; i++) {
        char* arg = args[i];
        if (!ended && strcmp(arg, "--") == 0) {
            ended = 1;
            continue;
        }
        if (!ended && IsSwitchGroup(arg)) {
            for (const char* p = arg + 1; *p != '\0'; p++) {
                if (*p == 'f' || *p == 'F') expressionNext = 0;
                if (*p == 't' || *p == 'T') expressionNext = 1;
            }
            isValue[*parserCount] = 0;
            parserArgs[(*parserCount)++] = arg;
            continue;
        }
        if (strcmp(arg, "-") == 0 || !expressionNext) {
            files[(*fileCount)++] = arg;
            continue;
        }
        isValue[*parserCount] = 1;
        parserArgs[(*parserCount)++] = arg;
        expressionNext = 0;
    }
}
