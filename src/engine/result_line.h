// The result-line format: every line a search shows is composed here, from
// plain values the walk and the file scan hand over. The engine passes the
// values to the shell (ReportResult); the shell composes the text it shows,
// fitted as the results list has it, or with the whole path where a user
// copies or opens it.
#ifndef TRAWLEX_ENGINE_RESULT_LINE_H
#define TRAWLEX_ENGINE_RESULT_LINE_H

#include <stdint.h>

enum {
    WINDOW_WIDTH = 128,   // bytes of a matching line shown around its match
    CONTEXT_MAX = 256,    // bytes kept of the line where a line-crossing match began
    CONTEXT_LEAD = 127    // of them, at most this many before the match
};

#define NOT_FOUND_SUFFIX ":  ** Not found **"
#define UNAVAILABLE_SUFFIX ":  ** Unavailable **"
#define NO_MATCH_SUFFIX ":  ** No match **"

enum ResultKind {
    RESULT_MATCH,          // path:  [n]  window
    RESULT_FILE_HEADER,    // path:   (all-lines mode, before a file's first match)
    RESULT_FILE_MATCH,     //   [n]  window   (all-lines mode, under its header)
    RESULT_LISTED,         // a selected file's path (no expression)
    RESULT_NO_MATCH,       // path:  ** No match **
    RESULT_NOT_FOUND,      // path:  ** Not found **
    RESULT_UNAVAILABLE,    // path:  ** Unavailable **
    RESULT_TERMINATED,     // ** Terminated **
    RESULT_CURRENT_FILE    // the file or directory being searched (the label)
};

// A line's text, line_start up to (not including) line_end, with a match
// from match_start up to match_end.
struct ShownLine {
    const unsigned char* line_start;
    const unsigned char* line_end;
    const unsigned char* match_start;
    const unsigned char* match_end;
    int ends_at_lf;   // *line_end is the line's LF (not the end of a saved context)
};

// One result as the engine has it. The path is path_head followed by
// path_tail (the walk keeps a directory prefix and an entry name apart).
struct ResultValues {
    int kind;
    const char* path_head;
    const char* path_tail;
    int numbered;            // show "[line_number]" (match kinds)
    uint32_t line_number;
    ShownLine shown;         // match kinds
};

// Byte offsets into a composed line; a span that the line lacks is empty.
struct ResultSpans {
    unsigned path_start, path_end;       // the path, without its colon
    unsigned number_start, number_end;   // "[n]"
    unsigned match_start, match_end;     // the match inside the shown window
    unsigned text_start, text_end;       // the file's text shown, without the markers
};

enum { FIT_WHOLE_PATH = 0, FIT_RESULT_PATH = 1 };

// Composes the line for `result` into dest (size bytes, always terminated).
// FIT_RESULT_PATH gives the text the results list shows (RESULT_CURRENT_FILE
// fitted to the label's width); FIT_WHOLE_PATH the same line with the path in
// full. spans may be 0. Returns 0, or 1 when the line was cut to fit dest.
int ComposeResultLine(const ResultValues* result, int fit, char* dest, unsigned size,
                      ResultSpans* spans);

// Values of a result that has only a kind and a path (tail may be 0 for "").
void SetPathResult(ResultValues* result, int kind, const char* head, const char* tail);

#endif
