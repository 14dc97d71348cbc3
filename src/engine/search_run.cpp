// Search run: the engine's single entry point. Compiles the expression, cuts
// the specification text into FileSpec records (all of them before any is
// searched), walks each in turn, and releases every block the run took on
// every way out. Every block, the pattern language's included, comes from the
// platform heap.
#include "engine/search_run.h"

#include "common/command_line.h"
#include "common/text_format.h"
#include "engine/walk.h"
#include "pattern/compiler.h"
#include "platform/platform.h"

namespace {

// One run exists at a time; the tables are reused by every run.
PatternElement ExprTable[EXPR_CAPACITY];
FileSpec SpecTable[MAX_FILE_SPECS];

void* TakeFromPlatform(unsigned size) { return Platform->take(size); }
void ReleaseToPlatform(void* block) { Platform->release(block); }

const PatternHeap PlatformHeap = {TakeFromPlatform, ReleaseToPlatform};

int IsWildcard(char c) {
    return c == '*' || c == '?' || c == '<' || c == '>' || c == '[' || c == ']';
}

// `""`, or a quote that is the text's last character: a specification with
// an empty text, which names nothing. Returns where the text after it starts,
// or null when the cursor is at no such thing.
const char* SkipEmptySpec(const char* cursor) {
    if (cursor[0] != '"') return 0;
    if (cursor[1] == '\0') return cursor + 1;
    if (cursor[1] == '"') return cursor + 2;
    return 0;
}

// A name part that ends in an odd run of carets would have its last caret
// escape the ">" appended for the compile.
int EndsWithUnpairedCaret(const char* text, unsigned length) {
    unsigned run = 0;
    while (run < length && text[length - 1 - run] == '^') run++;
    return run % 2 == 1;
}

void ReleaseSpec(FileSpec* spec) {
    if (spec->pattern) {
        ReleasePattern(spec->pattern, spec->patternCount);
        Platform->release(spec->pattern);
    }
    if (spec->path) Platform->release(spec->path);
    spec->pattern = 0;
    spec->path = 0;
    spec->patternCount = 0;
    spec->nameOffset = 0;
}

// The default specification (an empty text) selects every entry: the system
// enumerates ALL_FILES_PATTERN and no name pattern applies, since "*.*"
// through the program's own matcher would skip every name without a dot.
int DefaultFileSpec(FileSpec* spec) {
    spec->nameOffset = 0;
    spec->patternCount = 0;
    spec->pattern = 0;
    spec->path = (char*)Platform->take(sizeof ALL_FILES_PATTERN + 1);
    if (!spec->path) return ERR_OUT_OF_MEMORY;
    CopyText(spec->path, sizeof ALL_FILES_PATTERN + 1, ALL_FILES_PATTERN);
    return 0;
}

}  // namespace

int ParseFileSpec(const char** cursor, FileSpec* spec) {
    const char* start = *cursor;
    const char* end;
    if (*start == '"') {
        start++;
        end = start;
        while (*end != '\0' && *end != '"') end++;
    } else {
        end = start;
        while (*end != '\0' && *end != ' ') end++;
    }
    unsigned length = (unsigned)(end - start);

    spec->nameOffset = 0;
    spec->patternCount = 0;
    spec->pattern = 0;
    spec->path = (char*)Platform->take(length + 2);
    if (!spec->path) return ERR_OUT_OF_MEMORY;
    for (unsigned i = 0; i < length; i++) spec->path[i] = start[i];
    spec->path[length] = '\0';

    unsigned nameOffset = 0;
    for (unsigned i = 0; i < length; i++) {
        if (spec->path[i] == PATH_SEPARATOR) nameOffset = i + 1;
    }
    spec->nameOffset = (EdInt)nameOffset;

    const char* name = spec->path + nameOffset;
    int wild = 0;
    for (const char* p = name; *p != '\0'; p++) {
        if (IsWildcard(*p)) wild = 1;
    }
    if (wild) {
        if (EndsWithUnpairedCaret(name, length - nameOffset)) {
            ReleaseSpec(spec);
            return ERR_EXPRESSION_INCOMPLETE;
        }
        spec->pattern = (PatternElement*)Platform->take(NAME_CAPACITY * sizeof(PatternElement));
        if (!spec->pattern) {
            ReleaseSpec(spec);
            return ERR_OUT_OF_MEMORY;
        }
        // The appended ">" makes the pattern reach the name's end.
        spec->path[length] = '>';
        spec->path[length + 1] = '\0';
        const char* text = name;
        int count = 0;
        int result = CompilePattern(&text, spec->pattern, &count, NAME_CAPACITY, OPT_NAME_MATCH);
        spec->path[length] = '\0';
        spec->patternCount = (EdInt)count;
        if (result != 0) {
            ReleaseSpec(spec);
            return result;
        }
    }

    *cursor = (*end != '\0') ? end + 1 : end;
    return 0;
}

int RunSearch(const char* specText, const char* exprText, SearchOptions options, uint32_t* count,
              char* errorText) {
    const PatternHeap* previousHeap = PatternMemory;
    PatternMemory = &PlatformHeap;
    // The two internal bits are the engine's own to set.
    unsigned runOptions = (unsigned)options & ~(unsigned)(OPT_NAME_MATCH | OPT_NESTED);
    int exprCount = 0;
    int specCount = 0;
    int result = 0;
    *count = 0;

    if (exprText[0] != '\0') {
        const char* text = exprText;
        result = CompilePattern(&text, ExprTable, &exprCount, EXPR_CAPACITY, runOptions);
    }
    if (result == 0 && specText[0] == '\0') {
        result = DefaultFileSpec(&SpecTable[0]);
        if (result == 0) specCount = 1;
    } else if (result == 0) {
        const char* cursor = specText;
        for (;;) {
            while (IsSpecSeparator((unsigned char)*cursor)) cursor++;
            if (*cursor == '\0') break;
            const char* after = SkipEmptySpec(cursor);
            if (after) {
                cursor = after;
                continue;
            }
            if (specCount == MAX_FILE_SPECS) {
                result = ERR_TOO_MANY_SPECS;
                break;
            }
            result = ParseFileSpec(&cursor, &SpecTable[specCount]);
            if (result != 0) break;
            specCount++;
        }
    }
    if (result == 0) {
        for (int i = 0; i < specCount; i++) {
            result = WalkSpec(&SpecTable[i], ExprTable, exprCount, runOptions, count, errorText);
            if (result != 0 && result != RC_NO_MATCH) break;
        }
    }

    result = EndWalks(result, count, errorText);
    ReleasePattern(ExprTable, exprCount);
    for (int i = specCount - 1; i >= 0; i--) ReleaseSpec(&SpecTable[i]);
    PatternMemory = previousHeap;
    return result;
}
