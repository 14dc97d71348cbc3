// File text scan: one file's lines into the run's sink.
#ifndef TRAWLEX_ENGINE_FILE_SCAN_H
#define TRAWLEX_ENGINE_FILE_SCAN_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/result_line.h"
#include "engine/search_sink.h"
#include "platform/platform.h"

enum {
    SCAN_CHUNK = 32768,
    SCAN_LOOKBACK = 2048,
    SCAN_BUFFER_SIZE = SCAN_LOOKBACK + SCAN_CHUNK + 1,
    // Where the edition reads several chunks at once, a file's chunks after
    // its first come through a larger block, read SCAN_STAGE_CHUNKS chunks
    // at a time: the scan takes each chunk where it lies, with the carried
    // start of a line right before it, so that the lines, their numbers and
    // every cut are those of reading one chunk at a time.
    SCAN_STAGE_CHUNKS = EDITION_STAGE_CHUNKS,
    SCAN_STAGE_SIZE = SCAN_LOOKBACK + SCAN_STAGE_CHUNKS * SCAN_CHUNK + 1,
    // Where the layer has views, a file of at least this many bytes is
    // viewed in place of the stage, and its chunks are taken where they lie
    // in the view: the same chunks, without the copy a read makes.
    SCAN_VIEW_LEAST = 64 * 1048576,
};

// One file's scan, opened by its name, with its results and its yields
// going to `sink` (its report and yield alone). RC_NO_MATCH after the whole
// file or when it cannot be opened, RC_TERMINATED, or ErrorCode 6, 15, 16 or
// 17. Everything it uses lives in the call, so calls on several threads at
// once share nothing but the pattern, which they only read.
int ScanFileTo(const SearchSink* sink, char* name, const PatternElement* elements, int count,
               unsigned options, uint32_t* files_found, char* error_text);

// ScanFileTo on a file that is open already (a stream, such as standard
// input), shown under `name`; the file stays open for the caller to close.
int ScanOpenFileTo(const SearchSink* sink, char* name, PlatFile file,
                   const PatternElement* elements, int count, unsigned options,
                   uint32_t* files_found, char* error_text);

#endif
