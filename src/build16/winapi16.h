// The 16-bit edition's stand-in for the Windows headers that the dialog shell
// includes: the names and types the shell's sources use, over the 16-bit
// platform. shell/winapi.h includes it in the 16-bit build, so the shell's
// window code is compiled unchanged.
//
// What differs from the 32-bit platform is settled here:
// - text pointers in message parameters become far pointers into the one
//   data segment;
// - list-box and combo-box results are 16-bit values, widened with their
//   sign, so that LB_ERR and LB_ERRSPACE compare as the shell expects;
// - dialog procedures reach the platform through exported entries and
//   procedure instances (shell_api16.cpp), which the start-up names.
#ifndef TRAWLEX_BUILD16_WINAPI16_H
#define TRAWLEX_BUILD16_WINAPI16_H

#include <stddef.h>

#include "build16/win16.h"

// Handles are 16-bit numbers here, not pointers.
#undef NULL
#define NULL 0

#define CALLBACK
#define WINAPI
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef int32_t INT_PTR;
typedef int16_t INT;   // the platform's int, as in the arrays it fills
typedef TEXTMETRIC16 TEXTMETRIC;
typedef MSG16 MSG;
typedef RECT16 RECT;
typedef POINT16 POINT;
typedef WINDOWPLACEMENT16 WINDOWPLACEMENT;
struct SIZE {
    int16_t cx, cy;
};
typedef INT_PTR (*DLGPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCE(id) ResourceId(id)
#define MAKELPARAM(low, high) ((LPARAM)(((uint32_t)(uint16_t)(high) << 16) | (uint16_t)(low)))

// The Open dialog's record as the shell fills it: near pointers, turned into
// the platform's record by GetOpenFileName.
struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPCSTR lpstrTitle;
    DWORD Flags;
    LPCSTR lpstrDefExt;
};

// A dialog procedure of the shell and the exported entry (thunks16.asm)
// through which the platform calls it.
struct DialogEntry16 {
    DLGPROC proc;
    void (*entry)(void);
};
// startup16.cpp: every procedure that the shell hands to DialogBox or
// CreateDialog, with its entry. A procedure missing here opens no dialog.
extern const DialogEntry16 DialogEntries16[];
extern const unsigned DialogEntryCount16;

// In the 16-bit command message, wParam is the id alone and the notification
// travels in lParam's upper half. The shell tells clicks from notifications
// by wParam's upper half, which a 16-bit wParam lacks: an entry answers a
// notification as the shell answers every notification, unhandled (FALSE),
// without calling the procedure.
inline int IsControlNotification(unsigned message, unsigned long lParam) {
    return message == WM_COMMAND && (lParam & 0xFFFF) != 0 && (lParam >> 16) != 0;
}

// shell_api16.cpp
LPARAM FarMessageParam(UINT message, LPARAM lParam);
LRESULT ControlResult(UINT message, LRESULT result);
int16_t DialogBox(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC proc);
HWND CreateDialog(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC proc);
// large_block16.cpp: copies from the data segment to a far address.
void CopyToFarAddress(FARPTR dest, const void* source, unsigned count);
// Frees the main dialog's procedure instance once its window is gone.
void FreeDialogInstance(void);
BOOL GetOpenFileName(OPENFILENAME* dialog);
BOOL GetSaveFileName(OPENFILENAME* dialog);
// The smallest size the user may drag a window to, in the record (far, in
// the system's data) that WM_GETMINMAXINFO points at.
void SetMinimumTrackSize(LPARAM minMaxInfo, int width, int height);

// Waits `ms` milliseconds. 16-bit Windows has no call that waits a time:
// the tick count is watched. Only a host that runs other programs beside
// this one (as a 32-bit system does) lets them run meanwhile.
inline void PauseBriefly(unsigned ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
    }
}

// The 32-bit extent call over the 16-bit one, which answers in one word each.
inline BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
    DWORD extent = GetTextExtent(dc, text, (int16_t)length);
    size->cx = (int16_t)(extent & 0xFFFF);
    size->cy = (int16_t)(extent >> 16);
    return TRUE;
}

inline LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlResult(message, W16SendMessage(window, message, wParam, FarMessageParam(message, lParam)));
}

inline LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return ControlResult(message, W16SendDlgItemMessage(dialog, (int16_t)id, message, wParam,
                                                        FarMessageParam(message, lParam)));
}

#endif
