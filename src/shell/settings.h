// What the dialog editions keep between runs, in TRAWLEX.INI: the two
// histories, the check boxes, the editor and the window's place.
//
// The file is named without a directory, so the private-profile calls keep
// it in the Windows directory, where programs of the period kept theirs: the
// program's own directory may be shared by several users or be read-only.
// Every value is read into a buffer of its own size and taken only when it
// reads whole and well formed; anything else (a damaged, cut or oversized
// file, or none) leaves that value's default, without a message. Nothing
// read is run: the check boxes are the six search options, never the switch
// that starts a search, and the editor runs only when the user opens a result.
#ifndef TRAWLEX_SHELL_SETTINGS_H
#define TRAWLEX_SHELL_SETTINGS_H

#include "shell/shell.h"

#define SETTINGS_FILE_NAME "TRAWLEX.INI"

// The entries of each history that are kept, newest first.
enum { KEPT_HISTORY_ENTRIES = 16 };

// The window's place as kept: its normal rectangle in screen pixels, and
// whether it was maximised. `known` is 0 when the file gave none.
struct WindowPlace {
    int known;
    int left, top, width, height;
    int maximized;
};

// Reads the file into the window being initialised: the histories into the
// two combo boxes, the editor, and `rememberedOptions` the check boxes' bits
// (the caller decides whether the command line's win), and `place`.
void ReadSettings(HWND dialog, SearchOptions* rememberedOptions, WindowPlace* place);

// Writes what the window shows now, as it closes.
void WriteSettings(HWND dialog, SearchOptions boxes, const WindowPlace* place);

#endif
