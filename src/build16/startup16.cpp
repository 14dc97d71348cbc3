// The 16-bit edition's start-up and message loop: the program's values, the
// help file's path, the command line, CTL3D (always: there is no platform
// check on 16-bit Windows), the modeless main dialog with its class icon,
// and PumpMessages in its wait and drain modes. The window, the results and
// Browse are the shell's own sources.
#include "common/command_line.h"
#include "common/text_format.h"
#include "engine/shell_link.h"
#include "resources/resource_ids.h"
#include "shell/shell.h"

HWND MainWindow;
HINSTANCE AppInstance;
char HelpFilePath[PROGRAM_PATH_SIZE];
char FileSpecText[TEXT_BUFFER_SIZE];
char ExpressionText[TEXT_BUFFER_SIZE];
char ErrorText[ERROR_TEXT_SIZE];
SearchOptions CurrentOptions;
int IsWindows95;   // stays 0: the 16-bit program never asks
int Ctl3dRegistered;

static char CommandLineCopy[COMMAND_LINE_LIMIT + 1];

#define SWITCH_CHARACTERS "/-"
#define NO_DIALOG_TEXT "Cannot load dialog box"

void BuildHelpPath(const char* programPath, char* helpPath, unsigned size) {
    unsigned directory = 0;
    for (unsigned i = 0; programPath[i] != '\0'; i++)
        if (programPath[i] == '\\') directory = i + 1;
    OutText path;
    OutBegin(&path, helpPath, size);
    OutChars(&path, programPath, directory);
    OutString(&path, HELP_FILE_NAME);
    if (path.cut) CopyText(helpPath, size, HELP_FILE_NAME);
}

int PumpMessages(int mode) {
    MSG message;
    int quitTaken = 0;
    int quitCode = 0;
    for (;;) {
        while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
            // The quit message is passed on like any other; the loop only notes it.
            quitTaken = message.message == WM_QUIT;
            if (quitTaken) quitCode = (int16_t)message.wParam;
            if (MainWindow == 0 || !IsDialogMessage(MainWindow, &message)) {
                TranslateMessage(&message);
                DispatchMessage(&message);
            }
        }
        if (mode == 0) return SearchState.searching;
        if (quitTaken) return quitCode;
        WaitMessage();
    }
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

    // The first 127 characters are the command line; the rest is cut without notice.
    CopyText(CommandLineCopy, sizeof CommandLineCopy, commandTail);

    ErrorText[0] = '\0';
    CommandLineOutputs outputs = {FileSpecText, sizeof FileSpecText, ExpressionText,
                                  sizeof ExpressionText, ErrorText, sizeof ErrorText};
    int overflow = 0;
    int code = ParseCommandLine(CommandLineCopy, &outputs, &CurrentOptions, SWITCH_CHARACTERS, &overflow);
    if (code > 0) {
        ShowError(code, ErrorText);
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
    ShowWindow(MainWindow, (int16_t)show);
    return 1;
}

// Called by the entry code once the task is set up; what it returns is the
// program's exit code.
extern "C" int TrawlexMain16(unsigned instance, unsigned previous, char* commandTail, unsigned show) {
    (void)previous;   // several copies may run at once, each with its own data
    int exitCode = 0;
    if (OpenTrawlex16((HINSTANCE)instance, commandTail, (int)show, &exitCode)) exitCode = PumpMessages(1);
    FreeDialogInstance();
    if (Ctl3dRegistered) Ctl3dUnregister((HINSTANCE)instance);
    Ctl3dRegistered = 0;
    return exitCode;
}
