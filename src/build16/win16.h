// The 16-bit Windows interface as the 16-bit edition's compiled code sees
// it: types of their 16-bit widths, the values it uses, and the routines that
// thunks16.asm bridges (declared extern "C", called as 32-bit near calls;
// a near pointer argument is passed on as a far pointer into the one data
// segment). Written for this program; it declares only what the program uses.
#ifndef TRAWLEX_BUILD16_WIN16_H
#define TRAWLEX_BUILD16_WIN16_H

#include <stdint.h>

typedef uint16_t WORD;
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef uint8_t BYTE;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint16_t HWND;
typedef uint16_t HINSTANCE;
typedef uint16_t HLOCAL;
typedef uint16_t HDC;
typedef uint16_t HGDIOBJ;
typedef uint16_t HICON;
typedef uint32_t FARPROC;     // segment:offset
typedef uint32_t FARPTR;      // segment:offset of data
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef uint16_t HGLOBAL;
typedef uint16_t HMENU;

enum {
    LMEM_FIXED = 0x0000,
    MB_OK = 0x0000,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_CLOSE = 0x0010,
    WM_DESTROY = 0x0002,
    WM_QUIT = 0x0012,
    WM_SETTEXT = 0x000C,
    WM_SETREDRAW = 0x000B,
    WM_GETFONT = 0x0031,
    PM_REMOVE = 0x0001,
    IDOK = 1,
    IDCANCEL = 2,
    BST_CHECKED = 1,
    BST_UNCHECKED = 0,
    GCW_HICON = -14,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    // List-box and combo-box messages carry their 16-bit numbers.
    LB_ADDSTRING = 0x0401,
    LB_RESETCONTENT = 0x0405,
    LB_SETHORIZONTALEXTENT = 0x0415,
    LB_GETCOUNT = 0x040C,
    LB_ERR = -1,
    LB_ERRSPACE = -2,
    CB_ADDSTRING = 0x0403,
    CB_FINDSTRINGEXACT = 0x0418,
    CB_INSERTSTRING = 0x040A,
    CB_GETCOUNT = 0x0406,
    CB_LIMITTEXT = 0x0401,
    CB_GETLBTEXT = 0x0408,
    CB_GETLBTEXTLEN = 0x0409,
    CB_SETEDITSEL = 0x0402,
    CB_ERR = -1,
    EM_LIMITTEXT = 0x0415,
    LB_GETTEXT = 0x040A,
    MB_OKCANCEL = 0x0001,
    MB_ICONEXCLAMATION = 0x0030,
    WM_GETTEXT = 0x000D,
    WM_USER = 0x0400,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOVALIDATE = 0x00000100,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_NOREADONLYRETURN = 0x00008000,
    // The results list's input, its menu and what it opens and copies.
    WM_KEYDOWN = 0x0100,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    VK_SHIFT = 0x10,
    VK_APPS = 0x5D,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    LB_SETCURSEL = 0x0407,
    LB_GETCURSEL = 0x0409,
    LB_GETTEXTLEN = 0x040B,
    LB_GETTOPINDEX = 0x040F,
    LB_GETITEMRECT = 0x0419,
    LB_GETITEMHEIGHT = 0x0422,
    MF_STRING = 0x0000,
    MF_GRAYED = 0x0001,
    MF_SEPARATOR = 0x0800,
    TPM_LEFTALIGN = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    CF_TEXT = 1,
    GMEM_MOVEABLE = 0x0002,
    GMEM_DDESHARE = 0x2000,
    SW_SHOWNORMAL = 1,
    // The main window at any size and its kept place.
    WM_SIZE = 0x0005,
    WM_GETMINMAXINFO = 0x0024,
    SIZE_MINIMIZED = 1,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWDEFAULT = 10,   // no 16-bit command; never passed to a 16-bit program
    WPF_RESTORETOMAXIMIZED = 2
};

#pragma pack(push, 1)
struct POINT16 {
    int16_t x, y;
};
struct MSG16 {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT16 pt;
};
struct RECT16 {
    int16_t left, top, right, bottom;
};
struct TEXTMETRIC16 {
    int16_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    int16_t tmAveCharWidth, tmMaxCharWidth, tmWeight;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmFirstChar, tmLastChar, tmDefaultChar;
    BYTE tmBreakChar, tmPitchAndFamily, tmCharSet;
    int16_t tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
};
struct OPENFILENAME16 {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    FARPTR lpstrFilter;
    FARPTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    FARPTR lpstrFile;
    DWORD nMaxFile;
    FARPTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    FARPTR lpstrInitialDir;
    FARPTR lpstrTitle;
    DWORD Flags;
    UINT nFileOffset;
    UINT nFileExtension;
    FARPTR lpstrDefExt;
    LPARAM lCustData;
    FARPROC lpfnHook;
    FARPTR lpTemplateName;
};
#pragma pack(pop)

struct WINDOWPLACEMENT16 {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT16 ptMinPosition;
    POINT16 ptMaxPosition;
    RECT16 rcNormalPosition;
};
struct MINMAXINFO16 {
    POINT16 ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

static_assert(sizeof(WINDOWPLACEMENT16) == 22, "the 16-bit window placement");
static_assert(sizeof(MSG16) == 18, "the 16-bit message record");
static_assert(sizeof(RECT16) == 8, "the 16-bit rectangle");
static_assert(sizeof(TEXTMETRIC16) == 31, "the 16-bit text metrics");
static_assert(sizeof(OPENFILENAME16) == 72, "the 16-bit Open dialog record");

// A far pointer to data in the program's one data segment.
inline FARPTR FarPointer(const void* p) {
    uint16_t ds;
    __asm__("mov %%ds, %0" : "=r"(ds));
    return ((FARPTR)ds << 16) | (uint16_t)(uintptr_t)p;
}

// A resource named by its number, as the far "pointer" the platform reads it as.
inline FARPTR ResourceId(unsigned id) { return (FARPTR)(uint16_t)id; }

extern "C" {
// KERNEL
HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalFree(HLOCAL block);
int16_t GetModuleFileName(HINSTANCE instance, LPSTR buffer, int16_t size);
HINSTANCE GetModuleHandle(LPCSTR name);
FARPROC GetProcAddress(HINSTANCE module, FARPTR name);   // name: a far text, or an ordinal as 0:ordinal
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
HGLOBAL GlobalFree(HGLOBAL block);
FARPTR GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, int16_t size,
                                LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
HINSTANCE WinExec(LPCSTR commandLine, UINT show);
// USER: the results list's menu, its keys and the clipboard
void ClientToScreen(HWND window, POINT16* point);
void GetClientRect(HWND window, RECT16* rect);
BOOL IsWindowEnabled(HWND window);
BOOL IsChild(HWND parent, HWND window);
void MessageBeep(UINT type);
int16_t GetKeyState(int16_t key);
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text);
HMENU CreatePopupMenu(void);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int16_t x, int16_t y, int16_t reserved, HWND owner, const RECT16* rect);
// USER
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void PostQuitMessage(int16_t code);
HWND SetFocus(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL ShowWindow(HWND window, int16_t show);
BOOL DestroyWindow(HWND window);
HDC GetDC(HWND window);
int16_t ReleaseDC(HWND window, HDC dc);
// The routines below whose names begin with W16 take the platform's own
// arguments; the shell reaches them through the layer of build16/winapi16.h.
int16_t W16DialogBox(HINSTANCE instance, FARPTR templateName, HWND owner, FARPROC proc);
void EndDialog(HWND dialog, int16_t result);
HWND W16CreateDialog(HINSTANCE instance, FARPTR templateName, HWND owner, FARPROC proc);
BOOL IsDialogMessage(HWND dialog, MSG16* msg);
HWND GetDlgItem(HWND dialog, int16_t id);
void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text);
int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size);
void CheckDlgButton(HWND dialog, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int16_t id);
LRESULT W16SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessage(MSG16* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT W16SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WaitMessage(void);
BOOL TranslateMessage(const MSG16* msg);
LONG DispatchMessage(const MSG16* msg);
WORD SetClassWord(HWND window, int16_t index, WORD value);
BOOL WinHelp(HWND window, LPCSTR file, UINT command, DWORD data);
HICON LoadIcon(HINSTANCE instance, FARPTR name);
DWORD GetTickCount(void);
BOOL GetInputState(void);
void InvalidateRect(HWND window, const void* rect, BOOL erase);   // rect: none, the whole client area
void GetWindowRect(HWND window, RECT16* rect);
void ScreenToClient(HWND window, POINT16* point);
void SetWindowPos(HWND window, HWND after, int16_t x, int16_t y, int16_t width, int16_t height, UINT flags);
int16_t GetSystemMetrics(int16_t index);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT16* placement);
// GDI
BOOL GetTextMetrics(HDC dc, TEXTMETRIC16* metrics);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int16_t* widths);
DWORD GetTextExtent(HDC dc, LPCSTR text, int16_t count);   // width in the low word, height in the high
// COMMDLG
BOOL W16GetOpenFileName(OPENFILENAME16* ofn);
BOOL W16GetSaveFileName(OPENFILENAME16* ofn);
// SHELL
HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result);
// CTL3D
BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dUnregister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
}

#endif
