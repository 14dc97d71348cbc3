// The clipboard's one use by the shell: the text of result lines.
#include "shell/clipboard.h"

#include "shell/unicode_text.h"

namespace {

// Another program (a clipboard viewer, the host's bridge to its own
// clipboard) may hold the clipboard for a moment: a copy tries again for a
// short while before it gives up.
enum { CLIPBOARD_TRIES = 25, CLIPBOARD_RETRY_MS = 20 };

int OpenTheClipboard(HWND owner) {
    for (int i = 0; i < CLIPBOARD_TRIES; i++) {
        if (OpenClipboard(owner)) return 1;
        PauseBriefly(CLIPBOARD_RETRY_MS);
    }
    return 0;
}

// Hands the block over as `format`; 1 when the clipboard took it.
int Hand(LargeBlock* block, UINT format) {
    HGLOBAL handle = LargeBlockHandOver(block);
    // Once the clipboard has taken the handle it is the clipboard's to free.
    int taken = SetClipboardData(format, handle) != NULL;
    if (!taken) GlobalFree(handle);
    return taken;
}

}  // namespace

int PutClipboardText(HWND owner, LargeBlock* block, LargeBlock* unicode) {
    if (!OpenTheClipboard(owner)) {
        LargeBlockFree(block);
        if (unicode) LargeBlockFree(unicode);
        return 0;
    }
    EmptyClipboard();
    int taken = Hand(block, CF_TEXT);
    // The system would make either form from the other, but an ANSI text
    // made from the Unicode one, or the reverse, loses what the code page
    // cannot hold: both are given.
    if (unicode && unicode->handle) Hand(unicode, CLIPBOARD_UNICODE_TEXT);
    CloseClipboard();
    return taken;
}
