#include "common/text_format.h"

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
    for (unsigned i = 0; i < count; i++) out->buffer[out->length + i] = text[i];
    out->length += count;
    out->buffer[out->length] = '\0';
}

void OutString(OutText* out, const char* text) { OutChars(out, text, TextLength(text)); }

void OutChar(OutText* out, char c) { OutChars(out, &c, 1); }

void OutUnsigned(OutText* out, uint32_t value) {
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
    return source[i] != '\0';
}

char* AbbreviatePath(char* dest, const char* source, unsigned limit, int head,
                     const char* suffix, unsigned suffix_length) {
    unsigned n = TextLength(source);
    unsigned written;
    if (n < limit) {
        for (unsigned i = 0; i <= n; i++) dest[i] = source[i];
        written = n;
    } else {
        unsigned kept_head = (unsigned)head;
        unsigned tail = limit - kept_head - 4;
        unsigned at = 0;
        for (unsigned i = 0; i < kept_head; i++) dest[at++] = source[i];
        for (unsigned i = 0; i < 4; i++) dest[at++] = '.';
        for (unsigned i = 0; i < tail; i++) dest[at++] = source[n - tail + i];
        dest[at] = '\0';
        written = limit;
    }
    dest += written;
    if (suffix_length != 0) {
        for (unsigned i = 0; i < suffix_length; i++) dest[i] = suffix[i];
        dest += suffix_length;
        *dest = '\0';
    }
    return dest;
}
