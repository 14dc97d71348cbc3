// The result-line format: fitted and whole paths, the markers of path lines,
// the line number and the window of a matching line.
#include "engine/result_line.h"

#include "common/edition.h"
#include "common/messages.h"
#include "common/text_format.h"
#include "common/trawlex.h"

namespace {

// The path with `suffix` (part of the fitting when fitted), into spans.
void OutPath(OutText* out, const ResultValues* result, const char* suffix, int fit,
             unsigned width, unsigned head, ResultSpans* spans) {
    const char* tail = result->path_tail ? result->path_tail : "";
    spans->path_start = out->length;
    if (fit) {
        spans->path_end = AbbreviatePath(out, result->path_head, tail, suffix, width, head);
    } else {
        OutString(out, result->path_head);
        OutString(out, tail);
        spans->path_end = out->length;
        OutString(out, suffix);
    }
}

int IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The start of the whole UTF-8 sequence within ls..le that `at` lies inside
// of, or `at` itself when it begins a character (or the bytes are no UTF-8).
const unsigned char* SequenceStart(const unsigned char* ls, const unsigned char* le,
                                   const unsigned char* at) {
    if (at >= le || !IsContinuation(*at)) return at;
    for (int back = 1; back <= 3 && at - back >= ls; back++) {
        const unsigned char* lead = at - back;
        if (IsContinuation(*lead)) continue;
        int length = (int)Utf8SequenceLength(*lead);
        if (length <= back || lead + length > le) return at;
        for (int k = 1; k < length; k++) {
            if (!IsContinuation(lead[k])) return at;
        }
        return lead;
    }
    return at;
}

// The window of at most WINDOW_WIDTH bytes around the match, with "...."
// where text was left out, a CR before the LF dropped, NUL shown as 0x01.
void OutShownText(OutText* out, const ShownLine* line, ResultSpans* spans) {
    const long width = WINDOW_WIDTH;
    const unsigned char* start = line->line_start;
    const unsigned char* end = line->line_end;
    if (line->line_end - line->line_start > width) {
        long span = line->match_end - line->match_start;
        if (span >= width) {
            start = line->match_start;
        } else {
            long lead = (width - span) / 2;
            long room = line->match_start - line->line_start;
            if (lead > room) lead = room;
            start = line->match_start - lead;
        }
        if (line->line_end - start < width) start = line->line_end - width;
        end = start + width;
        if (EDITION_DECODES_TEXT) {
            // Never half a UTF-8 character at either edge: the window gives
            // up the cut character's bytes rather than grow past its width.
            const unsigned char* lead = SequenceStart(line->line_start, line->line_end, start);
            if (lead < start) start = lead + Utf8SequenceLength(*lead);
            end = SequenceStart(line->line_start, line->line_end, end);
        }
    }
    int before = start > line->line_start;
    int after = end < line->line_end;
    // A CR that ends the shown text belongs to the line end, unless the text
    // is a saved context, which stops before the LF.
    if (line->ends_at_lf && end == line->line_end && end > start && end[-1] == '\r') end--;

    if (before) OutString(out, "....");
    spans->text_start = out->length;
    // One pass over the shown bytes, cut like OutChars where the room ends.
    unsigned count = (unsigned)(end - start);
    unsigned room = out->size - 1 - out->length;
    if (count > room) {
        count = room;
        out->cut = 1;
    }
    unsigned base = out->length;
    char* dest = out->buffer + base;
    for (unsigned i = 0; i < count; i++) {
        // A NUL would cut the line short wherever it is shown.
        dest[i] = start[i] == 0 ? (char)0x01 : (char)start[i];
    }
    out->length += count;
    out->buffer[out->length] = '\0';

    // The part of the match that is shown.
    const unsigned char* shownFrom = line->match_start > start ? line->match_start : start;
    const unsigned char* shownTo =
        line->match_end < start + count ? line->match_end : start + count;
    if (shownTo > shownFrom) {
        spans->match_start = base + (unsigned)(shownFrom - start);
        spans->match_end = base + (unsigned)(shownTo - start);
    }
    spans->text_end = out->length;
    if (after) OutString(out, "....");
}

void OutMatchText(OutText* out, const ResultValues* result, ResultSpans* spans) {
    if (result->numbered) {
        spans->number_start = out->length;
        OutChar(out, '[');
        OutUnsigned(out, result->line_number);
        OutChar(out, ']');
        spans->number_end = out->length;
        OutString(out, "  ");
    }
    OutShownText(out, &result->shown, spans);
}

}  // namespace

int ComposeResultLine(const ResultValues* result, int fit, char* dest, unsigned size,
                      ResultSpans* spans) {
    ResultSpans unused;
    if (!spans) spans = &unused;
    spans->path_start = spans->path_end = 0;
    spans->number_start = spans->number_end = 0;
    spans->match_start = spans->match_end = 0;
    spans->text_start = spans->text_end = 0;
    OutText out;
    OutBegin(&out, dest, size);
    switch (result->kind) {
    case RESULT_MATCH:
        OutPath(&out, result, "", fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        OutString(&out, ":  ");
        OutMatchText(&out, result, spans);
        break;
    case RESULT_FILE_HEADER:
        OutPath(&out, result, "", fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        OutChar(&out, ':');
        break;
    case RESULT_FILE_MATCH:
        OutString(&out, "  ");
        OutMatchText(&out, result, spans);
        break;
    case RESULT_LISTED:
        OutPath(&out, result, "", fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        break;
    case RESULT_NO_MATCH:
        OutPath(&out, result, NO_MATCH_SUFFIX, fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        break;
    case RESULT_NOT_FOUND:
        OutPath(&out, result, NOT_FOUND_SUFFIX, fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        break;
    case RESULT_UNAVAILABLE:
    case RESULT_FAILURE:
        OutPath(&out, result, UNAVAILABLE_SUFFIX, fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        break;
    case RESULT_BINARY_MATCH:
        OutPath(&out, result, "", fit, RESULT_PATH_WIDTH, RESULT_PATH_HEAD, spans);
        OutString(&out, ":  " BINARY_MATCH_TEXT);
        break;
    case RESULT_TERMINATED:
        OutString(&out, TERMINATED_TEXT);
        break;
    case RESULT_CURRENT_FILE:
        OutPath(&out, result, "", fit, LABEL_PATH_WIDTH, LABEL_PATH_HEAD, spans);
        break;
    }
    return out.cut;
}

void SetPathResult(ResultValues* result, int kind, const char* head, const char* tail) {
    result->kind = kind;
    result->path_head = head;
    result->path_tail = tail ? tail : "";
    result->numbered = 0;
    result->line_number = 0;
    result->shown.line_start = result->shown.line_end = 0;
    result->shown.match_start = result->shown.match_end = 0;
    result->shown.ends_at_lf = 0;
    result->shown.cut_before = 0;
    result->shown.cut_after = 0;
    result->failure = FAIL_NONE;
    result->reason = 0;
    result->quoted = 0;
}

int IsFailureResult(const ResultValues* result) {
    return result->kind == RESULT_FAILURE ||
           (result->kind == RESULT_NOT_FOUND && result->failure == FAIL_NOT_FOUND);
}

int FailureShowsLine(const ResultValues* result) {
    return result->kind == RESULT_FAILURE && result->failure == FAIL_LISTING;
}

int FailureEndsRun(const ResultValues* result) {
    if (result->kind != RESULT_FAILURE) return 0;
    if (result->failure == FAIL_READ) return ERR_READ;
    if (result->failure == FAIL_SEEK) return ERR_SEEK;
    return 0;
}
