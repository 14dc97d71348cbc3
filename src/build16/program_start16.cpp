// The 16-bit edition finds the program associated with a file and starts it
// with a command line of its own: the 16-bit shell's open call shows boxes
// of its own on the way, where the program's message names the path.
#include "common/text_format.h"
#include "shell/program_start.h"

// A found program's path as the system writes it (of any length the system
// has), and the command line of a program and a path.
enum { FOUND_PROGRAM_SIZE = 261, COMMAND_LINE_SIZE = FOUND_PROGRAM_SIZE + 2 * 82 + 4 };

static char FoundProgram[FOUND_PROGRAM_SIZE];
static char CommandLine[COMMAND_LINE_SIZE];

INT_PTR StartProgram(HWND window, const char* program, const char* arguments) {
    (void)window;
    OutText text;
    OutBegin(&text, CommandLine, sizeof CommandLine);
    OutString(&text, program);
    OutChar(&text, ' ');
    OutString(&text, arguments);
    if (text.cut) return START_PATH_NOT_FOUND;
    return (INT_PTR)WinExec(CommandLine, SW_SHOWNORMAL);
}

INT_PTR OpenAssociated(HWND window, const char* path) {
    FoundProgram[0] = '\0';
    INT_PTR found = (INT_PTR)FindExecutable(path, NULL, FoundProgram);
    FoundProgram[FOUND_PROGRAM_SIZE - 1] = '\0';
    if (found <= START_FAILURE_LIMIT) return found;
    // A program path with a blank could not be told from its arguments.
    for (const char* p = FoundProgram; *p != '\0'; p++)
        if (*p == ' ') return START_NO_ASSOCIATION;
    return StartProgram(window, FoundProgram, path);
}

// The 16-bit edition looks for an editor in the Windows and system
// directories only: it does not read its environment.
int ReadProgramSearchPath(char* buffer, unsigned size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
}
