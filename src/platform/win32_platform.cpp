// Win32 platform layer of the 32-bit edition: the find services, the file
// services with read sharing only, and the process heap. Failure reasons are
// the system's own error numbers, which the platform interface shares.
#include <windows.h>

#include "platform/platform.h"

namespace {

// The system's number for the last failure, before later calls replace it.
DWORD LastFailure;

int LastReason() {
    DWORD error = GetLastError();
    LastFailure = error;
    if (error == ERROR_SUCCESS) return PLAT_FAILED;
    if (error == ERROR_OUTOFMEMORY) return PLAT_NO_MEMORY;
    return (int)error;
}

void CopyEntry(const WIN32_FIND_DATAA* data, PlatDirEntry* entry) {
    // ATTR_DIRS_ONLY is a mask bit; the system uses 0x8000 for something else.
    entry->attributes = (unsigned)(data->dwFileAttributes & ~(DWORD)ATTR_DIRS_ONLY);
    unsigned i = 0;
    while (data->cFileName[i] != '\0' && i + 1 < sizeof entry->name) {
        entry->name[i] = data->cFileName[i];
        i++;
    }
    entry->name[i] = '\0';
}

void* Win32Take(unsigned size) { return HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1); }

void Win32Release(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

int Win32FindFirst(const char* pattern, PlatFind* find) {
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        find->handle = 0;
        return LastReason();
    }
    find->handle = handle;
    find->position = 0;
    CopyEntry(&data, &find->entry);
    return PLAT_OK;
}

int Win32FindNext(PlatFind* find) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA((HANDLE)find->handle, &data)) return LastReason();
    find->position++;
    CopyEntry(&data, &find->entry);
    return PLAT_OK;
}

void Win32FindClose(PlatFind* find) {
    if (find->handle) FindClose((HANDLE)find->handle);
    find->handle = 0;
}

int Win32GetAttributes(const char* path, unsigned* attributes) {
    unsigned length = 0;
    while (path[length] != '\0') length++;
    if (length == 0) return PLAT_FILE_NOT_FOUND;
    // A one-entry enumeration cannot look at a path whose name part is empty
    // ("d:\dir\", "\") or at a bare drive ("d:"); both name directories.
    char last = path[length - 1];
    if (last == '\\' || last == '/' || (length == 2 && path[1] == ':')) {
        *attributes = ATTR_DIRECTORY;
        return PLAT_OK;
    }
    // A path holding the system's wildcards names no one entry: the query
    // would report the first match ("*" gives ".", a directory).
    for (unsigned i = 0; i < length; i++) {
        if (path[i] == '*' || path[i] == '?') return PLAT_FILE_NOT_FOUND;
    }
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(path, &data);
    if (handle == INVALID_HANDLE_VALUE) return LastReason();
    *attributes = (unsigned)(data.dwFileAttributes & ~(DWORD)ATTR_DIRS_ONLY);
    FindClose(handle);
    return PLAT_OK;
}

int Win32OpenRead(const char* path, PlatFile* file) {
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, 0);
    if (handle == INVALID_HANDLE_VALUE) return LastReason();
    // A name such as NUL, CON or COM1 (with any extension) opens a device in
    // every directory: only a file on a disk is read.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        LastFailure = ERROR_BAD_FILE_TYPE;
        return PLAT_NOT_REGULAR;
    }
    *file = (PlatFile)handle;
    return PLAT_OK;
}

int Win32Read(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    DWORD n = 0;
    if (!ReadFile((HANDLE)file, buffer, size, &n, 0)) {
        *got = 0;
        return LastReason();
    }
    *got = (unsigned)n;
    return PLAT_OK;
}

int Win32Seek(PlatFile file, uint32_t offset) {
    // The high part makes offsets of 2 GiB and more positive.
    LONG high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer((HANDLE)file, (LONG)offset, &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return LastReason();
    return PLAT_OK;
}

void Win32Close(PlatFile file) { CloseHandle((HANDLE)file); }

int Win32LastError() { return (int)LastFailure; }

const PlatformLayer Win32Layer = {
    Win32Take,          Win32Release,  Win32FindFirst, Win32FindNext, Win32FindClose,
    Win32GetAttributes, Win32OpenRead, Win32Read,      Win32Seek,     Win32Close,
    Win32LastError,     0,
    0,                  0,             0, 0,   // no views: files are read
};

}  // namespace

const PlatformLayer* Platform = &Win32Layer;
