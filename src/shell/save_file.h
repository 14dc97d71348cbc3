// A file that the results are saved into, in each edition's own way: made
// new (or emptied) at a path, written in pieces, closed. A piece is at most
// what an unsigned count holds, so the 16-bit edition never needs a buffer
// larger than its data segment allows.
#ifndef TRAWLEX_SHELL_SAVE_FILE_H
#define TRAWLEX_SHELL_SAVE_FILE_H

#include <stdint.h>

struct SaveFile {
    intptr_t handle;
    int open;
};

// Creates the file at `path`, emptying one that exists. 1, or 0 with
// nothing open.
int CreateSaveFile(SaveFile* file, const char* path);

// Writes `count` bytes. 1 when all of them were written.
int WriteSaveFile(SaveFile* file, const void* data, unsigned count);

// Closes the file, if open. 1 when it was closed cleanly.
int CloseSaveFile(SaveFile* file);

// Removes the file at `path` (what a failed save left behind).
void RemoveSaveFile(const char* path);

#endif
