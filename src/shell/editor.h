// The user's editor: the command line with %path% and %line% that a result
// opens in, whether Open uses it, the small dialog that sets both, and the
// opening itself.
#ifndef TRAWLEX_SHELL_EDITOR_H
#define TRAWLEX_SHELL_EDITOR_H

#include <stdint.h>

#include "shell/shell.h"

struct EditorSettings {
    char command[EDITOR_COMMAND_SIZE];
    int use;   // Open runs the command (when it is not empty)
};
extern EditorSettings Editor;

// 1 when Open goes to the editor.
int EditorInUse(void);

// Runs the editor for the file at the full path `path`, at `line`; a command
// that cannot carry the path, or names no program found, gets a box.
void OpenInEditor(HWND window, const char* path, uint32_t line);

// Shows the Editor dialog, owned by `window`; OK keeps what it shows.
void ShowEditorDialog(HWND window);
INT_PTR CALLBACK EditorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
