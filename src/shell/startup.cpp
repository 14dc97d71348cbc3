// The 32-bit edition's entry: WinMain, the start-up sequence (help file
// path, command line, version check, CTL3D, the modeless main dialog, the
// class icon), then the message loop and the tidying up. What the 16-bit
// edition shares with it is in startup_common.cpp.
#include "resources/resource_ids.h"
#include "shell/editor.h"
#include "shell/shell.h"
#include "shell/window_layout.h"

int IsWindows95;

// The extended version call is made with the size of its original record.
enum { VERSION_INFO_SIZE = 148 };
static_assert(sizeof(OSVERSIONINFOA) == VERSION_INFO_SIZE, "OSVERSIONINFOA has 148 bytes");

// CTL3D is loaded at run time: current systems lack the library, and the
// toolchain has no import library for it. Absent, the program runs without it.
#define CTL3D_LIBRARY "CTL3D32.DLL"
typedef BOOL(WINAPI* Ctl3dCall)(HINSTANCE);
static HMODULE Ctl3dModule;
static Ctl3dCall Ctl3dUnregisterCall;

static Ctl3dCall Ctl3dEntry(HMODULE module, const char* name) {
    // Through a plain function type, which any procedure address converts to.
    return reinterpret_cast<Ctl3dCall>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

static void RegisterCtl3d(HINSTANCE instance) {
    HMODULE module = LoadLibrary(CTL3D_LIBRARY);
    if (module == NULL) return;
    Ctl3dCall registerCall = Ctl3dEntry(module, "Ctl3dRegister");
    Ctl3dCall subclassCall = Ctl3dEntry(module, "Ctl3dAutoSubclass");
    Ctl3dCall unregisterCall = Ctl3dEntry(module, "Ctl3dUnregister");
    if (registerCall == NULL || subclassCall == NULL || unregisterCall == NULL) {
        FreeLibrary(module);
        return;
    }
    registerCall(instance);
    subclassCall(instance);
    Ctl3dModule = module;
    Ctl3dUnregisterCall = unregisterCall;
    Ctl3dRegistered = 1;
}

static void UnregisterCtl3d(HINSTANCE instance) {
    if (!Ctl3dRegistered) return;
    Ctl3dUnregisterCall(instance);
    FreeLibrary(Ctl3dModule);
    Ctl3dModule = NULL;
    Ctl3dUnregisterCall = NULL;
    Ctl3dRegistered = 0;
}

// The NT family gets CTL3D; the Windows 95 family draws 3-D controls itself.
static void CheckPlatform(HINSTANCE instance) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = VERSION_INFO_SIZE;
    if (!GetVersionExA(&version)) return;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) RegisterCtl3d(instance);
    else if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) IsWindows95 = 1;
}

// The values as a new process has them, so that start-up can also be run
// more than once in one process.
static void ResetShellValues(void) {
    MainWindow = NULL;
    FileSpecText[0] = '\0';
    ExpressionText[0] = '\0';
    ErrorText[0] = '\0';
    CurrentOptions = 0;
    IsWindows95 = 0;
    Editor.command[0] = '\0';
    Editor.use = 0;
    SearchState.searching = 0;
    SearchState.stop_requested = 0;
    SearchState.close_pending = 0;
}

static void SetClassIcon(HWND window, HICON icon) { SetClassLong(window, GCL_HICON, (LONG)(LONG_PTR)icon); }

int OpenTrawlex(HINSTANCE instance, const char* commandTail, int show, int* exitCode) {
    ResetShellValues();
    AppInstance = instance;

    char program[PROGRAM_PATH_SIZE];
    DWORD length = GetModuleFileName(instance, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) length = 0;   // failed or cut: no directory known
    program[length] = '\0';
    BuildHelpPath(program, HelpFilePath, sizeof HelpFilePath);

    int code = ReadStartCommandLine(commandTail);
    if (code > 0) {
        *exitCode = code;
        return 0;
    }

    CheckPlatform(instance);

    MainWindow = CreateDialog(instance, MAKEINTRESOURCE(DLG_MAIN), NULL, MainDialogProc);
    if (MainWindow == NULL) {
        MessageBox(NULL, NO_DIALOG_TEXT, NULL, MB_OK | MB_ICONEXCLAMATION);
        UnregisterCtl3d(instance);
        *exitCode = 1;
        return 0;
    }
    SetClassIcon(MainWindow, LoadIcon(instance, MAKEINTRESOURCE(ICON_MAIN)));
    ShowWindow(MainWindow, MainShowCommand(show));
    return 1;
}

int RunTrawlex(void) {
    int code = PumpMessages(PUMP_WAIT);
    UnregisterCtl3d(AppInstance);
    return code;
}

int StartTrawlex(HINSTANCE instance, const char* commandTail, int show) {
    int exitCode = 0;
    if (!OpenTrawlex(instance, commandTail, show, &exitCode)) return exitCode;
    return RunTrawlex();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandTail, int show) {
    (void)previous;   // several copies may run at once
    return StartTrawlex(instance, commandTail, show);
}
