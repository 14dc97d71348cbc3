// Colour in the console's result lines: whether to use it, and where its
// marks go in a composed line. The sequences are grep's defaults, so a
// terminal set up for grep shows trawlex alike.
#ifndef TRAWLEX_CONSOLE_COLOUR_H
#define TRAWLEX_CONSOLE_COLOUR_H

#include "console/terminal_text.h"
#include "engine/result_line.h"

enum { COLOUR_MARKS_MAX = 8 };   // start and end of path, colon, number and match

// Nonzero when lines are coloured: always, never, or (auto) when standard
// output is a terminal, `term` is set and not "dumb", and `noColor` is unset
// or empty.
int ColourWanted(int when, int stdoutIsTerminal, const char* term, const char* noColor);

// The marks (COLOUR_MARKS_MAX at most) that colour the line `line` composed
// for a result of `kind` with `spans`: the path, the colon after it, the
// "[n]" and the match. Returns their count.
int ColourMarks(const char* line, int kind, const ResultSpans* spans, TextMark* marks);

enum { COLOUR_PATH = 0, COLOUR_SEPARATOR, COLOUR_NUMBER, COLOUR_MATCH };

// Adds the two marks that colour [start, end) as `what` to the `count` in
// marks (room for two more); the new count. An empty span adds none.
int ColourSpan(TextMark* marks, int count, unsigned start, unsigned end, int what);

#endif
