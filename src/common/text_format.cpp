#include "common/text_format.h"

#include "common/edition.h"

#include <string.h>

void OutBegin(OutText* out, char* buffer, unsigned size) {
    out->buffer = buffer;
    out->size = size;
    out->length = 0;
    out->cut = 0;
    buffer[0] = '\0';
}

void OutChars(OutText* out, const char* text, unsigned count) {
    unsigned room = out->size - 1 - out->length;
    if (count > room) {
        count = room;
        out->cut = 1;
    }
    // Every result line passes here a few times: the library's copy, not a byte loop.
    memmove(out->buffer + out->length, text, count);
    out->length += count;
    out->buffer[out->length] = '\0';
}

void OutString(OutText* out, const char* text) { OutChars(out, text, TextLength(text)); }

// Every result line ends with one: a store, not a call of the library's copy.
void OutChar(OutText* out, char c) {
    if (out->length + 1 >= out->size) {
        out->cut = 1;
    } else {
        out->buffer[out->length++] = c;
    }
    out->buffer[out->length] = '\0';
}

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

unsigned TextLength(const char* text) { return (unsigned)strlen(text); }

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

unsigned char JoinedByte(const JoinedText* joined, unsigned at) {
    for (int i = 0; i < 3; i++) {
        if (at < joined->lengths[i]) return (unsigned char)joined->parts[i][at];
        at -= joined->lengths[i];
    }
    return 0;
}

int IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the whole UTF-8 character that byte `at` lies inside of begins and
// ends; both `at` when it begins one (or the bytes are no UTF-8).
void CharacterAround(const JoinedText* joined, unsigned at, unsigned* begin, unsigned* end) {
    *begin = *end = at;
    if (at >= joined->total || !IsContinuationByte(JoinedByte(joined, at))) return;
    for (unsigned back = 1; back <= 3 && back <= at; back++) {
        unsigned char lead = JoinedByte(joined, at - back);
        if (IsContinuationByte(lead)) continue;
        unsigned length = Utf8SequenceLength(lead);
        if (length <= back || at - back + length > joined->total) return;
        for (unsigned k = 1; k < length; k++) {
            if (!IsContinuationByte(JoinedByte(joined, at - back + k))) return;
        }
        *begin = at - back;
        *end = at - back + length;
        return;
    }
}

}  // namespace

unsigned Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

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
        unsigned tailKept = limit - keep - 4;
        unsigned tailFrom = joined.total - tailKept;
        if (EDITION_UTF8_NAMES) {
            // Names are UTF-8: a character cut by either end of the cut-out
            // middle is left out whole, so the text is a little shorter.
            unsigned begin, end;
            CharacterAround(&joined, keep, &begin, &end);
            keep = begin;
            CharacterAround(&joined, tailFrom, &begin, &end);
            tailKept -= end - tailFrom;
            tailFrom = end;
        }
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
    return pathEnd < out->length ? pathEnd : out->length;
}
