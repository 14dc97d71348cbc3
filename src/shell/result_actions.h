// What the user can do with the lines of the results list: open the file a
// line belongs to (double click, the list's menu), open its folder, copy the
// line or every line with their full paths (Ctrl+C, the menu), save every
// line into a file (the menu), and F1 on the
// dialog. Nothing here changes the list, so all of it also works while a
// search runs and adds lines.
#ifndef TRAWLEX_SHELL_RESULT_ACTIONS_H
#define TRAWLEX_SHELL_RESULT_ACTIONS_H

#include "shell/shell.h"

// The commands of the list's menu, above every control id of the dialogs.
enum {
    CMD_OPEN_RESULT = 301,
    CMD_OPEN_FOLDER = 302,
    CMD_COPY_LINE = 303,
    CMD_COPY_ALL = 304,
    CMD_SAVE_ALL = 305,
    CMD_EDITOR = 306
};

// Carries out a command of the list's menu; 0 when `command` is none of them.
int RunResultCommand(HWND window, unsigned command);

// The message loop's look at a message before the dialog handles it: the
// list's double click, Ctrl+C, right click, Shift+F10 and menu key, and F1
// anywhere on the main window. 1 when it was one of them and has been
// handled, so the message must not be dispatched.
int TakeResultInput(const MSG* message);

#endif
