// The process's current drive and directory, read and set, and paths made
// full against them. Kept apart so that an edition without these calls can
// put its own system services here.
#include "shell/shell.h"

static int DriveNumber(const char* path) {
    char c = path[0];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z' && path[1] == ':') return c - 'A' + 1;
    return 0;
}

void ReadCurrentDirectory(int* drive, char* path, unsigned size) {
    DWORD length = GetCurrentDirectory(size, path);
    // A directory that does not fit is not known: better none than a cut one.
    if (length == 0 || length >= size) path[0] = '\0';
    *drive = DriveNumber(path);
}

void SetCurrentDriveAndDirectory(int drive, const char* path) {
    if (drive > 0) {
        char root[3] = {(char)('A' + drive - 1), ':', '\0'};
        SetCurrentDirectory(root);
    }
    if (path[0] != '\0') SetCurrentDirectory(path);
}

int FullPathOf(const char* path, char* full, unsigned size) {
    char* name = NULL;
    DWORD length = GetFullPathName(path, size, full, &name);
    if (length == 0 || length >= size) {
        full[0] = '\0';
        return 0;
    }
    return 1;
}

int PathIsFile(const char* path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
