// The 16-bit edition's platform layer: directory enumeration, attributes and
// file access through the system's services (interrupt 21h), heap blocks
// from the program's local heap.
//
// Every find call first makes its own enumeration's record the transfer area:
// a nested walk level moves the transfer area to its record, and a parent's
// next find would otherwise continue the child's finished search and skip
// the parent's remaining entries.
#include "platform/platform.h"

#include <string.h>

#include "build16/dos_call.h"
#include "build16/win16.h"

enum {
    DOS_SET_TRANSFER_AREA = 0x1A00,
    DOS_GET_ATTRIBUTES = 0x4300,
    DOS_OPEN_READ_DENY_WRITE = 0x3D20,   // read access, others may not write
    DOS_CLOSE = 0x3E00,
    DOS_READ = 0x3F00,
    DOS_SEEK_FROM_START = 0x4200,
    DOS_DEVICE_INFO = 0x4400,            // IOCTL: what a handle refers to
    DEVICE_INFO_IS_DEVICE = 0x80,
    DOS_FIND_FIRST = 0x4E00,
    DOS_FIND_NEXT = 0x4F00,
    // Every entry the system would hide unless asked: the walk filters them itself.
    FIND_ALL_ATTRIBUTES = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY,
    // The 43-byte find record: 21 bytes the system keeps, attribute, time,
    // date, size, and the 8.3 name with its terminator.
    FIND_RECORD_ATTRIBUTE = 21,
    FIND_RECORD_NAME = 30,
    FIND_RECORD_NAME_SIZE = 13,
    FIND_RECORD_SIZE = 43
};

static_assert(sizeof(((PlatFind*)0)->record) >= FIND_RECORD_SIZE, "the find record must fit");

// The system's error number of the last call that failed.
static int LastFailure;

static int Failed(int rc) {
    if (rc) LastFailure = rc;
    return rc;
}

static int LastError16(void) { return LastFailure; }

static void* Take16(unsigned size) {
    if (size == 0 || size > 0xFFFF) return 0;
    return (void*)(uintptr_t)LocalAlloc(LMEM_FIXED, (UINT)size);
}

static void Release16(void* block) {
    if (block) LocalFree((HLOCAL)NearOffset(block));
}

static int SetTransferArea(PlatFind* find) {
    DosCall r = {DOS_SET_TRANSFER_AREA, 0, 0, NearOffset(find->record), 0, 0};
    return CallDos(&r);
}

static void TakeEntry(PlatFind* find) {
    find->entry.attributes = find->record[FIND_RECORD_ATTRIBUTE];
    memcpy(find->entry.name, find->record + FIND_RECORD_NAME, FIND_RECORD_NAME_SIZE);
    find->entry.name[FIND_RECORD_NAME_SIZE - 1] = '\0';
}

// Whether `pattern` enumerates the whole of an existing directory below a
// root ("dir\*.*", not "*.*", "\*.*" or "d:\*.*"). Such a directory holds
// "." and ".." at the least, which the find services return when asked for
// directories; the system answers a missing one as it answers an empty one.
static int EnumeratesSubdirectory(const char* pattern) {
    unsigned length = (unsigned)strlen(pattern);
    unsigned all = (unsigned)sizeof(ALL_FILES_PATTERN) - 1;
    if (length <= all + 1 || strcmp(pattern + length - all, ALL_FILES_PATTERN) != 0) return 0;
    unsigned prefix = length - all;   // the directory's text, its separator included
    if (pattern[prefix - 1] != '\\') return 0;
    if (prefix == 1 || (prefix == 3 && pattern[1] == ':')) return 0;
    char dir[WALK_PATH_SIZE];
    if (prefix > sizeof dir) return 0;
    memcpy(dir, pattern, prefix - 1);
    dir[prefix - 1] = '\0';
    DosCall r = {DOS_GET_ATTRIBUTES, 0, 0, NearOffset(dir), 0, 0};
    return CallDos(&r) == 0 && (r.cx & ATTR_DIRECTORY) != 0;
}

static int FindFirst16(const char* pattern, PlatFind* find) {
    find->handle = 0;
    find->position = 0;
    SetTransferArea(find);
    DosCall r = {DOS_FIND_FIRST, 0, FIND_ALL_ATTRIBUTES, NearOffset(pattern), 0, 0};
    int rc = CallDos(&r);
    // "No more files" at once from a directory that has "." and ".." is the
    // answer of a system that may not read it (so Wine answers a folder the
    // user may not list): a refusal, not an end.
    if (rc == PLAT_NO_MORE_FILES && EnumeratesSubdirectory(pattern)) rc = PLAT_ACCESS_DENIED;
    if (rc) return Failed(rc);
    find->position = 1;
    TakeEntry(find);
    return PLAT_OK;
}

static int FindNext16(PlatFind* find) {
    SetTransferArea(find);
    DosCall r = {DOS_FIND_NEXT, 0, 0, 0, 0, 0};
    int rc = CallDos(&r);
    if (rc) return Failed(rc);
    find->position++;
    TakeEntry(find);
    return PLAT_OK;
}

static void FindClose16(PlatFind* find) {
    // The system keeps nothing open for a find.
    find->position = 0;
}

static int GetAttributes16(const char* path, unsigned* attributes) {
    // The system's query refuses a path whose name part is empty ("d:\dir\",
    // "\") and a bare drive ("d:"); both name directories.
    unsigned length = (unsigned)strlen(path);
    if (length == 0) return PLAT_FILE_NOT_FOUND;
    char last = path[length - 1];
    if (last == '\\' || last == '/' || (length == 2 && path[1] == ':')) {
        *attributes = ATTR_DIRECTORY;
        return PLAT_OK;
    }
    DosCall r = {DOS_GET_ATTRIBUTES, 0, 0, NearOffset(path), 0, 0};
    int rc = CallDos(&r);
    if (rc) return Failed(rc);
    *attributes = r.cx;
    return PLAT_OK;
}

static void Close16(PlatFile file);

static int OpenRead16(const char* path, PlatFile* file) {
    DosCall r = {DOS_OPEN_READ_DENY_WRITE, 0, 0, NearOffset(path), 0, 0};
    int rc = CallDos(&r);
    if (rc) return Failed(rc);
    uint16_t handle = r.ax;
    // NUL, CON, AUX and the like open a device from any directory, with any
    // extension: only a file on a disk is read.
    DosCall info = {DOS_DEVICE_INFO, handle, 0, 0, 0, 0};
    if (CallDos(&info) == 0 && (info.dx & DEVICE_INFO_IS_DEVICE)) {
        Close16(handle);
        return PLAT_NOT_REGULAR;
    }
    *file = handle;
    return PLAT_OK;
}

static int Read16(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    *got = 0;
    if (size > 0xFFFF) size = 0xFFFF;
    DosCall r = {DOS_READ, (uint16_t)file, (uint16_t)size, NearOffset(buffer), 0, 0};
    int rc = CallDos(&r);
    if (rc) return Failed(rc);
    *got = r.ax;
    return PLAT_OK;
}

static int Seek16(PlatFile file, uint32_t offset) {
    DosCall r = {DOS_SEEK_FROM_START, (uint16_t)file, (uint16_t)(offset >> 16),
                 (uint16_t)(offset & 0xFFFF), 0, 0};
    return Failed(CallDos(&r));
}

static void Close16(PlatFile file) {
    DosCall r = {DOS_CLOSE, (uint16_t)file, 0, 0, 0, 0};
    CallDos(&r);
}

static const PlatformLayer Dos16Layer = {
    Take16,          Release16, FindFirst16, FindNext16, FindClose16, GetAttributes16,
    OpenRead16,      Read16,    Seek16,      Close16,     LastError16,
    0,
    0,               0,         0, 0,   // no views: files are read
};

const PlatformLayer* Platform = &Dos16Layer;
