// The result-line format: every line a search shows is composed here, from
// plain values the walk and the file scan hand over. The engine passes the
// values to the run's sink (SearchSink); the sink composes the text it shows,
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
#define BINARY_MATCH_TEXT "binary file matches"

enum ResultKind {
    RESULT_MATCH,          // path:  [n]  window
    RESULT_FILE_HEADER,    // path:   (all-lines mode, before a file's first match)
    RESULT_FILE_MATCH,     //   [n]  window   (all-lines mode, under its header)
    RESULT_LISTED,         // a selected file's path (no expression)
    RESULT_NO_MATCH,       // path:  ** No match **
    RESULT_NOT_FOUND,      // path:  ** Not found **
    RESULT_UNAVAILABLE,    // path:  ** Unavailable **
    RESULT_TERMINATED,     // ** Terminated **
    RESULT_CURRENT_FILE,   // the file or directory being searched (the label)
    // An entry that could not be searched: `failure` says what failed. The
    // sink's answer decides the run: 0 goes on past the entry, an ErrorCode
    // ends the run with it. Composed as path:  ** Unavailable **.
    RESULT_FAILURE,
    // path:  binary file matches   (a file that holds NUL bytes, when the
    // run asks for OPT_BINARY_NOTICE: instead of its lines)
    RESULT_BINARY_MATCH
};

// What failed, for RESULT_FAILURE, and for RESULT_NOT_FOUND whether the
// specification named a path that does not exist (FAIL_NOT_FOUND).
enum FailureKind {
    FAIL_NONE = 0,
    FAIL_LISTING,       // a directory could not be listed; the path is the directory, `quoted` its pattern
    FAIL_OPEN,          // a file could not be opened (its Unavailable line came first)
    FAIL_CHANGED,       // listed as a file, it was something else when opened (Unavailable line first)
    FAIL_NOT_REGULAR,   // named directly, it is no plain file (Unavailable line first)
    FAIL_READ,          // reading failed (the path is in ErrorText)
    FAIL_SEEK,          // positioning failed (the path is in ErrorText)
    FAIL_NOT_FOUND      // RESULT_NOT_FOUND of a path without wildcards that names nothing
};

// A line's text, line_start up to (not including) line_end, with a match
// from match_start up to match_end.
struct ShownLine {
    const unsigned char* line_start;
    const unsigned char* line_end;
    const unsigned char* match_start;
    const unsigned char* match_end;
    int ends_at_lf;   // *line_end is the line's LF (not the end of a saved context)
    // The text is part of a longer line: the scan cut that line at a chunk's
    // end, or kept only so much of it around a match that crossed a line end.
    int cut_before;   // the line began before line_start
    int cut_after;    // it goes on after line_end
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
    int failure;             // a FailureKind: RESULT_FAILURE, RESULT_NOT_FOUND
    int reason;              // the system's number for why (Platform->last_error), 0 unknown
    const char* quoted;      // the text a message names instead of the path, or null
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

// How the dialog editions take a failure: FAIL_LISTING is a line of the
// results and the walk goes on; a read or seek error ends the run with its
// ErrorCode; the rest already have their Unavailable line. The line's
// ErrorCode is the dialog's own.
int FailureShowsLine(const ResultValues* result);
// Nonzero for any failure: RESULT_FAILURE, or the not-found line of a path
// without wildcards that names nothing (FAIL_NOT_FOUND).
int IsFailureResult(const ResultValues* result);
int FailureEndsRun(const ResultValues* result);   // the ErrorCode, or 0 to go on

#endif
