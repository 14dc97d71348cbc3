// The current drive and directory of the 16-bit edition, read and set, and
// paths made full and looked up, through the system's services (interrupt 21h).
#include "build16/dos_call.h"
#include "common/text_format.h"
#include "shell/shell.h"

enum {
    DOS_GET_DRIVE = 0x1900,
    DOS_SET_DRIVE = 0x0E00,
    DOS_SET_DIRECTORY = 0x3B00,
    DOS_GET_DIRECTORY = 0x4700,
    DOS_DIRECTORY_SIZE = 64   // what function 47h writes at most, with its terminator
};

void ReadCurrentDirectory(int* drive, char* path, unsigned size) {
    DosCall r = {DOS_GET_DRIVE, 0, 0, 0, 0, 0};
    CallDos(&r);
    int current = (r.ax & 0xFF) + 1;
    char below[DOS_DIRECTORY_SIZE];
    DosCall d = {DOS_GET_DIRECTORY, 0, 0, 0, NearOffset(below), 0};
    OutText text;
    OutBegin(&text, path, size);
    if (CallDos(&d) == 0) {
        below[DOS_DIRECTORY_SIZE - 1] = '\0';
        OutChar(&text, (char)('A' + current - 1));
        OutString(&text, ":\\");
        OutString(&text, below);
    }
    // A directory that does not fit is not known: better none than a cut one.
    if (text.cut) path[0] = '\0';
    *drive = path[0] != '\0' ? current : 0;
}

void SetCurrentDriveAndDirectory(int drive, const char* path) {
    if (drive > 0) {
        DosCall r = {DOS_SET_DRIVE, 0, 0, (uint16_t)(drive - 1), 0, 0};
        CallDos(&r);
    }
    if (path[0] != '\0') {
        DosCall r = {DOS_SET_DIRECTORY, 0, 0, NearOffset(path), 0, 0};
        CallDos(&r);
    }
}

enum {
    DOS_TRUE_NAME = 0x6000,
    DOS_GET_ATTRIBUTES = 0x4300,
    DOS_TRUE_NAME_SIZE = 128,   // what function 60h writes at most, with its terminator
    DOS_DIRECTORY_ATTRIBUTE = 0x10
};

int FullPathOf(const char* path, char* full, unsigned size) {
    char name[DOS_TRUE_NAME_SIZE];
    DosCall r = {DOS_TRUE_NAME, 0, 0, 0, NearOffset(path), NearOffset(name)};
    full[0] = '\0';
    if (CallDos(&r) != 0) return 0;
    name[DOS_TRUE_NAME_SIZE - 1] = '\0';
    if (CopyText(full, size, name)) {
        full[0] = '\0';
        return 0;
    }
    return 1;
}

int PathIsFile(const char* path) {
    DosCall r = {DOS_GET_ATTRIBUTES, 0, 0, NearOffset(path), 0, 0};
    return CallDos(&r) == 0 && !(r.cx & DOS_DIRECTORY_ATTRIBUTE);
}
