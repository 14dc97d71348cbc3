// Pattern matcher: runs a compiled pattern over text held as complete lines.
//
// One state machine serves both modes. Name mode frames a file name as one line
// and needs nothing else. File mode gets its text and its effects (refill, save
// and restore of the scan position, report, end of file) from a ScanSide that
// the file scan supplies, so the pattern language opens, reads and reports nothing.
#ifndef TRAWLEX_PATTERN_MATCHER_H
#define TRAWLEX_PATTERN_MATCHER_H

#include "common/trawlex.h"

// The reading and scanning position. The matcher owns pos, line_start,
// line_end, element and line_number while it runs; the file side owns the
// rest, and its refill takes back the count of a forced LF that cut a line,
// which is no line end of the file.
struct ReadState {
    unsigned char* buffer;        // first byte of the region
    uint32_t bytes_read;          // file offset just after the last byte read
    EdInt front_carry;            // bytes the last refill carried to the front
    EdInt tail_carry;             // bytes after text_end that the next refill carries
    unsigned char* text_end;      // LF of the region's last complete line
    uint32_t line_number;         // first line 1; exact only with OPT_LINE_NUMBERS or OPT_COUNT_LINES
    unsigned char* pos;
    unsigned char* line_start;
    unsigned char* line_end;
    EdInt element;                // index of the element being matched
    // What identifies the buffer's contents, so a restore can re-read them.
    uint32_t buffer_offset;       // file offset of the buffer's first byte
    EdInt buffer_length;          // bytes of file text the buffer holds
    EdInt forced_lf;              // 1 when text_end is an LF the file side added
    uint32_t fill_count;          // refills so far
};

// What a match hands to the report.
struct MatchReport {
    const unsigned char* match_start;
    const unsigned char* match_end;   // one past the LF when the last element took the line end
    const unsigned char* line_start;  // the line where the match ended
    const unsigned char* line_end;
    uint32_t line_number;
};

// File-mode effects. Each returns 0 to go on, or a result that ends the scan
// and is returned by MatchText unchanged, with these exceptions:
// fill returns RC_NO_MATCH at the end of the file (the matcher then calls done).
struct ScanSide {
    void* context;
    // Refill: a fresh run of complete lines at rs->buffer, text_end on an LF.
    int (*fill)(void* context, ReadState* rs);
    // First line crossing of an attempt (the file side knows whether one is held).
    int (*save)(void* context, const ReadState* rs, const unsigned char* match_start);
    // Attempt failed: put back a held saved position, if any.
    int (*restore)(void* context, ReadState* rs);
    // Matched: write the result line(s); drops a held saved position.
    int (*report)(void* context, const ReadState* rs, const MatchReport* match);
    // End of the file, matched or not.
    int (*done)(void* context, const ReadState* rs);
};

// Name mode: 0 when `name` matches, RC_NO_MATCH when not. The name must be
// writable with room for one byte after its terminator; it is unchanged afterwards.
int MatchName(char* name, const PatternElement* elements, int count, unsigned options);
// The same by the state loop alone, without MatchName's shortcut for the
// commonest name patterns, whose answers must be the loop's.
int MatchNameByStates(char* name, const PatternElement* elements, int count, unsigned options);

// File mode: runs the states from Fill on; rs has been set up by the file side.
int MatchText(const PatternElement* elements, int count, unsigned options, ReadState* rs,
              const ScanSide* side);

#endif
