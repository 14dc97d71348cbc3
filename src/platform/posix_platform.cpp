// POSIX platform layer: the console edition's and the native tests' way to the
// file system, shaped after the Windows find, file and heap services.
//
// Enumerations read the whole directory at find_first into one heap block of
// names, sorted by their ASCII upper-case folding with ties broken by the raw
// bytes, the order the Windows edition gets from its file systems; so output
// is reproducible and the editions agree. The block is taken through
// Platform->take, so a layer wrapped around this one sees (and may refuse) it.
// The listing closed last may serve the next enumeration of the same
// directory, when nothing in it has changed (see KeptList). An open listing
// keeps its directory's descriptor, and a directory below it is opened
// relative to that (see HeldDirs), so the kernel looks up one name instead
// of the whole path again. In a threaded search a listing may come read
// ahead by other threads (see read_ahead.h) instead of being read here.
//
// Attributes: a name beginning with a dot is hidden (SetHiddenEntries may
// spare one looked up exactly, or every one); anything that is neither
// a regular file nor a directory (FIFO, socket, device, a dangling link) is a
// system entry, so the walk never opens it, and a device entry too unless it
// is a dangling link. A link counts as what it points
// to, except that an enumerated link to a directory is a system entry too: the
// directory pass never enters it, so a link cannot make the walk loop. A link
// named directly is looked up exactly and taken as its target.
#include "platform/platform.h"
#include "platform/name_list.h"
#include "platform/hidden_entries.h"
#include "platform/posix_stream.h"
#include "platform/read_ahead.h"
#include "platform/thread_opens.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Local text for building "directory/name" when an entry is examined.
enum { LOCAL_PATH_SIZE = 4096 };

// The walk enumerates each directory twice in a row, its files and then its
// subdirectories. The listing that an enumeration closes last is kept here,
// and the very next enumeration, if it is of the same directory and the
// directory is as it was, starts from it instead of reading the directory
// again. Any other enumeration drops it. While the layer's blocks are the C
// heap's, the listing's own block is kept and handed on; under a layer
// wrapped around this one, which counts its blocks, a copy is kept outside
// them (in KeptSpace, or for a larger one in a heap block of the layer's own,
// so that any directory is read once) and copied back into one of its
// blocks. What the first pass learnt of an entry's type by a look at it is
// kept with it (see SetListEntry).
//
// "As it was" rests on the directory's stamp, so only a keepable listing
// (see name_list.h) is kept. The kept copy takes over the listing's
// descriptor, which the enumeration that takes the copy holds in turn; so at
// most one descriptor stays open between enumerations.
enum { KEPT_LIST_SIZE = 65536 };
unsigned KeptSpace[KEPT_LIST_SIZE / sizeof(unsigned)];
unsigned* KeptList = KeptSpace;   // KeptSpace, or a heap block for a larger listing
unsigned KeptBytes;               // 0: nothing kept

void DropKept() {
    if (KeptBytes != 0) CloseListFd((NameList*)KeptList);
    KeptBytes = 0;
    if (KeptList != KeptSpace) free(KeptList);
    KeptList = KeptSpace;
}

// Keeps the listing an enumeration closes, or closes its descriptor. 1 when
// the block itself is kept, which the caller then does not release: a block
// of the C heap (PLAT_HEAP_BLOCKS) is kept as it is, without a copy.
int KeepList(NameList* list) {
    unsigned bytes = ListBytes(list);
    DropKept();
    if (list->keepable && (Platform->traits & PLAT_HEAP_BLOCKS)) {
        list->keepable = 0;   // it serves one enumeration only
        KeptList = (unsigned*)list;
        KeptBytes = bytes;
        return 1;
    }
    if (list->keepable && bytes > sizeof KeptSpace) {
        KeptList = (unsigned*)malloc(bytes);
        if (!KeptList) KeptList = KeptSpace;   // read again, then: only slower
    }
    if (!list->keepable || (KeptList == KeptSpace && bytes > sizeof KeptSpace)) {
        // Its directory is done with: with readers beside the walk, one of them closes it.
        if (list->fd >= 0 && ReadAheadRunning() && CloseBehind(list->fd)) list->fd = -1;
        CloseListFd(list);
        return 0;
    }
    memcpy(KeptList, list, bytes);
    ((NameList*)KeptList)->keepable = 0;   // a copy serves one enumeration only
    list->fd = -1;
    KeptBytes = bytes;
    return 0;
}

// The descriptors of the directories whose listings are open, newest last.
// The walk holds one per level it is in, so only the deepest HELD_DIRS_MAX
// levels keep theirs: the newest list takes the place of the oldest, which
// gives its descriptor up. Whatever the walk opens next is then one name
// below a held directory, at any depth; a level whose descriptor went looks
// its entries up from the deepest held one above it.
enum { HELD_DIRS_MAX = 32 };
NameList* HeldDirs[HELD_DIRS_MAX];
unsigned HeldCount;

// At most an eighth of the descriptors the process may open are held, so
// that a low limit leaves room for the files being scanned; the limit is
// read once, at the first listing held.
unsigned HeldLimit() {
    static unsigned limit = 0;
    if (limit == 0) {
        struct rlimit files;
        limit = HELD_DIRS_MAX;
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur / 8 < HELD_DIRS_MAX)
            limit = files.rlim_cur / 8 > 0 ? (unsigned)(files.rlim_cur / 8) : 1;
    }
    return limit;
}

// The list takes a place among the held ones.
void HoldList(NameList* list) {
    if (list->fd < 0) return;
    if (HeldCount >= HeldLimit()) {
        CloseListFd(HeldDirs[0]);
        for (unsigned j = 0; j + 1 < HeldCount; j++) HeldDirs[j] = HeldDirs[j + 1];
        HeldCount--;
    }
    HeldDirs[HeldCount++] = list;
}

// A table out of descriptors gives up the held ones: they only spare
// look-ups, and every listing holding one stays usable without it. The walk's
// thread only, which holds them; 1 when any was given up.
int DropHeldDescriptors() {
    int dropped = KeptBytes != 0 || HeldCount != 0;
    DropKept();
    for (unsigned i = 0; i < HeldCount; i++) CloseListFd(HeldDirs[i]);
    HeldCount = 0;
    return dropped;
}

void UnholdList(const NameList* list) {
    for (unsigned i = HeldCount; i-- > 0;) {
        if (HeldDirs[i] != list) continue;
        for (unsigned j = i; j + 1 < HeldCount; j++) HeldDirs[j] = HeldDirs[j + 1];
        HeldCount--;
        return;
    }
}

// Set on the thread that enumerates: the held directories are its own.
thread_local int WalksHere;

// Where to look up the directory `dir` (as DirectoryText gives it, from the
// first `prefixLength` characters of a pattern): the descriptor of the
// deepest held directory above it and the rest of the text below that one,
// or the current directory and the whole text. Held prefixes end with a
// separator and are never empty; a rest that begins with another separator
// would be taken from the root, so that one does not count.
int LookUpBase(const char* dir, unsigned prefixLength, unsigned* restAt) {
    *restAt = 0;
    for (unsigned i = HeldCount; i-- > 0;) {
        const NameList* held = HeldDirs[i];
        unsigned length = held->prefixLength;
        if (length == 0 || length >= prefixLength || dir[length] == PATH_SEPARATOR) continue;
        if (memcmp(ListChars((NameList*)held), dir, length) != 0) continue;
        *restAt = length;
        return held->fd;
    }
    return AT_FDCWD;
}

// The directory that the first `prefixLength` characters of `pattern` name,
// as a path to open: "." for none. 0, or 1 when it does not fit.
int DirectoryText(const char* pattern, unsigned prefixLength, char* dir, unsigned size) {
    if (prefixLength + 2 > size) return 1;
    if (prefixLength == 0) {
        dir[0] = '.';
        dir[1] = '\0';
    } else {
        memcpy(dir, pattern, prefixLength);
        dir[prefixLength] = '\0';
    }
    return 0;
}

// A copy of the kept listing when it is that of the directory `dir`, which
// `pattern`'s first prefixLength characters name, and the directory is as it
// was; PLAT_OK, PLAT_NO_MEMORY, or PLAT_FAILED when none is kept for it. The
// kept listing is dropped either way. The directory is looked up by its name
// again, not through the kept descriptor, so one moved into its place counts
// as another.
int TakeKeptList(const char* pattern, unsigned prefixLength, const char* dir, PlatFind* find) {
    unsigned bytes = KeptBytes;
    if (bytes == 0) return PLAT_FAILED;
    NameList* kept = (NameList*)KeptList;
    int same = 0;
    if (kept->prefixLength == prefixLength && memcmp(ListChars(kept), pattern, prefixLength) == 0) {
        struct stat info;
        DirStamp now;
        unsigned restAt;
        int base = LookUpBase(dir, prefixLength, &restAt);
        // A failed look-up reads again, for the reason.
        if (fstatat(base, dir + restAt, &info, 0) == 0) {
            StampOf(&info, &now);
            same = SameStamp(&now, &kept->stamp);
        }
    }
    NameList* list = 0;
    if (same && KeptList != KeptSpace && (Platform->traits & PLAT_HEAP_BLOCKS)) {
        // A block of the C heap is one of the layer's own: it is handed over.
        list = kept;
        KeptList = KeptSpace;
    } else if (same) {
        list = (NameList*)Platform->take(bytes);
        if (list) memcpy(list, kept, bytes);
    }
    if (!list) {
        DropKept();
        return same ? PLAT_NO_MEMORY : PLAT_FAILED;
    }
    KeptBytes = 0;   // the descriptor went with the copy
    HoldList(list);
    find->handle = list;
    find->position = 0;
    return PLAT_OK;
}

void* PosixTake(unsigned size) { return malloc(size != 0 ? size : 1); }

void PosixRelease(void* block) { free(block); }

int HiddenWhich = HIDDEN_ALL;   // SetHiddenEntries

unsigned HiddenBit(const char* name) { return IsHiddenName(name) ? ATTR_HIDDEN : 0; }

// What the entry `name`, of the type in `target`, is to the walk.
unsigned AttributesFromStat(const struct stat* target, const char* name) {
    unsigned attributes = HiddenBit(name);
    if (S_ISDIR(target->st_mode)) attributes |= ATTR_DIRECTORY;
    else if (!S_ISREG(target->st_mode)) attributes |= ATTR_SYSTEM | ATTR_DEVICE;
    return attributes;
}

// Attributes of the object at `path` (looked up from `base`) whose last
// component is `name`. `enumerated` marks a link to a directory as a system entry.
unsigned AttributesAt(int base, const char* path, const char* name, int enumerated) {
    struct stat target;
    if (fstatat(base, path, &target, 0) != 0) return HiddenBit(name) | ATTR_SYSTEM;   // dangling or looping link
    unsigned attributes = AttributesFromStat(&target, name);
    struct stat link;
    if ((attributes & ATTR_DIRECTORY) && enumerated &&
        fstatat(base, path, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
        attributes |= ATTR_SYSTEM;
    return attributes;
}

unsigned AttributesOf(const char* path, const char* name, int enumerated) {
    return AttributesAt(AT_FDCWD, path, name, enumerated);
}

// An entry's type byte once its attributes have been looked up: the flag
// and the attributes, which fit below it. The directory's own types are
// all below the flag.
const unsigned char TYPE_LOOKED_UP = 0x80;

int CopyName(char* dest, unsigned size, const char* source) {
    unsigned n = (unsigned)strlen(source);
    if (n + 1 > size) return 0;
    memcpy(dest, source, n + 1);
    return 1;
}

// How many entries on SetListEntry asks for a name before its turn.
enum { PREFETCH_AHEAD = 16 };

// The current entry of an open enumeration. The name's length comes with
// the listing; a name too long for the entry (longer than any the system
// makes) is a system entry that the walk never opens, under its name cut.
void SetListEntry(PlatFind* find) {
    NameList* list = (NameList*)find->handle;
    char* chars = ListChars(list);
    const unsigned* offsets = ListOffsets(list);
    unsigned at = offsets[find->position];
    const char* name = chars + at;
    // The names lie in the order they were read, not in this one: the one
    // a few entries on is asked for now, so that it is at hand when its turn comes.
    if (find->position + PREFETCH_AHEAD < list->filled)
        __builtin_prefetch(chars + offsets[find->position + PREFETCH_AHEAD] - NAME_HEAD_SIZE);
    unsigned nameLength = ListNameLength(name);
    unsigned char type = (unsigned char)name[-1];
    unsigned attributes;
    // The directory's own note of the type spares a stat per entry: a plain
    // file or directory there is no link, so it is what it says.
    if (type == DT_REG || type == DT_DIR) {
        attributes = HiddenBit(name) | (type == DT_DIR ? ATTR_DIRECTORY : 0);
    } else if (type & TYPE_LOOKED_UP) {
        attributes = type & (unsigned char)~TYPE_LOOKED_UP;
    } else {
        // Anything else is looked at once, relative to the directory while its
        // descriptor is held; the answer stays in the type byte for the second pass.
        char path[LOCAL_PATH_SIZE];
        if (list->fd >= 0) {
            attributes = AttributesAt(list->fd, name, name, 1);
        } else {
            attributes = ATTR_SYSTEM;   // a path too long to examine is never opened
            if (list->prefixLength + nameLength + 1 <= sizeof path) {
                memcpy(path, chars, list->prefixLength);
                memcpy(path + list->prefixLength, name, nameLength + 1);
                attributes = AttributesOf(path, name, 1);
            }
        }
        chars[at - 1] = (char)(TYPE_LOOKED_UP | attributes);
    }
    if (nameLength + 1 > sizeof find->entry.name) {
        nameLength = (unsigned)sizeof find->entry.name - 1;
        attributes |= ATTR_SYSTEM;
    }
    // In whole pieces of sixteen bytes where the listing holds that many
    // behind every name (its offsets do, from four names on) and the entry has
    // room for them, not a copy of each name's own length, which costs more
    // than the bytes do.
    char* copy = find->entry.name;
    if (list->filled >= 4 && (nameLength | 15) < sizeof find->entry.name) {
        for (unsigned i = 0; i <= nameLength; i += 16) memcpy(copy + i, name + i, 16);
    } else {
        memcpy(copy, name, nameLength);
    }
    copy[nameLength] = '\0';
    find->entry.attributes = attributes;
}

// The listing a reader read ahead, as a block of the layer in use: the
// reader's own when that layer's blocks are the C heap's, else a copy taken
// through it (a layer wrapped around this one, which counts its blocks).
// PLAT_OK or PLAT_NO_MEMORY; the reader's listing is given over either way.
int AdoptAheadList(NameList* ahead, NameList** out) {
    *out = ahead;
    if (Platform->traits & PLAT_HEAP_BLOCKS) return PLAT_OK;
    unsigned bytes = ListBytes(ahead);
    *out = (NameList*)Platform->take(bytes);
    if (*out) {
        memcpy(*out, ahead, bytes);
        ahead->fd = -1;   // the copy holds it
    }
    CloseListFd(ahead);
    free(ahead);
    return *out ? PLAT_OK : PLAT_NO_MEMORY;
}

// Reads the directory named by the first `prefixLength` characters of `pattern`,
// or takes its listing read ahead. `dir` is that directory as DirectoryText gives it.
int OpenList(const char* pattern, unsigned prefixLength, const char* dir, PlatFind* find) {
    NameList* list = 0;
    int note = 0;
    int reason = PLAT_FAILED;
    if (ReadAheadRunning()) {
        NameList* ahead = TakeAheadList(pattern, prefixLength, &note);
        if (ahead) reason = AdoptAheadList(ahead, &list);
        if (reason == PLAT_NO_MEMORY) return reason;
    }
    if (!list) {
        unsigned restAt;
        int base = LookUpBase(dir, prefixLength, &restAt);
        reason = ReadList(base, dir + restAt, pattern, prefixLength, &LayerBlocks, &list);
        if (reason != PLAT_OK && OutOfDescriptors(LastError()) && DropHeldDescriptors())
            reason = ReadList(AT_FDCWD, dir, pattern, prefixLength, &LayerBlocks, &list);
        if (reason != PLAT_OK) return reason;
        if (note) NoteWalkList(list);
    }
    // The empty prefix is the current directory, which a held descriptor
    // would pin: that one is never held.
    if (prefixLength > 0) HoldList(list);
    else CloseListFd(list);
    find->handle = list;
    find->position = 0;
    SetListEntry(find);
    return PLAT_OK;
}

// Exact lookup of one path: one entry, its last component.
int LookUpExact(const char* pattern, unsigned prefixLength, PlatFind* find) {
    const char* name = pattern + prefixLength;
    if (name[0] == '\0') return PLAT_FILE_NOT_FOUND;
    struct stat info;
    if (stat(pattern, &info) != 0) {
        int error = errno;
        if (lstat(pattern, &info) != 0) return ReasonOf(error, PLAT_FILE_NOT_FOUND);
    }
    if (!CopyName(find->entry.name, sizeof find->entry.name, name)) return PLAT_FAILED;
    find->entry.attributes = AttributesOf(pattern, name, 0);
    // A name looked up exactly was named, not come across.
    if (HiddenWhich == HIDDEN_UNLESS_NAMED) find->entry.attributes &= ~(unsigned)ATTR_HIDDEN;
    find->handle = 0;
    find->position = 0;
    return PLAT_OK;
}

int PosixFindFirst(const char* pattern, PlatFind* find) {
    WalksHere = 1;
    find->handle = 0;
    find->position = 0;
    unsigned length = (unsigned)strlen(pattern);
    unsigned prefixLength = length;
    while (prefixLength > 0 && pattern[prefixLength - 1] != PATH_SEPARATOR) prefixLength--;
    // The engine asks for whole directories with ALL_FILES_PATTERN as the name;
    // any other name is an exact lookup (names with wildcard characters are
    // matched by the engine, never here).
    if (strcmp(pattern + prefixLength, ALL_FILES_PATTERN) == 0) {
        char dir[LOCAL_PATH_SIZE];
        if (DirectoryText(pattern, prefixLength, dir, sizeof dir) != 0) {
            DropKept();
            return PLAT_FAILED;
        }
        int reason = TakeKeptList(pattern, prefixLength, dir, find);
        if (reason == PLAT_OK) SetListEntry(find);
        if (reason != PLAT_FAILED) return reason;
        return OpenList(pattern, prefixLength, dir, find);
    }
    DropKept();
    return LookUpExact(pattern, prefixLength, find);
}

int PosixFindNext(PlatFind* find) {
    NameList* list = (NameList*)find->handle;
    if (!list || find->position + 1 >= list->filled) return PLAT_NO_MORE_FILES;
    find->position++;
    SetListEntry(find);
    return PLAT_OK;
}

void PosixFindClose(PlatFind* find) {
    if (find->handle) {
        NameList* list = (NameList*)find->handle;
        UnholdList(list);
        if (!KeepList(list)) Platform->release(list);
    }
    find->handle = 0;
    find->position = 0;
}

int PosixGetAttributes(const char* path, unsigned* attributes) {
    unsigned length = (unsigned)strlen(path);
    if (length == 0) return PLAT_FILE_NOT_FOUND;
    // A path whose name part is empty names a directory.
    if (path[length - 1] == PATH_SEPARATOR) {
        *attributes = ATTR_DIRECTORY;
        return PLAT_OK;
    }
    struct stat info;
    if (stat(path, &info) != 0) return ReasonOf(errno, PLAT_FILE_NOT_FOUND);
    const char* name = path + length;
    while (name > path && name[-1] != PATH_SEPARATOR) name--;
    // What AttributesOf makes of a path looked up directly, from this one stat.
    *attributes = AttributesFromStat(&info, name);
    return PLAT_OK;
}

int OpenFileAt(int base, const char* path) {
    int fd;
    do {
        fd = openat(base, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The directory a thread other than the walk's opened its last files from
// (see ThreadDirectoryFor), in that thread's own descriptor table. The first
// file of a directory whose text is shorter than DEEP_PATH_LENGTH is looked
// up whole, which costs less than opening its directory first.
enum { DEEP_PATH_LENGTH = 256 };
struct ThreadDirectory {
    int fd;
    unsigned length;       // the directory's text, its separator included
    unsigned lastLength;   // the text of the last file's directory, or 0
    char text[LOCAL_PATH_SIZE];
    char lastText[LOCAL_PATH_SIZE];
};
thread_local ThreadDirectory OwnDirectory = {-1, 0, 0, {0}, {0}};

// The descriptor of the directory that the first `length` characters of
// `path` name, opened from the thread's last one when it lies below that, so
// that a deep tree's files cost one short look-up each; -1 when it cannot
// be had (the file is then looked up whole).
int ThreadDirectoryFor(const char* path, unsigned length) {
    ThreadDirectory* own = &OwnDirectory;
    if (own->fd >= 0 && own->length == length && memcmp(own->text, path, length) == 0)
        return own->fd;
    if (length >= sizeof own->text) return -1;
    int base = AT_FDCWD;
    unsigned restAt = 0;
    if (own->fd >= 0 && own->length < length && memcmp(own->text, path, own->length) == 0) {
        base = own->fd;
        restAt = own->length;
    }
    char rest[LOCAL_PATH_SIZE];
    memcpy(rest, path + restAt, length - restAt);
    rest[length - restAt] = '\0';
    int fd = openat(base, rest, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (own->fd >= 0) close(own->fd);
    own->fd = fd;
    own->length = 0;
    if (fd < 0) return -1;
    memcpy(own->text, path, length);
    own->length = length;
    return fd;
}

// A table out of descriptors: the walk's thread gives up its held
// directories, another thread its own one. 1 when one was given up.
int GiveUpDescriptors() {
    if (WalksHere) return DropHeldDescriptors();
    if (OwnDirectory.fd < 0) return 0;
    close(OwnDirectory.fd);
    OwnDirectory.fd = -1;
    OwnDirectory.length = 0;
    return 1;
}

// The file this thread opened last, its size when it was opened and where
// its reads have got to. A read that returned bytes and ended exactly at that
// size has reached the end of a file that did not change: the read the scan
// then asks for to learn so is answered here instead of by the system. Only
// after bytes came, since files of the kernel's (/proc) say 0 whatever they
// hold; a file that grew before its read ends past the size and is read on.
// What is appended after a read ended at the size is not read, as if it had
// come a moment after the scan's last read.
struct ThreadFileEnd {
    int fd;
    off_t size;
    off_t position;
};
thread_local ThreadFileEnd OwnFileEnd = {-1, 0, 0};

int PosixOpenRead(const char* path, PlatFile* file) {
    // POSIX has no share modes; other writers cannot be kept out here.
    // The file is looked up from the deepest directory held above it, so
    // that depth costs nothing per open; a failure there is tried whole
    // again, for the reason the path itself gives. The walk took the entry
    // for a plain file, but it may have become a FIFO or a link to a device
    // since: the open must not wait for a writer, and what it opened is only
    // read when it is a plain file at this moment. The descriptor stays
    // non-blocking, so that a file of the kernel's that would wait for data
    // (/proc/kmsg) fails its read instead.
    unsigned length = (unsigned)strlen(path);
    unsigned nameAt = length;
    while (nameAt > 0 && path[nameAt - 1] != PATH_SEPARATOR) nameAt--;
    int fd = -1;
    if (WalksHere && nameAt > 0) {
        unsigned restAt;
        int base = LookUpBase(path, length, &restAt);
        if (base != AT_FDCWD) fd = OpenFileAt(base, path + restAt);
    } else if (nameAt > 0 && path[nameAt] != '\0') {
        // Another thread's directory is worth opening for a deep path, or
        // for the second file in a row from one directory: a lone file in
        // a shallow one costs less looked up whole.
        ThreadDirectory* own = &OwnDirectory;
        int cached = own->fd >= 0 && own->length == nameAt && memcmp(own->text, path, nameAt) == 0;
        int again = own->lastLength == nameAt && memcmp(own->lastText, path, nameAt) == 0;
        if (cached || nameAt >= DEEP_PATH_LENGTH || again) {
            int base = ThreadDirectoryFor(path, nameAt);
            if (base >= 0) fd = OpenFileAt(base, path + nameAt);
        }
        own->lastLength = 0;
        if (nameAt < sizeof own->lastText) {
            memcpy(own->lastText, path, nameAt);
            own->lastLength = nameAt;
        }
    }
    if (fd < 0) fd = OpenFileAt(AT_FDCWD, path);
    if (fd < 0 && OutOfDescriptors(errno) && GiveUpDescriptors()) fd = OpenFileAt(AT_FDCWD, path);
    if (fd < 0) return ReasonOf(errno, PLAT_FILE_NOT_FOUND);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        int reason = ReasonOf(errno, PLAT_FILE_NOT_FOUND);
        close(fd);
        return reason;
    }
    if (!S_ISREG(info.st_mode)) {
        NoteError(S_ISDIR(info.st_mode) ? EISDIR : 0);
        close(fd);
        return PLAT_NOT_REGULAR;
    }
    OwnFileEnd.fd = fd;
    OwnFileEnd.size = info.st_size;
    OwnFileEnd.position = 0;
    *file = (PlatFile)fd;
    return PLAT_OK;
}

int PosixRead(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    if (file == STREAM_FILE) return StreamRead(buffer, size, got);
    ThreadFileEnd* end = &OwnFileEnd;
    int known = end->fd == (int)file;
    if (known && end->position > 0 && end->position == end->size) {
        *got = 0;
        return PLAT_OK;
    }
    ssize_t n;
    do {
        n = read((int)file, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        NoteError(errno);   // EAGAIN: the file would wait for data, which is no wait of the search's
        *got = 0;
        return PLAT_FAILED;
    }
    *got = (unsigned)n;
    if (known) end->position += n;
    return PLAT_OK;
}

int PosixSeek(PlatFile file, uint32_t offset) {
    if (file == STREAM_FILE) return StreamSeek(offset);
    if (lseek((int)file, (off_t)offset, SEEK_SET) != (off_t)-1) {
        if (OwnFileEnd.fd == (int)file) OwnFileEnd.position = (off_t)offset;
        return PLAT_OK;
    }
    NoteError(errno);
    // Where the file stands now is not known: read to the system's end.
    if (OwnFileEnd.fd == (int)file) OwnFileEnd.fd = -1;
    return PLAT_FAILED;
}

void PosixClose(PlatFile file) {
    if (file == STREAM_FILE) {
        StreamClose();
        return;
    }
    if (OwnFileEnd.fd == (int)file) OwnFileEnd.fd = -1;
    close((int)file);
}

// This thread's view of a file. A file cut while it is viewed takes the
// pages past its new end away, and touching one raises SIGBUS: the handler
// puts zero pages there, so that the access completes, and notes the loss,
// which the scan looks at before it takes any line from the view.
struct ThreadView {
    char* start;
    size_t length;   // the pages reserved, the byte after the file's included
    int lost;
    size_t ready_to;   // pages before this offset have been made ready
    size_t given_to;   // and those before this one given back
};
thread_local ThreadView OwnView = {0, 0, 0, 0, 0};

void ViewFault(int signal, siginfo_t* info, void* context) {
    (void)context;
    ThreadView* view = &OwnView;
    char* at = (char*)info->si_addr;
    if (view->start && at >= view->start && at < view->start + view->length) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        char* pageStart = view->start + ((size_t)(at - view->start) / page) * page;
        if (mmap(pageStart, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            view->lost = 1;
            return;
        }
    }
    // Not ours (or not mendable): what SIGBUS does without us.
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, 0);
    raise(signal);
}

int ViewGuardInstalled;
pthread_once_t ViewGuardOnce = PTHREAD_ONCE_INIT;

void InstallViewGuard() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = ViewFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ViewGuardInstalled = sigaction(SIGBUS, &action, 0) == 0;
}

// Installed by the first view, once for the process; it then stays.
int ViewGuard() {
    pthread_once(&ViewGuardOnce, InstallViewGuard);
    return ViewGuardInstalled;
}

// The files a scan views are up to 4 GiB less a chunk's margin, as its
// offsets count in 32 bits.
const off_t VIEW_MAX = (off_t)0xFFF00000u;
const size_t VIEW_ALIGN = 2 * 1024 * 1024;

// The pages a view of `size` bytes takes, its writable byte after them
// included: the last page of a file that does not fill it has room for it,
// otherwise a page of zeros follows.
size_t ViewLength(uint32_t size) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return ((size_t)size + 1 + page - 1) / page * page;
}

void* PosixViewFile(PlatFile file, uint32_t least, uint32_t* size) {
    *size = 0;
    if (file == STREAM_FILE || OwnView.start || !ViewGuard()) return 0;
    off_t length;
    if (OwnFileEnd.fd == (int)file) {
        length = OwnFileEnd.size;   // the size at open is where the file ends
    } else {
        struct stat info;
        if (fstat((int)file, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
        length = info.st_size;
    }
    if (length < (off_t)least || length > VIEW_MAX || length == 0) return 0;
    // The pages are reserved first, with the writable byte's, and the file
    // is mapped over them at a 2 MiB boundary: placed as the system places
    // a large file of its own, the view is faulted in large pieces (a place
    // off that boundary cost the scan four times the faults).
    size_t reserved = ViewLength((uint32_t)length);
    char* area = (char*)mmap(0, reserved + VIEW_ALIGN, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return 0;
    size_t before = (VIEW_ALIGN - (uintptr_t)area % VIEW_ALIGN) % VIEW_ALIGN;
    char* start = area + before;
    if (before > 0) munmap(area, before);
    if (VIEW_ALIGN > before) munmap(start + reserved, VIEW_ALIGN - before);
    if (mmap(start, (size_t)length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, (int)file, 0) != start) {
        munmap(start, reserved);
        return 0;
    }
    const ThreadView made = {start, reserved, 0, 0, 0};
    OwnView = made;
    *size = (uint32_t)length;
    return start;
}

void PosixEndView(void* view, uint32_t size) {
    munmap(view, ViewLength(size));
    if (OwnView.start == (char*)view) {
        const ThreadView none = {0, 0, 0, 0, 0};
        OwnView = none;
    }
}

int PosixViewLost() { return OwnView.lost ? EIO : 0; }

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// The view is made ready a piece ahead of the scan, in one call instead of a
// fault every few pages, so that the scan's own look-ahead finds its pages
// mapped; and given back a piece behind it, so that a file scanned whole
// holds a few pieces of memory rather than its size. Both are only advice:
// a system without them, or a file cut meanwhile, leaves the view as it is,
// and the guard above still stands for every page.
const size_t VIEW_PIECE = VIEW_ALIGN;
const size_t VIEW_AHEAD = 2 * VIEW_PIECE;

void PosixViewReached(void* view, uint32_t size, uint32_t at, int hold_behind) {
    ThreadView* own = &OwnView;
    if (own->start != (char*)view) return;
    while ((size_t)at + VIEW_AHEAD > own->ready_to && own->ready_to < size) {
        size_t to = own->ready_to + VIEW_PIECE < size ? own->ready_to + VIEW_PIECE : size;
        madvise(own->start + own->ready_to, to - own->ready_to, MADV_POPULATE_READ);
        own->ready_to = to;
    }
    if (!hold_behind && (size_t)at >= own->given_to + 2 * VIEW_PIECE) {
        size_t to = ((size_t)at - VIEW_PIECE) / VIEW_PIECE * VIEW_PIECE;
        madvise(own->start + own->given_to, to - own->given_to, MADV_DONTNEED);
        own->given_to = to;
    }
}

const PlatformLayer PosixLayer = {
    PosixTake,       PosixRelease,       PosixFindFirst, PosixFindNext, PosixFindClose,
    PosixGetAttributes, PosixOpenRead,   PosixRead,      PosixSeek,     PosixClose,
    LastError,          PLAT_HEAP_BLOCKS,
    PosixViewFile,      PosixEndView,    PosixViewLost,  PosixViewReached,
};

}  // namespace

const PlatformLayer* Platform = &PosixLayer;

void EndThreadOpens() {
    if (OwnDirectory.fd >= 0) close(OwnDirectory.fd);
    OwnDirectory.fd = -1;
    OwnDirectory.length = 0;
}

void SetHiddenEntries(int which) { HiddenWhich = which; }

// A name beginning with a dot is hidden, as the layer's header says.
int IsHiddenName(const char* name) {
    return name[0] == '.' && !IsSelfOrParent(name) && HiddenWhich != HIDDEN_NONE;
}

// A reader's listing: each entry whose type its directory left unknown (a
// link, mostly) is looked at now, relative to the directory, as the walk's
// first pass would; the walk then finds the answer in its type byte.
void LookUpUnknownTypes(NameList* list) {
    if (list->fd < 0) return;
    char* chars = ListChars(list);
    const unsigned* offsets = ListOffsets(list);
    for (unsigned i = 0; i < list->filled; i++) {
        char* name = chars + offsets[i];
        unsigned char type = (unsigned char)name[-1];
        if (type == DT_REG || type == DT_DIR || (type & TYPE_LOOKED_UP)) continue;
        name[-1] = (char)(TYPE_LOOKED_UP | AttributesAt(list->fd, name, name, 1));
    }
}
