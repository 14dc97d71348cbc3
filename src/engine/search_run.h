// Search run: compiles the expression, cuts the specification text into
// FileSpec records and walks each one.
#ifndef TRAWLEX_ENGINE_SEARCH_RUN_H
#define TRAWLEX_ENGINE_SEARCH_RUN_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/shell_link.h"
#include "platform/platform.h"

struct FileSpec {
    EdInt nameOffset;          // index where the name part begins
    EdInt patternCount;        // 0: the name part holds no wildcard character
    char* path;                // owned; length + 2 bytes
    PatternElement* pattern;   // owned; NAME_CAPACITY records, or null
};

// 0, RC_NO_MATCH, RC_TERMINATED, or a positive ErrorCode.
int RunSearch(const char* specText, const char* exprText, SearchOptions options,
              uint32_t* count, char* errorText);

int ParseFileSpec(const char** cursor, FileSpec* spec);

// A file specification given as one value and taken as it is (no quotes, no
// separators, any characters), or, with isStream, an input already open
// (standard input) that is scanned under `text` as its name.
struct SpecValue {
    const char* text;
    int isStream;
    PlatFile stream;
};

// RunSearch over `valueCount` values, as many as memory holds, instead of a
// specification text; none (or only empty ones) names the current directory.
int RunSearchValues(const SpecValue* values, int valueCount, const char* exprText,
                    SearchOptions options, uint32_t* count, char* errorText);

// What a run uses instead of the shell: a sink for the walk's own results and
// yields, and, when scan_file is set, whoever scans each selected file in its
// place (called as ScanText is, on the walk's thread; the file's lines and
// its count are its business). Without hooks a run reports to the shell and scans each file
// itself; with hooks but no scan_file it scans each file into the walk's sink.
struct SearchHooks {
    ResultSink walk;
    int (*scan_file)(void* context, char* path, const PatternElement* elements, int count,
                     unsigned options, uint32_t* filesFound, char* errorText);
    // With scan_file: the walk has ended with `result`; returns the run's
    // result once every file handed over has been scanned, before the
    // pattern the scans read is released. It may set the count and the text.
    int (*finish)(void* context, int result, uint32_t* count, char* errorText);
    void* context;
};

// Sets the hooks of the runs to come (0: none) and returns those it replaces.
// Set between runs, by the thread that runs them.
const SearchHooks* SetSearchHooks(const SearchHooks* hooks);

#endif
