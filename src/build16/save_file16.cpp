// The 16-bit edition's saved-results file, through the system's file
// services (interrupt 21h): create, write, close and delete by handle and path.
#include "build16/dos_call.h"
#include "shell/save_file.h"

enum {
    DOS_CREATE = 0x3C00,
    DOS_CLOSE = 0x3E00,
    DOS_WRITE = 0x4000,
    DOS_DELETE = 0x4100
};

int CreateSaveFile(SaveFile* file, const char* path) {
    DosCall r = {DOS_CREATE, 0, 0, NearOffset(path), 0, 0};   // CX 0: a plain file
    file->open = CallDos(&r) == 0;
    file->handle = file->open ? (intptr_t)r.ax : 0;
    return file->open;
}

int WriteSaveFile(SaveFile* file, const void* data, unsigned count) {
    if (!file->open) return 0;
    DosCall r = {DOS_WRITE, (uint16_t)file->handle, (uint16_t)count, NearOffset(data), 0, 0};
    // A full disk writes fewer bytes without an error.
    return CallDos(&r) == 0 && r.ax == (uint16_t)count;
}

int CloseSaveFile(SaveFile* file) {
    if (!file->open) return 1;
    file->open = 0;
    DosCall r = {DOS_CLOSE, (uint16_t)file->handle, 0, 0, 0, 0};
    return CallDos(&r) == 0;
}

void RemoveSaveFile(const char* path) {
    DosCall r = {DOS_DELETE, 0, 0, NearOffset(path), 0, 0};
    CallDos(&r);
}
