// The further matches of a shown line: the matcher run over a copy of the
// rest of the line after each match, as a file of that one line. A pattern
// anchored at the line's start has no further match.
#include "console/match_marks.h"

#include <string.h>

#include "console/console_output.h"
#include "pattern/compiler.h"
#include "pattern/matcher.h"

namespace {

PatternElement Elements[EXPR_CAPACITY];
int ElementCount;
unsigned MatchOptions;

// One search over a copy of the rest of a line.
struct LineSearch {
    unsigned char* buffer;   // the copy, its LF after it
    unsigned length;
    int filled;
    const unsigned char* start;   // the match found, or null
    const unsigned char* end;
};

const int FOUND = 1;   // ends MatchText at the first match

int Fill(void* context, ReadState* rs) {
    LineSearch* search = (LineSearch*)context;
    if (search->filled) return RC_NO_MATCH;
    search->filled = 1;
    rs->text_end = search->buffer + search->length;
    rs->bytes_read = search->length + 1;
    return 0;
}

int Save(void*, const ReadState*, const unsigned char*) { return 0; }
int Restore(void*, ReadState*) { return 0; }
int Done(void*, const ReadState*) { return RC_NO_MATCH; }

int Report(void* context, const ReadState*, const MatchReport* match) {
    LineSearch* search = (LineSearch*)context;
    search->start = match->match_start;
    search->end = match->match_end;
    return FOUND;
}

}  // namespace

int MatchMarksBegin(const char* exprText, SearchOptions options) {
    ElementCount = 0;
    MatchOptions = (unsigned)options & OPT_CASE_SENSITIVE;
    if (exprText[0] == '\0') return 0;
    const char* text = exprText;
    int result = CompilePattern(&text, Elements, &ElementCount, EXPR_CAPACITY, MatchOptions);
    if (result != 0) MatchMarksEnd();
    return result;
}

void MatchMarksEnd() {
    ReleasePattern(Elements, ElementCount);
    ElementCount = 0;
}

int FindMoreMatches(const unsigned char* text, unsigned length, unsigned from, MatchSpan* spans,
                    int max) {
    if (ElementCount == 0 || Elements[0].kind == EK_LINE_START) return 0;
    // Room behind the LF, as the scan buffer has, for scans that read ahead.
    unsigned char copy[TERMINAL_LINE_SIZE + 64];
    memset(copy + sizeof copy - 64, 0, 64);
    int found = 0;
    while (found < max && from < length && length - from + 64 < sizeof copy) {
        unsigned rest = length - from;
        memcpy(copy, text + from, rest);
        memset(copy + rest, '\n', 1);
        LineSearch search = {copy, rest, 0, 0, 0};
        ReadState rs;
        memset(&rs, 0, sizeof rs);
        rs.buffer = copy;
        rs.text_end = copy;
        rs.pos = copy;
        rs.line_start = copy;
        rs.line_end = copy;
        rs.line_number = 1;
        ScanSide side = {&search, Fill, Save, Restore, Report, Done};
        if (MatchText(Elements, ElementCount, MatchOptions, &rs, &side) != FOUND) break;
        unsigned start = from + (unsigned)(search.start - copy);
        unsigned end = from + (unsigned)(search.end - copy);
        if (end > length) end = length;   // a match that took the line end
        if (end <= start) break;          // nothing more to mark
        spans[found].start = start;
        spans[found].end = end;
        found++;
        from = end;
    }
    return found;
}
