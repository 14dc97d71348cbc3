/*
 * Assembles text in fixed buffers through an OutText, which OutBegin must set up before anything
 * is appended. Every append ends in OutChars, which trims the count to the room left, moves the
 * length on and terminates again. AbbreviatePath builds on the same appends, while CopyText works
 * on a bare buffer.
 */
#include "common/text_format.h"

void OutBegin(OutText* out, char* buffer, unsigned size) {
    out->buffer = buffer;
    out->size = size;
    out->length = 0;
    out->cut = 0;
    buffer[0] = '\0';
}

void OutChars(OutText* out, const char* text, unsigned count) {
    // Cannot wrap, because length stays at or below size - 1: size 8 with 5 written leaves room
    // for 2. A cut fills the buffer, so later pieces add nothing.
    unsigned room = out->size - 1 - out->length;
    if (count > room) {
        count = room;
        out->cut = 1;
    }
    for (unsigned i = 0; i < count; i++) out->buffer[out->length + i] = text[i];
    out->length += count;
    out->buffer[out->length] = '\0';
}

void OutString(OutText* out, const char* text) { OutChars(out, text, TextLength(text)); }

void OutChar(OutText* out, char c) { OutChars(out, &c, 1); }

void OutUnsigned(OutText* out, uint32_t value) {
    // Ten digits hold the largest 32-bit value, 4294967295. They come out lowest first and are
    // reversed below.
    char digits[10];
    unsigned n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char ordered[10];
    for (unsigned i = 0; i < n; i++) ordered[i] = digits[n - 1 - i];
    OutChars(out, ordered, n);
}

unsigned TextLength(const char* text) {
    unsigned n = 0;
    while (text[n] != '\0') n++;
    return n;
}

int CopyText(char* dest, unsigned size, const char* source) {
    unsigned i = 0;
    while (source[i] != '\0' && i + 1 < size) {
        dest[i] = source[i];
        i++;
    }
    dest[i] = '\0';
    // Nonzero only if characters remain, so a source of exactly size - 1 is not a cut.
    return source[i] != '\0';
}

namespace {

// A path and what follows it inside the fitting, taken as one text.
struct JoinedText {
    const char* parts[3];
    unsigned lengths[3];
    unsigned total;
};

// Writes `count` characters of the joined text from `from`; only those are read.
void OutJoined(OutText* out, const JoinedText* joined, unsigned from, unsigned count) {
    for (int i = 0; i < 3 && count > 0; i++) {
        unsigned length = joined->lengths[i];
        // Parts wholly before `from` are skipped; with lengths 5 and 3, from 6 starts at the
        // second part's index 1.
        if (from >= length) {
            from -= length;
            continue;
        }
        unsigned part = length - from < count ? length - from : count;
        OutChars(out, joined->parts[i] + from, part);
        count -= part;
        from = 0;
    }
}

}  // namespace

unsigned AbbreviatePath(OutText* out, const char* head, const char* tail, const char* suffix,
                        unsigned limit, unsigned keep) {
    JoinedText joined;
    joined.parts[0] = head;
    joined.parts[1] = tail;
    joined.parts[2] = suffix;
    joined.total = 0;
    for (int i = 0; i < 3; i++) {
        joined.lengths[i] = TextLength(joined.parts[i]);
        joined.total += joined.lengths[i];
    }
    unsigned start = out->length;
    unsigned path = joined.lengths[0] + joined.lengths[1];
    unsigned pathEnd;
    if (joined.total < limit) {
        OutJoined(out, &joined, 0, joined.total);
        pathEnd = start + path;
    } else {
        // `limit` must be at least keep + 4, or this wraps. Limit 40, keep 16 and total 50 give
        // tailKept 20 and tailFrom 30; a path of 45 then ends at start + 35.
        unsigned tailKept = limit - keep - 4;
        unsigned tailFrom = joined.total - tailKept;
        OutJoined(out, &joined, 0, keep);
        OutString(out, "....");
        OutJoined(out, &joined, tailFrom, tailKept);
        if (path <= keep) {
            pathEnd = start + path;
        } else if (path >= tailFrom) {
            pathEnd = start + keep + 4 + (path - tailFrom);
        } else {
            pathEnd = start + keep + 4;   // the path ends inside the cut
        }
    }
    // The buffer may have cut the text, so the position is held to what was written.
    return pathEnd < out->length ? pathEnd : out->length;
}
