// Every match within a shown text, for colour: the line a result carries
// names its first match only, and grep marks them all.
#ifndef TRAWLEX_CONSOLE_MATCH_MARKS_H
#define TRAWLEX_CONSOLE_MATCH_MARKS_H

#include "common/trawlex.h"

enum { MORE_MATCHES_MAX = 32 };   // marked after the first; more stay unmarked

struct MatchSpan {
    unsigned start, end;   // offsets into the text searched
};

// Compiles the run's expression once more, for the searches below; 0, or an
// ErrorCode (the run reports its own). Before any thread starts.
int MatchMarksBegin(const char* exprText, SearchOptions options);
void MatchMarksEnd();

// The matches that begin at or after `from` in the `length` bytes of `text`
// (taken as one line), one after the other and not overlapping: at most
// `max` of them in spans; their count. Any thread.
int FindMoreMatches(const unsigned char* text, unsigned length, unsigned from, MatchSpan* spans,
                    int max);

#endif
