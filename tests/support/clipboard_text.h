// The clipboard as the Windows tests read it back: its text (CF_TEXT) or its
// Unicode text, or a marker when it cannot be opened, and emptying it before
// a copy is checked.
#ifndef TRAWLEX_TESTS_SUPPORT_CLIPBOARD_TEXT_H
#define TRAWLEX_TESTS_SUPPORT_CLIPBOARD_TEXT_H

#include <windows.h>

#include <string>

inline std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(NULL)) return "<no clipboard>";
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data != NULL) {
        const char* p = (const char*)GlobalLock(data);
        if (p != nullptr) text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The clipboard's Unicode text (CF_UNICODETEXT) in UTF-8, or the marker.
inline std::string ClipboardUnicodeAsUtf8() {
    std::string text;
    if (!OpenClipboard(NULL)) return "<no clipboard>";
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data != NULL) {
        const WCHAR* p = (const WCHAR*)GlobalLock(data);
        if (p != nullptr) {
            int bytes = WideCharToMultiByte(CP_UTF8, 0, p, -1, NULL, 0, NULL, NULL);
            if (bytes > 0) {
                text.resize((size_t)bytes);
                WideCharToMultiByte(CP_UTF8, 0, p, -1, &text[0], bytes, NULL, NULL);
                text.resize((size_t)bytes - 1);
            }
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

inline void EmptyTheClipboard() {
    if (OpenClipboard(NULL)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

#endif
