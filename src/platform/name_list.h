// A directory's listing as the POSIX layer holds it: one block with the
// directory's text, its names sorted in the walk's order, and the stamp that
// tells whether the directory is still as it was read. The walk's blocks are
// taken through Platform->take, so a layer wrapped around this one sees them;
// the read-ahead's threads take theirs from the heap directly.
#ifndef TRAWLEX_PLATFORM_NAME_LIST_H
#define TRAWLEX_PLATFORM_NAME_LIST_H

#include <stdint.h>
#include <sys/stat.h>

// What the directory was like when its listing was read: its identity and
// the times at which its entries or its own attributes last changed. Adding,
// removing or renaming an entry changes the modification time; anything that
// sets that time back changes the change time.
struct DirStamp {
    uint64_t device, inode;
    int64_t modifiedSeconds, changedSeconds;
    long modifiedNanoseconds, changedNanoseconds;
};

// The header, the directory prefix and the names, each terminated and each
// preceded by its length (two bytes, low first) and then the entry's type
// byte as the directory reported it, then `filled` offsets of the names from
// the characters' start. Offsets, not pointers, so that the block can be
// copied as it is. The length is counted once, when the name is read, so that
// the sort and every enumeration take it from here.
struct NameList {
    int fd;                  // the directory, open while the listing is held; -1 when closed
    unsigned filled;         // names held, sorted
    unsigned prefixLength;   // the directory prefix, trailing separator included
    unsigned offsetsAt;      // where the offsets begin, from the block's start
    unsigned keepable;       // read from the directory, which had long been unchanged
    DirStamp stamp;          // the directory when it was read
};

// File systems keep times in steps (a clock tick, up to two seconds on
// some): a change in the same step as the one before it leaves them as they
// were. A listing of a directory whose both times lay this far back when it
// was read is keepable: any later change gives a later time.
enum { KEEP_AGE_SECONDS = 3 };

// The bytes before each name: its length, then its type.
enum { NAME_HEAD_SIZE = 3 };

inline char* ListChars(NameList* list) { return (char*)(list + 1); }
// The length of a name in a listing (without its terminator).
inline unsigned ListNameLength(const char* name) {
    return (unsigned)(unsigned char)name[-3] | (unsigned)(unsigned char)name[-2] << 8;
}
inline unsigned* ListOffsets(NameList* list) { return (unsigned*)((char*)list + list->offsetsAt); }
// The whole listing: header, characters and offsets, nothing outside it.
inline unsigned ListBytes(const NameList* list) {
    return list->offsetsAt + list->filled * (unsigned)sizeof(unsigned);
}

void StampOf(const struct stat* info, DirStamp* stamp);
int SameStamp(const DirStamp* a, const DirStamp* b);
// The layer's reason for a failed call's errno; `notFound` for ENOENT. The
// errno is kept as this thread's last error (see LastError).
int ReasonOf(int error, int notFound);
// The errno of this thread's last failure that the layer noted; NoteError
// notes one that ReasonOf does not see.
int LastError();
void NoteError(int error);
// Nonzero for the errors of a descriptor table that is full.
int OutOfDescriptors(int error);
int IsSelfOrParent(const char* name);
void CloseListFd(NameList* list);

// Where a listing's blocks come from. `resize` gives a block of `size`
// bytes that begins with the first `keep` of `block`, which it then owns; or
// null, and `block` is as it was. `fit` gives `block` with its contents, cut
// to `size` bytes (no more than it holds) where the source can, else as it is.
struct BlockSource {
    void* (*take)(unsigned size);
    void (*release)(void* block);
    void* (*resize)(void* block, unsigned keep, unsigned size);
    void* (*fit)(void* block, unsigned size);
};
extern const BlockSource LayerBlocks;   // through Platform: the walk's
extern const BlockSource HeapBlocks;    // malloc and free: any thread's

// The listing's order of two names: by ASCII upper-case folding, ties broken
// by the raw bytes. Each is `length` characters, not necessarily terminated.
int CompareNameTexts(const char* a, unsigned aLength, const char* b, unsigned bLength);

// Reads and sorts the directory `rest`, looked up from `base` (a directory's
// descriptor or AT_FDCWD); the first `prefixLength` characters of `pattern`
// are its text as the walk names it. PLAT_OK with *out set and the directory
// still open in its fd, or a reason and nothing held. The blocks come from
// `blocks`, and the listing goes back there.
int ReadList(int base, const char* rest, const char* pattern, unsigned prefixLength,
             const BlockSource* blocks, NameList** out);

#endif
