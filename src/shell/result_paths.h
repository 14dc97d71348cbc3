// The full path of every line in the results list, kept beside the list for
// the life of the results, so that a fitted path still opens and copies as
// the file it names. Record N belongs to list line N; a new search clears
// the table together with the list.
#ifndef TRAWLEX_SHELL_RESULT_PATHS_H
#define TRAWLEX_SHELL_RESULT_PATHS_H

#include "common/trawlex.h"
#include "engine/result_line.h"

// A head and a tail of walk paths together, with the terminator.
enum { RESULT_PATH_SIZE = 2 * WALK_PATH_SIZE };

// What the record of one line says besides its path.
struct ResultLineInfo {
    int has_path;   // a path is kept for the line
    int openable;   // the line belongs to a file that can be opened
    // Where the list's text shows the (fitted) path; an empty span for a
    // line that shows none, such as an indented line under its header.
    unsigned shown_start, shown_end;
    // The file's line that the list line stands for: a match's own, 1 for a
    // header, a listed path or a file without a match, 0 for none.
    uint32_t line;
};

// Records the path of the line `result` is about to add, whose list text
// shows the path where `shown` (its spans as composed for the list) says.
// 0, or ERR_LIST_FULL when no memory is left for the record (the line must
// then not be added).
int KeepResultPath(const ResultValues* result, const ResultSpans* shown);

// Drops the record kept last, for a line that the list then refused.
void ForgetLastResultPath(void);

// Releases every block of the table.
void ClearResultPaths(void);

unsigned ResultPathCount(void);

// The record of `line`: its info, and its path in `path` (`size` bytes; ""
// when it has none). 0 when there is no such line.
int ReadResultPath(unsigned line, char* path, unsigned size, ResultLineInfo* info);

#endif
