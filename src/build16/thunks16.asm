; One bridge per Windows routine that the 16-bit edition calls (see
; thunks16.inc for the argument kinds), and the exported entries of the
; dialog procedures. Ordinals are the modules' export numbers.
BITS 16
%include "thunks16.inc"

section .text

; KERNEL
IMPORT LocalAlloc,         M_KERNEL, 5,   w, w
IMPORT LocalFree,          M_KERNEL, 7,   w
IMPORT GetModuleFileName,  M_KERNEL, 49,  w, p, w
IMPORT GetModuleHandle,    M_KERNEL, 47,  p
IMPORT GetProcAddress,     M_KERNEL, 50,  w, d
IMPORT MakeProcInstance,   M_KERNEL, 51,  d, w
IMPORT FreeProcInstance,   M_KERNEL, 52,  d
IMPORT GlobalAlloc,        M_KERNEL, 15,  w, d
IMPORT GlobalFree,         M_KERNEL, 17,  w
IMPORT GlobalLock,         M_KERNEL, 18,  w
IMPORT GlobalUnlock,       M_KERNEL, 19,  w
IMPORT GetWindowsDirectory, M_KERNEL, 134, p, w
IMPORT GetSystemDirectory, M_KERNEL, 135, p, w
IMPORT GetPrivateProfileString, M_KERNEL, 128, p, p, p, p, w, p
IMPORT WritePrivateProfileString, M_KERNEL, 129, p, p, p, p
IMPORT WinExec,            M_KERNEL, 166, p, w

; USER: the results list's menu, its keys and the clipboard
IMPORT ClientToScreen,     M_USER, 28,    w, p
IMPORT GetClientRect,      M_USER, 33,    w, p
IMPORT IsWindowEnabled,    M_USER, 35,    w
IMPORT IsChild,            M_USER, 48,    w, w
IMPORT MessageBeep,        M_USER, 104,   w
IMPORT GetKeyState,        M_USER, 106,   w
IMPORT OpenClipboard,      M_USER, 137,   w
IMPORT CloseClipboard,     M_USER, 138
IMPORT EmptyClipboard,     M_USER, 139
IMPORT SetClipboardData,   M_USER, 141,   w, w
IMPORT DestroyMenu,        M_USER, 152,   w
IMPORT AppendMenu,         M_USER, 411,   w, w, w, p
IMPORT CreatePopupMenu,    M_USER, 415
IMPORT TrackPopupMenu,     M_USER, 416,   w, w, w, w, w, w, p

; USER
IMPORT MessageBox,         M_USER, 1,     w, p, p, w
IMPORT PostQuitMessage,    M_USER, 6,     w
IMPORT SetFocus,           M_USER, 22,    w
IMPORT EnableWindow,       M_USER, 34,    w, w
IMPORT ShowWindow,         M_USER, 42,    w, w
IMPORT DestroyWindow,      M_USER, 53,    w
IMPORT GetDC,              M_USER, 66,    w
IMPORT ReleaseDC,          M_USER, 68,    w, w
IMPORT W16DialogBox,          M_USER, 87,    w, d, w, d
IMPORT EndDialog,          M_USER, 88,    w, w
IMPORT W16CreateDialog,       M_USER, 89,    w, d, w, d
IMPORT IsDialogMessage,    M_USER, 90,    w, p
IMPORT GetDlgItem,         M_USER, 91,    w, w
IMPORT SetDlgItemText,     M_USER, 92,    w, w, p
IMPORT GetDlgItemText,     M_USER, 93,    w, w, p, w
IMPORT CheckDlgButton,     M_USER, 97,    w, w, w
IMPORT IsDlgButtonChecked, M_USER, 98,    w, w
IMPORT W16SendDlgItemMessage, M_USER, 101,   w, w, w, w, d
IMPORT PeekMessage,        M_USER, 109,   p, w, w, w, w
IMPORT PostMessage,        M_USER, 110,   w, w, w, d
IMPORT W16SendMessage,        M_USER, 111,   w, w, w, d
IMPORT WaitMessage,        M_USER, 112
IMPORT TranslateMessage,   M_USER, 113,   p
IMPORT DispatchMessage,    M_USER, 114,   p
IMPORT SetClassWord,       M_USER, 130,   w, w, w
IMPORT WinHelp,            M_USER, 171,   w, p, w, d
IMPORT LoadIcon,           M_USER, 174,   w, d
IMPORT GetTickCount,       M_USER, 13
IMPORT GetInputState,      M_USER, 335
IMPORT InvalidateRect,     M_USER, 125,   w, p, w
IMPORT GetWindowRect,      M_USER, 32,    w, p
IMPORT ScreenToClient,     M_USER, 29,    w, p
IMPORT SetWindowPos,       M_USER, 232,   w, w, w, w, w, w, w
IMPORT GetSystemMetrics,   M_USER, 179,   w
IMPORT GetWindowPlacement, M_USER, 370,   w, p

; GDI
IMPORT GetTextMetrics,     M_GDI, 93,     w, p
IMPORT SelectObject,       M_GDI, 45,     w, w
IMPORT GetCharWidth,       M_GDI, 350,    w, w, w, p
IMPORT GetTextExtent,      M_GDI, 91,     w, p, w

; COMMDLG
IMPORT W16GetOpenFileName,    M_COMMDLG, 1,  p
IMPORT W16GetSaveFileName,    M_COMMDLG, 2,  p

; SHELL
IMPORT FindExecutable,     M_SHELL, 21,   p, p, p

; CTL3D
IMPORT Ctl3dRegister,      M_CTL3D, 12,   w
IMPORT Ctl3dUnregister,    M_CTL3D, 13,   w
IMPORT Ctl3dAutoSubclass,  M_CTL3D, 16,   w

; The dialog procedures' entries, exported by these ordinals.
DIALOG_CALLBACK MainDialogEntry, MainDialog16, 1
DIALOG_CALLBACK AboutDialogEntry, AboutDialog16, 2
DIALOG_CALLBACK EditorDialogEntry, EditorDialog16, 3
