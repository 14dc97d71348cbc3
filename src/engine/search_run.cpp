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

namespace {

// A specification from the `length` characters at `start`, taken as they are.
int BuildFileSpec(const char* start, unsigned length, FileSpec* spec) {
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
    int result = BuildFileSpec(start, (unsigned)(end - start), spec);
    if (result != 0) return result;
    *cursor = (*end != '\0') ? end + 1 : end;
    return 0;
}

namespace {

// The specifications of a text, into SpecTable: ERR_TOO_MANY_SPECS past MAX_FILE_SPECS.
int ParseSpecText(const char* specText, FileSpec* table, int* specCount) {
    const char* cursor = specText;
    for (;;) {
        while (IsSpecSeparator((unsigned char)*cursor)) cursor++;
        if (*cursor == '\0') return 0;
        const char* after = SkipEmptySpec(cursor);
        if (after) {
            cursor = after;
            continue;
        }
        if (*specCount == MAX_FILE_SPECS) return ERR_TOO_MANY_SPECS;
        int result = ParseFileSpec(&cursor, &table[*specCount]);
        if (result != 0) return result;
        (*specCount)++;
    }
}

// One specification per value, in a table as long as the values: an empty
// value names nothing and is dropped, as an empty quoted one is. A stream's
// record only carries its name; `kept` gets each record's value.
int SpecsFromValues(const SpecValue* values, int valueCount, FileSpec* table, int* specCount,
                    const SpecValue** kept) {
    for (int i = 0; i < valueCount; i++) {
        const char* text = values[i].text;
        if (text[0] == '\0') continue;
        int result = BuildFileSpec(text, TextLength(text), &table[*specCount]);
        if (result != 0) return result;
        kept[(*specCount)++] = &values[i];
    }
    return 0;
}

// A run over the specification text, or over the values when there are any.
int RunSpecs(const SearchSink* sink, const char* specText, const SpecValue* values,
             int valueCount, const char* exprText, SearchOptions options, uint32_t* count,
             char* errorText) {
    const PatternHeap* previousHeap = PatternMemory;
    PatternMemory = &PlatformHeap;
    // The two internal bits are the engine's own to set.
    unsigned runOptions = (unsigned)options & ~(unsigned)(OPT_NAME_MATCH | OPT_NESTED);
    int exprCount = 0;
    int specCount = 0;
    int result = 0;
    *count = 0;

    // More values than the fixed table holds get a table of their own.
    FileSpec* table = SpecTable;
    const SpecValue** kept = 0;
    if (values && valueCount > 0) {
        kept = (const SpecValue**)Platform->take((unsigned)valueCount * sizeof *kept);
        if (valueCount > MAX_FILE_SPECS)
            table = (FileSpec*)Platform->take((unsigned)valueCount * sizeof *table);
        if (!kept || !table) result = ERR_OUT_OF_MEMORY;
    }

    if (result == 0 && exprText[0] != '\0') {
        const char* text = exprText;
        result = CompilePattern(&text, ExprTable, &exprCount, EXPR_CAPACITY, runOptions);
    }
    if (result == 0 && kept) result = SpecsFromValues(values, valueCount, table, &specCount, kept);
    if (result == 0 && !kept) result = ParseSpecText(specText, table, &specCount);
    // The default specification is no stream. A text of separators and
    // empty specifications names nothing; values that are all empty name none.
    const SpecValue** streams = specCount > 0 ? kept : 0;
    if (result == 0 && specCount == 0 && (kept || specText[0] == '\0')) {
        result = DefaultFileSpec(&table[0]);
        if (result == 0) specCount = 1;
    }
    if (result == 0) {
        for (int i = 0; i < specCount; i++) {
#if !defined(TRAWLEX_REAL_16)
            if (streams && streams[i]->isStream) {
                result = WalkStream(sink, table[i].path, streams[i]->stream, ExprTable, exprCount,
                                    runOptions, count, errorText);
                if (result != 0 && result != RC_NO_MATCH) break;
                continue;
            }
#endif
            result = WalkSpec(sink, &table[i], ExprTable, exprCount, runOptions, count, errorText);
            if (result != 0 && result != RC_NO_MATCH) break;
        }
    }

    result = EndWalks(sink, result, count, errorText);
    ReleasePattern(ExprTable, exprCount);
    for (int i = specCount - 1; i >= 0; i--) ReleaseSpec(&table[i]);
    if (table != SpecTable && table) Platform->release(table);
    if (kept) Platform->release((void*)kept);
    PatternMemory = previousHeap;
    return result;
}

}  // namespace

int RunSearch(const SearchSink* sink, const char* specText, const char* exprText,
              SearchOptions options, uint32_t* count, char* errorText) {
    return RunSpecs(sink, specText, 0, 0, exprText, options, count, errorText);
}

#if !defined(TRAWLEX_REAL_16)
// The 16-bit program has no use for it, and its stack measure would count an
// entry that nothing calls by name as reachable through any pointer.
int RunSearchValues(const SearchSink* sink, const SpecValue* values, int valueCount,
                    const char* exprText, SearchOptions options, uint32_t* count,
                    char* errorText) {
    return RunSpecs(sink, "", values, valueCount, exprText, options, count, errorText);
}
#endif
