// Text onto the clipboard, from a large block the clipboard then owns.
#ifndef TRAWLEX_SHELL_CLIPBOARD_H
#define TRAWLEX_SHELL_CLIPBOARD_H

#include "shell/large_block.h"

// Puts the terminated text in `block` on the clipboard as CF_TEXT, owned by
// `owner`. The block is taken in every case: handed to the clipboard, or
// freed when the clipboard cannot take it. Returns 1 on success.
int PutClipboardText(HWND owner, LargeBlock* block);

#endif
