// The operating-system services the engine needs, and nothing more.
//
// The engine includes no OS header: it calls through Platform, a table that each
// edition's layer fills (POSIX, Win32, the 16-bit system services). Tests may
// point Platform at a layer of their own (faults, an in-memory tree) and back.
#ifndef TRAWLEX_PLATFORM_PLATFORM_H
#define TRAWLEX_PLATFORM_PLATFORM_H

#include <stdint.h>

#include "common/edition.h"

// Entry attributes, with the values the Windows and DOS find services use.
enum {
    ATTR_READONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_DIRECTORY = 0x10,
    // Neither a file nor a directory (a FIFO, a device, a socket), always with
    // ATTR_SYSTEM; the value Windows gives its devices. Only the POSIX layer
    // sets it.
    ATTR_DEVICE = 0x40,
    ATTR_DIRS_ONLY = 0x8000   // a mask bit only, never an entry attribute
};

// Failure reasons, numbered as the Windows and DOS services number them.
enum {
    PLAT_OK = 0,
    PLAT_FILE_NOT_FOUND = 2,
    PLAT_PATH_NOT_FOUND = 3,
    PLAT_ACCESS_DENIED = 5,
    PLAT_NO_MEMORY = 8,
    PLAT_NO_MORE_FILES = 18,
    PLAT_FAILED = 31,         // any other failure
    // Opened, but not a plain file on a disk (a directory, a FIFO, a device):
    // closed again unread. No system uses the number.
    PLAT_NOT_REGULAR = 0x7F00
};

enum { PLAT_NAME_SIZE = ENTRY_NAME_SIZE };   // an entry's name with its terminator

struct PlatDirEntry {
    unsigned attributes;
    char name[PLAT_NAME_SIZE];
};

// One open enumeration; it stays in place between the calls of one enumeration.
struct PlatFind {
    void* handle;                // the layer's own (a find handle, a block of names)
    unsigned position;           // the layer's own cursor
    unsigned char record[44];    // the 16-bit system's find record lives here
    PlatDirEntry entry;          // the current entry
};

typedef intptr_t PlatFile;

// What a layer is, beyond its calls (PlatformLayer.traits).
enum {
    // take and release are the C library's malloc and free: a block another
    // thread took from the C heap may be handed over as one of the layer's
    // own. Never so for a layer wrapped around another, which counts its blocks.
    PLAT_HEAP_BLOCKS = 0x01
};

struct PlatformLayer {
    void* (*take)(unsigned size);                        // null when none is available
    void (*release)(void* block);
    int (*find_first)(const char* pattern, PlatFind* find);   // PLAT_OK or a reason
    int (*find_next)(PlatFind* find);                         // PLAT_OK or a reason
    void (*find_close)(PlatFind* find);
    int (*get_attributes)(const char* path, unsigned* attributes);
    // Read-only, untranslated, others may read but not write while it is open.
    // Never waits for a writer or a device; PLAT_NOT_REGULAR for what is not
    // a plain file.
    int (*open_read)(const char* path, PlatFile* file);
    int (*read)(PlatFile file, void* buffer, unsigned size, unsigned* got);
    int (*seek)(PlatFile file, uint32_t offset);
    void (*close)(PlatFile file);
    // The system's own number (errno, GetLastError, the DOS error) for the
    // last call of this thread that failed; 0 when the layer cannot tell.
    int (*last_error)(void);
    unsigned traits;   // PLAT_HEAP_BLOCKS ...
    // The first `size` bytes of an open plain file of at least `least` bytes
    // (its size when it was opened), as a view the scan may write to, each
    // page written becoming a copy of its own, and with one more writable
    // byte after them. Null when the layer has no views (the member itself
    // may be null) or this file cannot be viewed: it is then read as before.
    // One view at a time on each thread, given back by end_view.
    void* (*view_file)(PlatFile file, uint32_t least, uint32_t* size);
    void (*end_view)(void* view, uint32_t size);
    // Whether this thread's view lost bytes since it was made (its file was
    // cut under it; what was lost reads as zeros): the system's number to
    // report as a read's failure, or 0 while the view is whole.
    int (*view_lost)(void);
    // The scan of this thread's view has come to `at`: the layer may make the
    // pages ahead ready and give back those behind, which a later touch
    // reads from the file again, unless `hold_behind` (a scan position saved
    // behind `at` may still go back there). The member may be null.
    void (*view_reached)(void* view, uint32_t size, uint32_t at, int hold_behind);
};

extern const PlatformLayer* Platform;

#endif
