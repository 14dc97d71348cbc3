// Directory walk: one FileSpec, its directory entries, and on request its subtree.
#ifndef TRAWLEX_ENGINE_WALK_H
#define TRAWLEX_ENGINE_WALK_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/search_run.h"
#include "platform/platform.h"

struct EnumState {
    EdInt isOpen;
    EdInt startReason;   // the platform's reason when the enumeration could not start
    unsigned nameLength; // the name NextDirEntry gave last, counted once for the level
    PlatFind find;       // the platform's handle and current entry
};

// The end of a run's walks: `result`, or what the sink's finish makes of it.
int EndWalks(const SearchSink* sink, int result, uint32_t* count, char* errorText);

// Results and yields go to `sink`, and so do those of the files it scans.
int WalkSpec(const SearchSink* sink, const FileSpec* spec, const PatternElement* exprElements,
             int exprCount, unsigned options, uint32_t* count, char* errorText);

// A stream that is open already, as the walk treats a selected file: listed,
// or scanned under `name`. 0, RC_TERMINATED, or an ErrorCode.
int WalkStream(const SearchSink* sink, char* name, PlatFile stream, const PatternElement* exprElements, int exprCount,
               unsigned options, uint32_t* count, char* errorText);

// 0 with the entry's name in nameOut (WALK_PATH_SIZE bytes) and its length
// in state->nameLength, RC_NO_MORE, or ErrorCode 6 or 14.
int NextDirEntry(const char* pattern, unsigned mask, EnumState* state, char* nameOut,
                 char* errorText);

#endif
