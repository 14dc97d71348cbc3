// Result lines as Unicode text: the list made a Unicode window, lines added
// as UTF-16 where their text is UTF-8, and the UTF-16 form of copied lines.
#include "shell/unicode_text.h"

#include "common/text_format.h"

namespace {

WNDPROC ListProcedure;

// A Unicode procedure in front of the list's own: the window is then a
// Unicode window, and the list keeps UTF-16 text it is given as it is.
LRESULT CALLBACK UnicodeListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(ListProcedure, list, message, wParam, lParam);
}

}  // namespace

void UseUnicodeList(HWND list) {
    ListProcedure = (WNDPROC)SetWindowLongPtrW(list, GWLP_WNDPROC, (LONG_PTR)UnicodeListProc);
}

int IsUnicodeText(const char* text, unsigned from, unsigned length) {
    const unsigned char* p = (const unsigned char*)text + from;
    const unsigned char* end = (const unsigned char*)text + length;
    int wide = 0;
    while (p < end) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        int n = (int)Utf8SequenceLength(*p);
        if (n == 0 || end - p < n) return 0;
        // The second byte's range rules out overlong forms, surrogates and
        // code points past U+10FFFF.
        unsigned char second = p[1];
        unsigned char low = 0x80, high = 0xBF;
        if (*p == 0xE0) low = 0xA0;
        else if (*p == 0xED) high = 0x9F;
        else if (*p == 0xF0) low = 0x90;
        else if (*p == 0xF4) high = 0x8F;
        if (second < low || second > high) return 0;
        for (int k = 2; k < n; k++) {
            if ((p[k] & 0xC0) != 0x80) return 0;
        }
        p += n;
        wide = 1;
    }
    return wide;
}

LRESULT AddUnicodeLine(HWND list, const char* line, unsigned text_start, unsigned length) {
    WCHAR wide[WIDE_LINE_SIZE];
    unsigned units = WideFromAnsi(line, text_start, (uint16_t*)wide, WIDE_LINE_SIZE - 1);
    // The text was found valid: each sequence is whole. Decoded here, since a
    // system call per line would cost the list more than taking the line.
    const unsigned char* p = (const unsigned char*)line + text_start;
    const unsigned char* end = (const unsigned char*)line + length;
    while (p < end && units + 2 < WIDE_LINE_SIZE) {
        unsigned c = *p;
        int n = c < 0x80 ? 1 : (int)Utf8SequenceLength((unsigned char)c);
        if (n == 2) c &= 0x1F;
        else if (n == 3) c &= 0x0F;
        else if (n == 4) c &= 0x07;
        for (int k = 1; k < n; k++) c = c << 6 | (p[k] & 0x3F);
        p += n;
        if (c >= 0x10000) {
            wide[units++] = (WCHAR)(0xD800 + ((c - 0x10000) >> 10));
            wide[units++] = (WCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide[units++] = (WCHAR)c;
        }
    }
    wide[units] = 0;
    return SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)wide);
}

unsigned WideFromAnsi(const char* text, unsigned length, uint16_t* dest, unsigned room) {
    // ASCII is the same in every code page; only other bytes need the system.
    unsigned i = 0;
    while (i < length && i < room && (unsigned char)text[i] < 0x80) {
        dest[i] = (unsigned char)text[i];
        i++;
    }
    if (i == length || i == room) return i;
    int units = MultiByteToWideChar(CP_ACP, 0, text + i, (int)(length - i), (WCHAR*)dest + i, (int)(room - i));
    return units > 0 ? i + (unsigned)units : i;
}

long WideCopiedLine(HWND list, int line, const char* copied, unsigned prefix_length,
                    const char* shown, unsigned suffix_from, uint16_t* dest, unsigned room) {
    WCHAR text[WIDE_LINE_SIZE];
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)line, 0);
    if (length < 0 || length >= WIDE_LINE_SIZE || room == 0) return -1;
    if (SendMessageW(list, LB_GETTEXT, (WPARAM)line, (LPARAM)text) < 0) return -1;
    text[length] = 0;
    unsigned at = WideFromAnsi(copied, prefix_length, dest, room - 1);
    // The bytes before the suffix are the path's, which went in from the
    // code page and come back as the same units.
    unsigned skip = suffix_from > 0 ? (unsigned)MultiByteToWideChar(CP_ACP, 0, shown, (int)suffix_from, 0, 0) : 0;
    for (unsigned i = skip; i < (unsigned)length && at + 1 < room; i++) dest[at++] = text[i];
    dest[at] = 0;
    return (long)at;
}
