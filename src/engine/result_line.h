// Result-line assembly shared by the walk and the file scan: lines whose path
// and suffix are fitted together, and the shown text of a matching line.
#ifndef TRAWLEX_ENGINE_RESULT_LINE_H
#define TRAWLEX_ENGINE_RESULT_LINE_H

#include "common/text_format.h"

#define NOT_FOUND_SUFFIX ":  ** Not found **"
#define UNAVAILABLE_SUFFIX ":  ** Unavailable **"
#define NO_MATCH_SUFFIX ":  ** No match **"

// Writes head, tail and suffix joined, fitted as a whole into
// RESULT_PATH_WIDTH characters keeping the first RESULT_PATH_HEAD, into dest
// (RESULT_PATH_WIDTH + 1 bytes). Any of the parts may be longer than a walk
// path: only the kept characters are read, so nothing is ever cut unseen.
void FitJoinedLine(char* dest, const char* head, const char* tail, const char* suffix);

// FitJoinedLine, then ReportLine(OUT_RESULT): 0 or ReportLine's code.
int ReportJoinedLine(const char* head, const char* tail, const char* suffix);

// A line's text, ls up to (not including) le, with a match from ms to me.
struct ShownLine {
    const unsigned char* ls;
    const unsigned char* le;
    const unsigned char* ms;
    const unsigned char* me;
    int ends_at_lf;   // *le is the line's LF (not the end of a saved context)
};

// Appends the window of at most WINDOW_WIDTH bytes around the match, with
// "...." where text was left out, a CR before the LF dropped, NUL shown as 0x01.
void AppendShownText(OutText* out, const ShownLine* line);

#endif
