// Search run: compiles the expression, cuts the specification text into
// FileSpec records and walks each one.
#ifndef TRAWLEX_ENGINE_SEARCH_RUN_H
#define TRAWLEX_ENGINE_SEARCH_RUN_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/search_sink.h"
#include "platform/platform.h"

struct FileSpec {
    EdInt nameOffset;          // index where the name part begins
    EdInt patternCount;        // 0: the name part holds no wildcard character
    char* path;                // owned; length + 2 bytes
    PatternElement* pattern;   // owned; NAME_CAPACITY records, or null
};

// 0, RC_NO_MATCH, RC_TERMINATED, or a positive ErrorCode (or what the
// sink ends the run with: RC_STOP). Every result and yield of the run goes
// to `sink`; with its scan_file set, so does every selected file.
int RunSearch(const SearchSink* sink, const char* specText, const char* exprText,
              SearchOptions options, uint32_t* count, char* errorText);

int ParseFileSpec(const char** cursor, FileSpec* spec);

// 1 for a character that makes a specification's name part a pattern.
inline int IsWildcard(char c) {
    return c == '*' || c == '?' || c == '<' || c == '>' || c == '[' || c == ']';
}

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
int RunSearchValues(const SearchSink* sink, const SpecValue* values, int valueCount,
                    const char* exprText, SearchOptions options, uint32_t* count,
                    char* errorText);

#endif
