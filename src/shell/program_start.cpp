// The 32-bit edition starts programs through the shell's open verb.
#include "shell/program_start.h"

// Hands ShellExecute's answer back unchanged, for callers to compare with START_FAILURE_LIMIT, and
// reads PATH whole or not at all.
#define OPEN_VERB "open"

INT_PTR OpenAssociated(HWND window, const char* path) {
    return (INT_PTR)ShellExecute(window, OPEN_VERB, path, NULL, NULL, SW_SHOWNORMAL);
}

INT_PTR StartProgram(HWND window, const char* program, const char* arguments) {
    return (INT_PTR)ShellExecute(window, OPEN_VERB, program, arguments, NULL, SW_SHOWNORMAL);
}

int ReadProgramSearchPath(char* buffer, unsigned size) {
    DWORD length = GetEnvironmentVariable("PATH", buffer, size);
    // For a PATH that does not fit, the call returns the size needed, so 300 against a 260-byte
    // buffer fails here.
    if (length == 0 || length >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}
