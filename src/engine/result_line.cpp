// Result-line assembly: fitted path lines and the window of a matching line.
#include "engine/result_line.h"

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine/shell_link.h"

namespace {

// The character at `index` of head, tail and suffix taken as one text.
char JoinedAt(const char* const parts[3], const unsigned lengths[3], unsigned index) {
    for (int i = 0; i < 3; i++) {
        if (index < lengths[i]) return parts[i][index];
        index -= lengths[i];
    }
    return '\0';
}

}  // namespace

void FitJoinedLine(char* dest, const char* head, const char* tail, const char* suffix) {
    const char* parts[3] = {head, tail, suffix};
    unsigned lengths[3];
    unsigned total = 0;
    for (int i = 0; i < 3; i++) {
        lengths[i] = TextLength(parts[i]);
        total += lengths[i];
    }
    // The same text AbbreviatePath makes of the joined parts: whole below the
    // width, otherwise its first head characters, "....", and its last ones.
    unsigned at = 0;
    if (total < RESULT_PATH_WIDTH) {
        for (unsigned i = 0; i < total; i++) dest[at++] = JoinedAt(parts, lengths, i);
    } else {
        unsigned tailKept = RESULT_PATH_WIDTH - RESULT_PATH_HEAD - 4;
        for (unsigned i = 0; i < RESULT_PATH_HEAD; i++) dest[at++] = JoinedAt(parts, lengths, i);
        for (int i = 0; i < 4; i++) dest[at++] = '.';
        for (unsigned i = total - tailKept; i < total; i++) dest[at++] = JoinedAt(parts, lengths, i);
    }
    dest[at] = '\0';
}

int ReportJoinedLine(const char* head, const char* tail, const char* suffix) {
    char line[RESULT_PATH_WIDTH + 1];
    FitJoinedLine(line, head, tail, suffix);
    return ReportLine(OUT_RESULT, line);
}

void AppendShownText(OutText* out, const ShownLine* line) {
    const long width = WINDOW_WIDTH;
    const unsigned char* start = line->ls;
    const unsigned char* end = line->le;
    if (line->le - line->ls > width) {
        long span = line->me - line->ms;
        if (span >= width) {
            start = line->ms;
        } else {
            long lead = (width - span) / 2;
            if (lead > line->ms - line->ls) lead = line->ms - line->ls;
            start = line->ms - lead;
        }
        if (line->le - start < width) start = line->le - width;
        end = start + width;
    }
    int before = start > line->ls;
    int after = end < line->le;
    // A CR that ends the shown text belongs to the line end, unless the text
    // is a saved context, which stops before the LF.
    if (line->ends_at_lf && end == line->le && end > start && end[-1] == '\r') end--;

    if (before) OutString(out, "....");
    // One pass over the shown bytes, cut like OutChars where the room ends.
    unsigned count = (unsigned)(end - start);
    unsigned room = out->size - 1 - out->length;
    if (count > room) {
        count = room;
        out->cut = 1;
    }
    char* dest = out->buffer + out->length;
    for (unsigned i = 0; i < count; i++) {
        // A NUL would cut the line short wherever it is shown.
        dest[i] = start[i] == 0 ? (char)0x01 : (char)start[i];
    }
    out->length += count;
    out->buffer[out->length] = '\0';
    if (after) OutString(out, "....");
}
