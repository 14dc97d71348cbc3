// The 32-bit edition's saved-results file, through the kernel's file calls.
#include "shell/save_file.h"

#include "shell/winapi.h"

// Creation sets the open mark that writing and closing test, so it must have run, even if it
// failed, before either.
int CreateSaveFile(SaveFile* file, const char* path) {
    HANDLE handle = CreateFile(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    file->open = handle != INVALID_HANDLE_VALUE;
    file->handle = file->open ? (intptr_t)handle : 0;
    return file->open;
}

int WriteSaveFile(SaveFile* file, const void* data, unsigned count) {
    if (!file->open) return 0;
    DWORD written = 0;
    // A call that succeeds but writes fewer bytes than asked also returns 0.
    return WriteFile((HANDLE)file->handle, data, count, &written, NULL) && written == count;
}

int CloseSaveFile(SaveFile* file) {
    if (!file->open) return 1;
    // Cleared even if CloseHandle then fails, so a second close returns 1 without reusing the
    // handle.
    file->open = 0;
    return CloseHandle((HANDLE)file->handle) != 0;
}

void RemoveSaveFile(const char* path) { DeleteFile(path); }
