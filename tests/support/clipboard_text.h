// The clipboard as the Windows tests read it back: its text (CF_TEXT), or a
// marker when it cannot be opened, and emptying it before a copy is checked.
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

inline void EmptyTheClipboard() {
    if (OpenClipboard(NULL)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

#endif
