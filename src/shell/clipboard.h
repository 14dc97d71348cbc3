// Text onto the clipboard, from large blocks the clipboard then owns.
#ifndef TRAWLEX_SHELL_CLIPBOARD_H
#define TRAWLEX_SHELL_CLIPBOARD_H

#include "shell/large_block.h"

// Puts the terminated text in `block` on the clipboard as CF_TEXT and, when
// `unicode` holds a block, the same text in UTF-16 as CF_UNICODETEXT, owned
// by `owner`. Both blocks are taken in every case: handed to the clipboard,
// or freed when the clipboard cannot take them. Returns 1 when the ANSI text
// was taken.
int PutClipboardText(HWND owner, LargeBlock* block, LargeBlock* unicode);

#endif
