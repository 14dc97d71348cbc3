// The half of start-up that both Windows editions share: the process-wide
// values that start-up fills and the window rewrites, the help file's path,
// the command line, and PumpMessages in its wait and yield modes.
#include "common/command_line.h"
#include "common/text_format.h"
#include "shell/result_actions.h"
#include "shell/shell.h"

HWND MainWindow;
HINSTANCE AppInstance;
char HelpFilePath[PROGRAM_PATH_SIZE];
char FileSpecText[TEXT_BUFFER_SIZE];
char ExpressionText[TEXT_BUFFER_SIZE];
char ErrorText[ERROR_TEXT_SIZE];
SearchOptions CurrentOptions;
int Ctl3dRegistered;

static char CommandLineCopy[COMMAND_LINE_LIMIT + 1];

#define SWITCH_CHARACTERS "/-"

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

int ReadStartCommandLine(const char* commandTail) {
    // The first 127 characters are the command line; the rest is cut without notice.
    CopyText(CommandLineCopy, sizeof CommandLineCopy, commandTail != NULL ? commandTail : "");

    ErrorText[0] = '\0';
    CommandLineOutputs outputs = {FileSpecText, sizeof FileSpecText, ExpressionText,
                                  sizeof ExpressionText, ErrorText, sizeof ErrorText};
    int overflow = 0;
    int code = ParseCommandLine(CommandLineCopy, &outputs, &CurrentOptions, SWITCH_CHARACTERS, &overflow);
    if (code > 0) ShowError(code, ErrorText);
    return code;
}

int PumpMessages(int mode) {
    MSG message;
    int quitTaken = 0;
    int quitCode = 0;
    // A yield that skips its drain still answers with a stop already seen.
    if (mode != PUMP_WAIT && !YieldDrains(mode)) return SearchState.searching;
    for (;;) {
        while (PeekMessage(&message, NULL, 0, 0, PM_REMOVE)) {
            // The quit message is passed on like any other; the loop only notes it.
            quitTaken = message.message == WM_QUIT;
            if (quitTaken) quitCode = (int)message.wParam;
            if (TakeResultInput(&message)) continue;
            if (MainWindow == NULL || !IsDialogMessage(MainWindow, &message)) {
                TranslateMessage(&message);
                DispatchMessage(&message);
            }
        }
        if (mode != PUMP_WAIT) {
            ResultsDrained();
            return SearchState.searching;
        }
        if (quitTaken) return quitCode;
        WaitMessage();
    }
}

int DialogYield(void* context, int mode) {
    (void)context;
    return PumpMessages(mode);
}
