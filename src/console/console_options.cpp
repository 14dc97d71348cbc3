// Picks the console's own options out of the program's arguments. Only
// lower-case q and l are taken from a switch group: the parser reads the
// other letters in either case, but an upper-case L is another thing to a
// grep user (the files without a match), so -L and -Q stay invalid switches.
#include "console/console_options.h"

#include <string.h>

static int TakeColor(const char* arg, ConsoleOptions* options) {
    const char* value = 0;
    if (strcmp(arg, "--color") == 0 || strcmp(arg, "--colour") == 0) return 1;   // auto, as grep
    if (strncmp(arg, "--color=", 8) == 0) value = arg + 8;
    if (strncmp(arg, "--colour=", 9) == 0) value = arg + 9;
    if (value == 0) return 0;
    if (strcmp(value, "auto") == 0) {
        options->colorWhen = COLOR_AUTO;
    } else if (strcmp(value, "always") == 0) {
        options->colorWhen = COLOR_ALWAYS;
    } else if (strcmp(value, "never") == 0) {
        options->colorWhen = COLOR_NEVER;
    } else {
        return -1;
    }
    return 1;
}

// --encoding=auto (the default: a UTF-16 or UTF-8 mark tells) or none (bytes as they are).
static int TakeEncoding(const char* arg, ConsoleOptions* options) {
    if (strncmp(arg, "--encoding=", 11) != 0) return 0;
    const char* value = arg + 11;
    if (strcmp(value, "auto") == 0) {
        options->rawBytes = 0;
    } else if (strcmp(value, "none") == 0) {
        options->rawBytes = 1;
    } else {
        return -1;
    }
    return 1;
}

// A long option of ours: 1 when taken, 0 when not ours, -1 for a bad value.
static int TakeLongOption(const char* arg, ConsoleOptions* options) {
    if (strcmp(arg, "--quiet") == 0) {
        options->quiet = 1;
        return 1;
    }
    if (strcmp(arg, "--files-with-matches") == 0) {
        options->filesWithMatches = 1;
        return 1;
    }
    if (strcmp(arg, "--null") == 0) {
        options->nullEnds = 1;
        return 1;
    }
    int taken = TakeEncoding(arg, options);
    if (taken != 0) return taken;
    if (strcmp(arg, "--plain") == 0) {
        options->plain = 1;
        return 1;
    }
    if (strcmp(arg, "--column") == 0) {
        options->column = 1;
        return 1;
    }
    if (strcmp(arg, "--hidden") == 0) {
        options->hidden = 1;
        return 1;
    }
    if (strcmp(arg, "--text") == 0) {
        options->text = 1;
        return 1;
    }
    return TakeColor(arg, options);
}

static int IsWhiteSpace(char c) { return (c >= 9 && c <= 13) || c == ' '; }

// Takes q and l out of the group `arg` ("-..."); 1 when anything remains. The
// group ends where the parser ends it, at white space.
static int TakeLetters(char* arg, ConsoleOptions* options) {
    char* to = arg + 1;
    const char* from = arg + 1;
    for (; *from != '\0' && !IsWhiteSpace(*from); from++) {
        if (*from == 'q') {
            options->quiet = 1;
        } else if (*from == 'l') {
            options->filesWithMatches = 1;
        } else {
            *to++ = *from;
        }
    }
    while (*from != '\0') *to++ = *from++;
    int remains = to > arg + 1;
    *to = '\0';
    return remains;
}

int TakeConsoleOptions(int count, char** args, ConsoleOptions* options, char** kept,
                       int* keptCount, const char** badArgument) {
    options->quiet = 0;
    options->filesWithMatches = 0;
    options->nullEnds = 0;
    options->colorWhen = COLOR_AUTO;
    options->rawBytes = 0;
    options->plain = 0;
    options->column = 0;
    options->hidden = 0;
    options->text = 0;
    *keptCount = 0;
    int ended = 0;   // a "--" came: the rest are values
    for (int i = 0; i < count; i++) {
        char* arg = args[i];
        if (ended) {
            kept[(*keptCount)++] = arg;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            ended = 1;
        } else if (arg[0] == '-' && arg[1] == '-') {
            int taken = TakeLongOption(arg, options);
            if (taken != 1) {
                *badArgument = arg;
                return taken < 0 ? OPTIONS_BAD_VALUE : OPTIONS_UNKNOWN_LONG;
            }
            continue;
        } else if (arg[0] == '-' && arg[1] != '\0' && strchr(arg, ' ') == 0) {
            // With a blank the argument is joined in quotes: a value, not switches.
            if (!TakeLetters(arg, options)) continue;
        }
        kept[(*keptCount)++] = arg;
    }
    return OPTIONS_OK;
}
