// Composing the editor's command line from the user's template.
#include "shell/editor_command.h"

#include "common/text_format.h"
#include "common/trawlex.h"
#include "pattern/scan.h"

namespace {

#define PATH_PLACEHOLDER "%path%"
#define LINE_PLACEHOLDER "%line%"

// 1 when `text` begins with `word`, ASCII letters folded.
int StartsWithFolded(const char* text, const char* word) {
    // A `text` shorter than `word` fails at its terminator, so the loop never reads past its end.
    for (; *word != '\0'; text++, word++)
        if (FoldByte((unsigned char)*text) != FoldByte((unsigned char)*word)) return 0;
    return 1;
}

int IsBlank(char c) { return c == ' ' || c == '\t'; }

// `quoted` tells that the template has already opened a quote before the path; a second one here
// would close it and leave the path bare.
void PutPath(OutText* out, const char* path, int quoted) {
    int quote = EDITION_QUOTES_ARGUMENTS && !quoted;
    if (quote) OutChar(out, '"');
    OutString(out, path);
    if (quote) OutChar(out, '"');
}

}  // namespace

int EndsWithFolded(const char* text, const char* end) {
    // The length test must come first: the lengths are unsigned, so `n - m` would wrap for a
    // `text` shorter than `end`.
    unsigned n = TextLength(text), m = TextLength(end);
    if (m > n) return 0;
    for (unsigned i = 0; i < m; i++)
        if (FoldByte((unsigned char)text[n - m + i]) != FoldByte((unsigned char)end[i])) return 0;
    return 1;
}

int IsFullProgramPath(const char* name) {
    // The backslash is required because "C:ed.exe" depends on the current directory of drive C.
    if (IsAsciiLetter((unsigned char)name[0]) && name[1] == ':' && name[2] == '\\') return 1;
    return name[0] == '\\' && name[1] == '\\' && name[2] != '\0';
}

int HasDirectoryPart(const char* name) {
    for (const char* p = name; *p != '\0'; p++)
        if (*p == '\\' || *p == '/' || *p == ':') return 1;
    return 0;
}

int ComposeEditorCommand(const char* command, const char* path, uint32_t line, char* program,
                         unsigned programSize, char* arguments, unsigned argumentsSize,
                         unsigned argumentsLimit) {
    program[0] = '\0';
    arguments[0] = '\0';
    // A quote inside the path would end its quoted argument early, and without quoting a blank
    // would split it in two.
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '"' || (!EDITION_QUOTES_ARGUMENTS && IsBlank(*p))) return EDITOR_UNSAFE_PATH;

    const char* at = command;
    while (IsBlank(*at)) at++;
    OutText name;
    OutBegin(&name, program, programSize);
    if (*at == '"') {
        const char* end = at + 1;
        while (*end != '\0' && *end != '"') end++;
        if (*end != '"') return EDITOR_NO_PROGRAM;
        OutChars(&name, at + 1, (unsigned)(end - at - 1));
        at = end + 1;
    } else {
        const char* end = at;
        while (*end != '\0' && !IsBlank(*end)) end++;
        OutChars(&name, at, (unsigned)(end - at));
        at = end;
    }
    if (name.cut) return EDITOR_TOO_LONG;
    // Reached by an empty or blank command, and by one that starts with an empty pair of quotes.
    if (program[0] == '\0') return EDITOR_NO_PROGRAM;
    while (IsBlank(*at)) at++;

    OutText out;
    OutBegin(&out, arguments, argumentsSize);
    int quoted = 0;
    int pathPut = 0;
    // Only the template is scanned, not the text put in, so a file named "%line%" keeps its name.
    while (*at != '\0') {
        if (StartsWithFolded(at, PATH_PLACEHOLDER)) {
            PutPath(&out, path, quoted);
            pathPut = 1;
            // `sizeof` counts the terminator: 7 - 1 skips the six characters of %path%.
            at += sizeof PATH_PLACEHOLDER - 1;
        } else if (StartsWithFolded(at, LINE_PLACEHOLDER)) {
            OutUnsigned(&out, line);
            at += sizeof LINE_PLACEHOLDER - 1;
        } else {
            if (*at == '"') quoted = !quoted;
            OutChar(&out, *at++);
        }
    }
    // A template without %path% gets the path last: `ed.exe /n` gives the arguments `/n
    // "C:\a.txt"` where the edition quotes.
    if (!pathPut) {
        if (out.length > 0 && !IsBlank(arguments[out.length - 1])) OutChar(&out, ' ');
        PutPath(&out, path, 0);
    }
    if (out.cut || out.length > argumentsLimit) {
        // Emptied so that the caller is not left with a cut command line.
        arguments[0] = '\0';
        return EDITOR_TOO_LONG;
    }
    return EDITOR_COMPOSED;
}
