// Result lines as Unicode text, in the 32-bit edition only (the 16-bit one
// shows and copies ANSI text; its calls stand behind EDITION_DECODES_TEXT).
//
// A result line is the path, in the ANSI code page as the system gives it,
// then the file's text, which is UTF-8 when the file was (or was decoded to
// it). The list takes a line whose text is valid UTF-8 and not all ASCII as
// UTF-16: the path converted from the code page, the text from UTF-8. Any
// other line goes in as ANSI bytes, as it always did.
#ifndef TRAWLEX_SHELL_UNICODE_TEXT_H
#define TRAWLEX_SHELL_UNICODE_TEXT_H

#include <stdint.h>

#include "common/edition.h"
#include "shell/winapi.h"

enum {
    CLIPBOARD_UNICODE_TEXT = 13,   // CF_UNICODETEXT
    // UTF-16 units of a composed line: never more than its bytes.
    WIDE_LINE_SIZE = 2 * RESULT_LINE_SIZE + 2
};

// Makes the list a Unicode window, so that text given to it as UTF-16 is kept so.
void UseUnicodeList(HWND list);

// 1 when text[from..length) holds a byte above 127 and is valid UTF-8.
int IsUnicodeText(const char* text, unsigned from, unsigned length);

// Adds a line whose bytes before text_start are ANSI and whose bytes from
// there are UTF-8, as UTF-16; the list's answer to LB_ADDSTRING.
LRESULT AddUnicodeLine(HWND list, const char* line, unsigned text_start, unsigned length);

// The UTF-16 form of a copied line: `prefix_length` ANSI bytes of `copied`,
// then list line `line` from the unit that follows its first `suffix_from`
// ANSI bytes (`shown`, the line as the list gives it in ANSI). Into dest
// (room units, terminated); the units written, or -1 when the line cannot be read.
long WideCopiedLine(HWND list, int line, const char* copied, unsigned prefix_length,
                    const char* shown, unsigned suffix_from, uint16_t* dest, unsigned room);

// ANSI text as UTF-16 into dest (room units); the units written (no terminator).
unsigned WideFromAnsi(const char* text, unsigned length, uint16_t* dest, unsigned room);

#endif
