#include "console/colour.h"

#include <string.h>

#include "console/console_options.h"

// SGR and erase-to-end-of-line, as grep writes them: the erase keeps a
// coloured background from running on to the line's end after a wrap.
#define SGR_PATH "\033[35m\033[K"
#define SGR_SEPARATOR "\033[36m\033[K"
#define SGR_NUMBER "\033[32m\033[K"
#define SGR_MATCH "\033[01;31m\033[K"
#define SGR_END "\033[m\033[K"

int ColourWanted(int when, int stdoutIsTerminal, const char* term, const char* noColor) {
    if (when == COLOR_ALWAYS) return 1;
    if (when == COLOR_NEVER) return 0;
    if (noColor != 0 && noColor[0] != '\0') return 0;
    if (term == 0 || strcmp(term, "dumb") == 0) return 0;
    return stdoutIsTerminal;
}

static int AddSpan(TextMark* marks, int count, unsigned start, unsigned end, const char* sequence) {
    if (end <= start) return count;
    marks[count].offset = start;
    marks[count].sequence = sequence;
    marks[count + 1].offset = end;
    marks[count + 1].sequence = SGR_END;
    return count + 2;
}

int ColourSpan(TextMark* marks, int count, unsigned start, unsigned end, int what) {
    static const char* const Sequences[] = {SGR_PATH, SGR_SEPARATOR, SGR_NUMBER, SGR_MATCH};
    return AddSpan(marks, count, start, end, Sequences[what]);
}

int ColourMarks(const char* line, int kind, const ResultSpans* spans, TextMark* marks) {
    int count = AddSpan(marks, 0, spans->path_start, spans->path_end, SGR_PATH);
    // The colon that closes the path; a listed path has none, and a fitted
    // line may have cut it away.
    if (kind != RESULT_LISTED && spans->path_end > spans->path_start && line[spans->path_end] == ':') {
        count = AddSpan(marks, count, spans->path_end, spans->path_end + 1, SGR_SEPARATOR);
    }
    count = AddSpan(marks, count, spans->number_start, spans->number_end, SGR_NUMBER);
    count = AddSpan(marks, count, spans->match_start, spans->match_end, SGR_MATCH);
    return count;
}
