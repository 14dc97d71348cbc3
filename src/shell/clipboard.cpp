// The clipboard's one use by the shell: the text of result lines.
#include "shell/clipboard.h"

int PutClipboardText(HWND owner, LargeBlock* block) {
    if (!OpenClipboard(owner)) {
        LargeBlockFree(block);
        return 0;
    }
    EmptyClipboard();
    HGLOBAL handle = LargeBlockHandOver(block);
    // Once the clipboard has taken the handle it is the clipboard's to free.
    int taken = SetClipboardData(CF_TEXT, handle) != NULL;
    if (!taken) GlobalFree(handle);
    CloseClipboard();
    return taken;
}
