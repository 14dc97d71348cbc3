// The main window at any size: the template's size is the smallest, the
// results list takes what the window gains in width and height, the fields
// above it and the labels grow in width, Browse keeps to the right edge and
// the buttons keep their row under the list, centred as in the template.
// Also the window's kept place, and the start directory fitted to its label.
#ifndef TRAWLEX_SHELL_WINDOW_LAYOUT_H
#define TRAWLEX_SHELL_WINDOW_LAYOUT_H

#include "shell/settings.h"
#include "shell/shell.h"

// Records the controls' places at the template's size (when the dialog is
// initialised, before it is shown or moved).
void RecordLayout(HWND window);

// Moves and sizes the controls for the window's client size now.
void ApplyLayout(HWND window);

// Answers WM_GETMINMAXINFO: the template's size is the smallest.
void SetMinimumSize(LPARAM minMaxInfo);

// Puts the hidden window where `place` says, when that is a sensible place
// on this screen; an unknown or unlikely place leaves the template's.
void PlaceWindow(HWND window, const WindowPlace* place);

// The window's normal place and whether it is maximised, for the settings.
void ReadWindowPlace(HWND window, WindowPlace* place);

// The show command start-up uses: maximised when the window was, unless
// the program was started to show otherwise.
int MainShowCommand(int show);

// The start directory's label: the directory, fitted to the label's width
// as the current-file label fits a path.
void ShowStartDirectory(HWND window);

#endif
