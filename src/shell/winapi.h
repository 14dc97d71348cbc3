// The Windows API the shell uses, included in this one place.
//
// The shell calls a modest, standard subset (dialogs, controls and their
// messages, message boxes, the message queue, the common Open dialog, the help
// engine, the current directory, run-time library loading, the clipboard, a
// popup menu, global memory and the shell's open verb), so that another
// Windows edition can compile the same sources against a header of its own:
// the 16-bit build, and it alone, defines TRAWLEX_REAL_16.
#ifndef TRAWLEX_SHELL_WINAPI_H
#define TRAWLEX_SHELL_WINAPI_H

#if defined(TRAWLEX_REAL_16)
#include "build16/winapi16.h"
#else
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

// Waits `ms` milliseconds without taking the processor.
inline void PauseBriefly(unsigned ms) { Sleep(ms); }

// The smallest size the user may drag a window to, in the record that
// WM_GETMINMAXINFO points at.
inline void SetMinimumTrackSize(LPARAM minMaxInfo, int width, int height) {
    MINMAXINFO* info = (MINMAXINFO*)minMaxInfo;
    info->ptMinTrackSize.x = width;
    info->ptMinTrackSize.y = height;
}
#endif

#endif
