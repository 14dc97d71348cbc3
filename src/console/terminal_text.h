// Text on its way to a terminal: control bytes from files and names must not
// act on it (a title change, a clipboard write, a cursor move that hides
// lines), and colour marks go in between the bytes. The result lines, the
// notices and the progress line all pass through here.
#ifndef TRAWLEX_CONSOLE_TERMINAL_TEXT_H
#define TRAWLEX_CONSOLE_TERMINAL_TEXT_H

#include "common/text_format.h"

// An escape sequence written before the byte at `offset` of the text.
struct TextMark {
    unsigned offset;
    const char* sequence;
};

enum {
    SHOW_AS_IS = 0,
    SHOW_SAFE = 1,       // controls as '?', tab kept
    SHOW_SAFE_NO_TAB = 2 // also tab as '?', for a line that must keep its width
};

// Appends `length` bytes of `text` to `out`, with the marks (`markCount` of
// them, by rising offset) in their places. With a SHOW_SAFE mode, bytes 0 to
// 31 and 127, and the two-byte UTF-8 forms of the C1 controls (C2 80 to C2
// 9F), are each written as one '?'; every other byte passes unchanged. A mark
// whose offset falls inside such a pair comes after its '?'.
void OutTerminalText(OutText* out, const char* text, unsigned length, int mode,
                     const TextMark* marks, int markCount);

#endif
