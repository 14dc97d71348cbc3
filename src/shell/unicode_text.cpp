// Result lines as Unicode text: the list made a Unicode window, lines added
// as UTF-16 where their text is UTF-8, and the UTF-16 form of copied lines.
#include "shell/unicode_text.h"

namespace {

WNDPROC ListProcedure;

// A Unicode procedure in front of the list's own: the window is then a
// Unicode window, and the list keeps UTF-16 text it is given as it is.
LRESULT CALLBACK UnicodeListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(ListProcedure, list, message, wParam, lParam);
}

int Sequence(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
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
        int n = Sequence(*p);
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
    int units = 0;
    if (text_start > 0)
        units = MultiByteToWideChar(CP_ACP, 0, line, (int)text_start, wide, WIDE_LINE_SIZE - 1);
    if (length > text_start)
        units += MultiByteToWideChar(CP_UTF8, 0, line + text_start, (int)(length - text_start),
                                     wide + units, WIDE_LINE_SIZE - 1 - units);
    wide[units] = 0;
    return SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)wide);
}

unsigned WideFromAnsi(const char* text, unsigned length, uint16_t* dest, unsigned room) {
    if (length == 0 || room == 0) return 0;
    int units = MultiByteToWideChar(CP_ACP, 0, text, (int)length, (WCHAR*)dest, (int)room);
    return units > 0 ? (unsigned)units : 0;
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
