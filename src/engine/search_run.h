// Search run: compiles the expression, cuts the specification text into
// FileSpec records and walks each one.
#ifndef TRAWLEX_ENGINE_SEARCH_RUN_H
#define TRAWLEX_ENGINE_SEARCH_RUN_H

#include <stdint.h>

#include "common/trawlex.h"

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

#endif
