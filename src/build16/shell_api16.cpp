// The 16-bit edition's layer under the dialog shell: message parameters and
// results of their 16-bit widths, the Open dialog's record, and dialog
// procedures handed to the platform through the exported entries that the
// start-up's table names.
//
// The platform calls a dialog procedure far, with the Pascal convention, and
// with the data segment to load in AX: that is what a procedure instance
// adds. The modeless dialog's instance lives as long as the window; a modal
// box's is made when the box opens and freed when it returns, so opening
// the box again and again takes nothing.
#include "shell/winapi.h"

static FARPROC MainDialogInstance;

static FARPROC CodeAddress(void (*entry)(void)) {
    uint16_t cs;
    __asm__("mov %%cs, %0" : "=r"(cs));
    return ((FARPROC)cs << 16) | (uint16_t)(uintptr_t)entry;
}

// The exported entry of a dialog procedure; 0 for one without an entry.
static FARPROC EntryOf(DLGPROC proc) {
    for (unsigned i = 0; i < DialogEntryCount16; i++)
        if (DialogEntries16[i].proc == proc) return CodeAddress(DialogEntries16[i].entry);
    return 0;
}

// Messages whose lParam carries a text: a near pointer from the shell, a far
// one for the platform. List-box and combo-box numbers overlap (both count
// from WM_USER); the messages of the other class that share these numbers
// and that the shell sends carry 0 in lParam, and 0 stays 0.
LPARAM FarMessageParam(UINT message, LPARAM lParam) {
    if (lParam == 0) return 0;
    switch (message) {
    case WM_SETTEXT:
    case WM_GETTEXT:
    case LB_ADDSTRING:          // and CB_LIMITTEXT
    case LB_GETTEXT:            // and CB_INSERTSTRING
    case CB_ADDSTRING:
    case CB_GETLBTEXT:
    case CB_FINDSTRINGEXACT:
    case LB_GETITEMRECT:
        return (LPARAM)FarPointer((const void*)(uintptr_t)lParam);
    }
    return lParam;
}

// A list box or combo box answers in AX alone: an index, a count, or one of
// the negative error values, whatever DX holds.
LRESULT ControlResult(UINT message, LRESULT result) {
    if (message >= WM_USER && message < WM_USER + 0x40) return (LRESULT)(int16_t)(result & 0xFFFF);
    return result;
}

int16_t DialogBox(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC proc) {
    FARPROC entry = EntryOf(proc);
    if (entry == 0) return -1;
    FARPROC procInstance = MakeProcInstance(entry, instance);
    if (procInstance == 0) return -1;
    int16_t result = W16DialogBox(instance, templateName, owner, procInstance);
    FreeProcInstance(procInstance);
    return result;
}

HWND CreateDialog(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC proc) {
    FARPROC entry = EntryOf(proc);
    if (entry == 0 || MainDialogInstance != 0) return 0;
    MainDialogInstance = MakeProcInstance(entry, instance);
    if (MainDialogInstance == 0) return 0;
    HWND window = W16CreateDialog(instance, templateName, owner, MainDialogInstance);
    if (window == 0) FreeDialogInstance();
    return window;
}

void FreeDialogInstance(void) {
    if (MainDialogInstance != 0) FreeProcInstance(MainDialogInstance);
    MainDialogInstance = 0;
}

// The platform's record of the Open and Save As dialogs, from the shell's.
static void FileDialogRecord(const OPENFILENAME* dialog, OPENFILENAME16* record) {
    *record = OPENFILENAME16();
    record->lStructSize = sizeof *record;
    record->hwndOwner = dialog->hwndOwner;
    record->hInstance = dialog->hInstance;
    record->lpstrFilter = dialog->lpstrFilter ? FarPointer(dialog->lpstrFilter) : 0;
    record->lpstrFile = FarPointer(dialog->lpstrFile);
    record->nMaxFile = dialog->nMaxFile;
    record->lpstrTitle = dialog->lpstrTitle ? FarPointer(dialog->lpstrTitle) : 0;
    record->lpstrDefExt = dialog->lpstrDefExt ? FarPointer(dialog->lpstrDefExt) : 0;
    record->Flags = dialog->Flags;
}

BOOL GetOpenFileName(OPENFILENAME* dialog) {
    OPENFILENAME16 record;
    FileDialogRecord(dialog, &record);
    return W16GetOpenFileName(&record);
}

BOOL GetSaveFileName(OPENFILENAME* dialog) {
    OPENFILENAME16 record;
    FileDialogRecord(dialog, &record);
    return W16GetSaveFileName(&record);
}

void SetMinimumTrackSize(LPARAM minMaxInfo, int width, int height) {
    POINT16 size = {(int16_t)width, (int16_t)height};
    CopyToFarAddress((FARPTR)minMaxInfo + offsetof(MINMAXINFO16, ptMinTrackSize), &size, sizeof size);
}
