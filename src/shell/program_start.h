// Starting programs for the results' actions, in each edition's own way.
// Both calls answer as the shell's open call does: a value above 32 when a
// program was started, else the failure (2 or 3: no such file or path, 31:
// no program is associated with the file's type).
#ifndef TRAWLEX_SHELL_PROGRAM_START_H
#define TRAWLEX_SHELL_PROGRAM_START_H

#include "shell/winapi.h"

enum {
    START_FAILURE_LIMIT = 32,    // results up to this are failures
    START_FILE_NOT_FOUND = 2,
    START_PATH_NOT_FOUND = 3,
    START_NO_ASSOCIATION = 31
};

// Opens the file at the full path `path` with the program associated with its type.
INT_PTR OpenAssociated(HWND window, const char* path);

// Starts the program at the full path `program` with the command-line
// arguments `arguments`, already quoted as that program reads them.
INT_PTR StartProgram(HWND window, const char* program, const char* arguments);

// The program search path (the PATH variable) into `buffer`; 0 when the
// edition reads none or it does not fit.
int ReadProgramSearchPath(char* buffer, unsigned size);

#endif
