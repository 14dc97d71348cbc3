// File text scan: the file side of ScanText, and the entry that picks the mode.
#ifndef TRAWLEX_ENGINE_FILE_SCAN_H
#define TRAWLEX_ENGINE_FILE_SCAN_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/result_line.h"
#include "engine/shell_link.h"
#include "platform/platform.h"

enum {
    SCAN_CHUNK = 32768,
    SCAN_LOOKBACK = 2048,
    SCAN_BUFFER_SIZE = SCAN_LOOKBACK + SCAN_CHUNK + 1,
};

// Name mode (OPT_NAME_MATCH): 0 or RC_NO_MATCH. File mode: RC_NO_MATCH after
// the whole file or when it cannot be opened, RC_TERMINATED, or ErrorCode 6,
// 15, 16 or 17.
int ScanText(char* name, const PatternElement* elements, int count, unsigned options,
             uint32_t* files_found, char* error_text);

// File mode of ScanText with its results and its yield going to `sink`
// instead of the shell. Everything it uses lives in the call, so calls on
// several threads at once share nothing but the pattern, which they only read.
int ScanFileTo(const ResultSink* sink, char* name, const PatternElement* elements, int count,
               unsigned options, uint32_t* files_found, char* error_text);

// ScanFileTo on a file that is open already (a stream, such as standard
// input), shown under `name`; the file stays open for the caller to close.
int ScanOpenFileTo(const ResultSink* sink, char* name, PlatFile file,
                   const PatternElement* elements, int count, unsigned options,
                   uint32_t* files_found, char* error_text);

#endif
