// The 16-bit edition's start-up: the help file's path, the command line,
// CTL3D (always: there is no platform check on 16-bit Windows), the modeless
// main dialog with its class icon, then the message loop. The values, the
// command line and PumpMessages are shared with the 32-bit edition
// (shell/startup_common.cpp), as are the window, the results and Browse.
// It also names the shell's dialog procedures to the platform: their
// exported entries and the table through which the adapter finds them.
#include "resources/resource_ids.h"
#include "shell/editor.h"
#include "shell/shell.h"
#include "shell/window_layout.h"

extern "C" {
// thunks16.asm: the exported entries, which call the two routines below.
void MainDialogEntry(void);
void AboutDialogEntry(void);
void EditorDialogEntry(void);
int MainDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam);
int AboutDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam);
int EditorDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam);
}

// A new dialog procedure of the shell takes a row in this table, a routine
// like the two below, and a DIALOG_CALLBACK line (its exported entry and
// ordinal) in thunks16.asm.
const DialogEntry16 DialogEntries16[] = {
    {MainDialogProc, MainDialogEntry},
    {AboutDialogProc, AboutDialogEntry},
    {EditorDialogProc, EditorDialogEntry},
};
const unsigned DialogEntryCount16 = sizeof DialogEntries16 / sizeof DialogEntries16[0];

extern "C" int MainDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam) {
    if (IsControlNotification(message, lParam)) return FALSE;
    return (int)MainDialogProc((HWND)window, (UINT)message, (WPARAM)wParam, (LPARAM)lParam);
}

extern "C" int AboutDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam) {
    if (IsControlNotification(message, lParam)) return FALSE;
    return (int)AboutDialogProc((HWND)window, (UINT)message, (WPARAM)wParam, (LPARAM)lParam);
}

extern "C" int EditorDialog16(unsigned window, unsigned message, unsigned wParam, unsigned long lParam) {
    if (IsControlNotification(message, lParam)) return FALSE;
    return (int)EditorDialogProc((HWND)window, (UINT)message, (WPARAM)wParam, (LPARAM)lParam);
}

static int OpenTrawlex16(HINSTANCE instance, const char* commandTail, int show, int* exitCode) {
    AppInstance = instance;

    // The program's path is read with the 16-bit limit; one that does not fit
    // leaves the directory unknown and the help file's bare name.
    char program[PROGRAM_PATH_SIZE];
    int length = GetModuleFileName(instance, program, sizeof program);
    if (length <= 0 || length > MAX_PATH) length = 0;
    program[length] = '\0';
    BuildHelpPath(program, HelpFilePath, sizeof HelpFilePath);

    int code = ReadStartCommandLine(commandTail);
    if (code > 0) {
        *exitCode = code;
        return 0;
    }

    Ctl3dRegister(instance);
    Ctl3dAutoSubclass(instance);
    Ctl3dRegistered = 1;

    MainWindow = CreateDialog(instance, MAKEINTRESOURCE(DLG_MAIN), 0, MainDialogProc);
    if (MainWindow == 0) {
        MessageBox(0, NO_DIALOG_TEXT, 0, MB_OK | MB_ICONEXCLAMATION);
        *exitCode = 1;
        return 0;
    }
    SetClassWord(MainWindow, GCW_HICON, LoadIcon(instance, MAKEINTRESOURCE(ICON_MAIN)));
    ShowWindow(MainWindow, (int16_t)MainShowCommand(show));
    return 1;
}

// Called by the entry code once the task is set up; what it returns is the
// program's exit code.
extern "C" int TrawlexMain16(unsigned instance, unsigned previous, char* commandTail, unsigned show) {
    (void)previous;   // several copies may run at once, each with its own data
    int exitCode = 0;
    if (OpenTrawlex16((HINSTANCE)instance, commandTail, (int)show, &exitCode)) exitCode = PumpMessages(PUMP_WAIT);
    FreeDialogInstance();
    if (Ctl3dRegistered) Ctl3dUnregister((HINSTANCE)instance);
    Ctl3dRegistered = 0;
    return exitCode;
}
