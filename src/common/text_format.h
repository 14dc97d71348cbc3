// Bounded text assembly: every routine writes into a fixed buffer of a given
// size, always terminates it, and reports a cut instead of writing past the end.
// No printf family: the same code links into the freestanding 16-bit edition.
#ifndef TRAWLEX_COMMON_TEXT_FORMAT_H
#define TRAWLEX_COMMON_TEXT_FORMAT_H

#include <stdint.h>

struct OutText {
    char* buffer;
    unsigned size;      // bytes of buffer, terminator included; at least 1
    unsigned length;    // characters written so far
    int cut;            // 1 once something did not fit
};

void OutBegin(OutText* out, char* buffer, unsigned size);
void OutChars(OutText* out, const char* text, unsigned count);
void OutString(OutText* out, const char* text);
void OutChar(OutText* out, char c);
// Decimal digits of a 32-bit value, the same on every platform.
void OutUnsigned(OutText* out, uint32_t value);

unsigned TextLength(const char* text);
// Copies at most size - 1 characters and terminates; returns 1 when the text was cut.
int CopyText(char* dest, unsigned size, const char* source);

// Bytes of the UTF-8 sequence that `lead` begins; 0 for a byte that begins none.
unsigned Utf8SequenceLength(unsigned char lead);

// Appends head, tail and suffix taken as one text, fitted into `limit`
// characters: whole when shorter, else its first `keep` characters, "....",
// and its last ones, `limit` in all. Only the kept characters are read, so
// parts of any length may be given. Returns the position in out where the
// path (head and tail) ends; inside a cut, just after the dots. Where names
// are UTF-8 (EDITION_UTF8_NAMES), a character that either end of the cut
// would split is left out whole instead.
unsigned AbbreviatePath(OutText* out, const char* head, const char* tail, const char* suffix,
                        unsigned limit, unsigned keep);

// Fitting widths: lines of the results list, and the current-file label.
enum {
    RESULT_PATH_WIDTH = 79,
    RESULT_PATH_HEAD = 32,
    LABEL_PATH_WIDTH = 40,
    LABEL_PATH_HEAD = 16
};

#endif
