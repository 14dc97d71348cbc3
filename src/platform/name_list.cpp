// Reading a directory into a listing block (see name_list.h).
#include "platform/name_list.h"

#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform.h"

namespace {

// Room for names in the first block of a listing, beside its header and
// the directory's text; a larger directory grows that room by doubling, so
// the directory is read once. Small, because the walk holds one listing per
// level it is in, and a deep one's text is long.
enum { LIST_FIRST_NAMES = 512 };

// The listing's folding: ASCII letters in upper case, every other byte as it is.
unsigned Folded(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 0x20u : c; }

// The listing's own order: by ASCII upper-case folding, ties broken by the
// raw bytes. The names area comes with each call, not through a global.
int CompareNames(const void* left, const void* right, void* names) {
    const char* chars = (const char*)names;
    const unsigned char* a = (const unsigned char*)(chars + *(const unsigned*)left);
    const unsigned char* b = (const unsigned char*)(chars + *(const unsigned*)right);
    const unsigned char* x = a;
    const unsigned char* y = b;
    for (;; x++, y++) {
        unsigned cx = Folded(*x), cy = Folded(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) break;
    }
    return strcmp((const char*)a, (const char*)b);
}

// A name's sort key: its first eight bytes folded, the first the highest,
// and zeros past its end (which sorts a name before any longer one that
// begins with it, as the comparison does); with the name's place. Twelve
// bytes, not sixteen: a large listing's sort holds two arrays of them.
#pragma pack(push, 4)
struct SortKey {
    uint64_t key;
    unsigned offset;
};
#pragma pack(pop)

// The eight bytes from `name` are read at once when they lie inside the
// listing (before `end`; with two names or more they do) and folded
// together: a byte from 'a' to 'z' loses its 0x20 bit, any other keeps its value.
uint64_t FoldedKey(const unsigned char* name, unsigned length, const char* end) {
    uint64_t key = 0;
    if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ || name + 8 > (const unsigned char*)end) {
        for (unsigned i = 0; i < 8; i++) key = key << 8 | (i < length ? Folded(name[i]) : 0u);
        return key;
    }
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t bytes;
    memcpy(&bytes, name, 8);
    if (length < 8) bytes &= ((uint64_t)1 << (8 * length)) - 1;
    // Per byte, below its high bit: at least 'a', and above 'z'; a byte with
    // its high bit set is no letter.
    uint64_t low = bytes & ~highs;
    uint64_t fromA = (low + (0x80 - 'a') * ones) & highs;
    uint64_t pastZ = (low + (0x80 - 'z' - 1) * ones) & highs;
    uint64_t letters = fromA & ~pastZ & ~bytes & highs;
    bytes ^= letters >> 2;
    // The first byte the highest: the bytes in the reverse of memory's order.
    return __builtin_bswap64(bytes);
}

// A listing being read: its block, the block's size, the characters used
// and the names counted so far.
struct ListBuilder {
    const BlockSource* blocks;
    NameList* list;
    unsigned size, used, count;
};

// Adds one name of `length` characters with its length and type before it,
// growing the block when the name and, behind the names, one offset per name
// would not fit. 0, or PLAT_NO_MEMORY (the block is then released).
int AddName(ListBuilder* builder, unsigned char type, const char* name, unsigned length) {
    unsigned n = length + 1;
    unsigned need = (unsigned)sizeof(NameList) + builder->used + NAME_HEAD_SIZE + n +
                    (unsigned)sizeof(unsigned) +
                    (builder->count + 1) * (unsigned)sizeof(unsigned);
    if (need > builder->size) {
        // The names' room doubles; the header and the directory's text stay one.
        unsigned fixed = (unsigned)sizeof(NameList) + builder->list->prefixLength + 1;
        unsigned larger = need + (need - fixed);
        NameList* grown = (NameList*)builder->blocks->resize(
            builder->list, (unsigned)sizeof(NameList) + builder->used, larger);
        if (!grown) {
            builder->blocks->release(builder->list);
            builder->list = 0;
            return PLAT_NO_MEMORY;
        }
        builder->list = grown;
        builder->size = larger;
    }
    char* chars = ListChars(builder->list) + builder->used;
    chars[0] = (char)(length & 0xFF);
    chars[1] = (char)(length >> 8);
    chars[2] = (char)type;
    memcpy(chars + NAME_HEAD_SIZE, name, n);
    builder->used += NAME_HEAD_SIZE + n;
    builder->count++;
    return 0;
}

// Reads every name of the open directory `fd` into the builder: 0, or a reason.
int ReadNames(int fd, ListBuilder* builder) {
    // As large as the C library's own directory buffer: most directories
    // come in one read, and the next one says the end.
    enum { RECORDS_SIZE = 32768 };
    alignas(struct dirent64) char records[RECORDS_SIZE];
    for (;;) {
        ssize_t got = getdents64(fd, records, sizeof records);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReasonOf(errno, PLAT_FAILED);
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* item = (const struct dirent64*)(records + at);
            at += item->d_reclen;
            if (IsSelfOrParent(item->d_name)) continue;
            // A name is shorter than its record, which is shorter than the
            // records' buffer: its length fits the two bytes kept for it.
            int reason = AddName(builder, item->d_type, item->d_name, (unsigned)strlen(item->d_name));
            if (reason != 0) return reason;
        }
    }
}

// A listing of this many names or more is sorted by its keys a byte at a
// time (a radix sort: a few passes over the keys, where comparing them would
// take about twenty per name, and most of them unforeseeable branches).
enum { RADIX_MIN_NAMES = 256 };

struct RadixCounts {
    unsigned at[8][256];
};

// Sorts `count` keys by their key alone, stably, the lowest byte first;
// `spare` holds as many, `counts` is the room for the tallies. A byte that
// every key shares moves nothing and is passed over.
void SortByKeyBytes(SortKey* keys, SortKey* spare, RadixCounts* counts, unsigned count) {
    memset(counts, 0, sizeof *counts);
    for (unsigned i = 0; i < count; i++) {
        uint64_t key = keys[i].key;
        for (unsigned b = 0; b < 8; b++) counts->at[b][(key >> (8 * b)) & 0xFF]++;
    }
    SortKey* from = keys;
    SortKey* to = spare;
    for (unsigned b = 0; b < 8; b++) {
        unsigned* at = counts->at[b];
        unsigned shift = 8 * b;
        if (at[(from[0].key >> shift) & 0xFF] == count) continue;
        unsigned total = 0;
        for (unsigned v = 0; v < 256; v++) {
            unsigned n = at[v];
            at[v] = total;
            total += n;
        }
        for (unsigned i = 0; i < count; i++) to[at[(from[i].key >> shift) & 0xFF]++] = from[i];
        SortKey* was = from;
        from = to;
        to = was;
    }
    if (from != keys) memcpy(keys, from, (size_t)count * sizeof(SortKey));
}

bool KeyBefore(const SortKey& x, const SortKey& y) { return x.key < y.key; }

// `count` keys sorted by their keys, which hold the names' bytes from
// 8 * `chunk` on: each run of them that agree is put in order by the next
// eight bytes the same way, and so on, so that names with a long head in
// common (a program's many manual pages) cost a comparison of two numbers
// per step, not one of their heads. Names that agree to their end, folded,
// are of one length; they are ordered by their raw bytes.
void SortTies(SortKey* keys, unsigned count, const char* chars, const char* end, unsigned chunk) {
    for (unsigned i = 0; i < count;) {
        unsigned j = i + 1;
        while (j < count && keys[j].key == keys[i].key) j++;
        if (j - i > 1) {
            SortKey* run = keys + i;
            unsigned n = j - i;
            unsigned from = 8 * (chunk + 1);
            if (ListNameLength(chars + run[0].offset) <= from) {
                std::sort(run, run + n, [chars](const SortKey& x, const SortKey& y) {
                    const char* a = chars + x.offset;
                    const char* b = chars + y.offset;
                    return CompareNameTexts(a, ListNameLength(a), b, ListNameLength(b)) < 0;
                });
            } else {
                for (unsigned k = 0; k < n; k++) {
                    const char* name = chars + run[k].offset;
                    run[k].key = FoldedKey((const unsigned char*)name + from,
                                           ListNameLength(name) - from, end);
                }
                std::sort(run, run + n, KeyBefore);
                SortTies(run, n, chars, end, chunk + 1);
            }
        }
        i = j;
    }
}

// The offsets behind the names, in the listing's order.
void SortNames(NameList* list, unsigned used, unsigned count) {
    char* chars = ListChars(list);
    unsigned at = (unsigned)sizeof(NameList) + used;
    list->offsetsAt = (at + (unsigned)sizeof(unsigned) - 1) / (unsigned)sizeof(unsigned) *
                      (unsigned)sizeof(unsigned);
    unsigned* offsets = ListOffsets(list);
    unsigned filled = 0;
    for (unsigned name = list->prefixLength + 1; filled < count; filled++) {
        offsets[filled] = name + NAME_HEAD_SIZE;
        name += NAME_HEAD_SIZE + ListNameLength(chars + name + NAME_HEAD_SIZE) + 1;
    }
    list->filled = filled;
    // Each name's first eight folded bytes are its key, taken once; only
    // names whose keys agree are compared whole. Without room for the keys
    // the names are sorted as they are.
    if (filled < 2) return;
    unsigned radix = filled >= RADIX_MIN_NAMES;
    size_t keysBytes = (size_t)filled * sizeof(SortKey);
    void* work = malloc(radix ? 2 * keysBytes + sizeof(RadixCounts) : keysBytes);
    if (!work) {
        qsort_r(offsets, filled, sizeof(unsigned), CompareNames, chars);
        return;
    }
    SortKey* keys = (SortKey*)work;
    const char* end = (const char*)list + ListBytes(list);
    for (unsigned i = 0; i < filled; i++) {
        const char* name = chars + offsets[i];
        keys[i].offset = offsets[i];
        keys[i].key = FoldedKey((const unsigned char*)name, ListNameLength(name), end);
    }
    if (!radix) {
        std::sort(keys, keys + filled, KeyBefore);
    } else {
        SortByKeyBytes(keys, keys + filled, (RadixCounts*)(keys + 2 * filled), filled);
    }
    SortTies(keys, filled, chars, end, 0);
    for (unsigned i = 0; i < filled; i++) offsets[i] = keys[i].offset;
    free(work);
}

void* TakeThroughLayer(unsigned size) { return Platform->take(size); }
void ReleaseThroughLayer(void* block) { Platform->release(block); }
void* TakeFromHeap(unsigned size) { return malloc(size != 0 ? size : 1); }

// The C heap grows a block in place or moves it at its own cost: a large
// listing is then neither copied nor touched afresh at each doubling.
void* ResizeOnHeap(void* block, unsigned keep, unsigned size) {
    (void)keep;
    return realloc(block, size != 0 ? size : 1);
}

// A block of the C heap cut to `size`, where that can be had; the same
// block otherwise. A block of a layer wrapped around this one stays as it is.
void* FitOnHeap(void* block, unsigned size) {
    void* fitted = realloc(block, size != 0 ? size : 1);
    return fitted ? fitted : block;
}

void* FitThroughLayer(void* block, unsigned size) {
    return (Platform->traits & PLAT_HEAP_BLOCKS) ? FitOnHeap(block, size) : block;
}

// A layer wrapped around this one counts its blocks: a new one, the old one
// copied and given back.
void* ResizeThroughLayer(void* block, unsigned keep, unsigned size) {
    if (Platform->traits & PLAT_HEAP_BLOCKS) return ResizeOnHeap(block, keep, size);
    void* grown = Platform->take(size);
    if (grown) {
        memcpy(grown, block, keep);
        Platform->release(block);
    }
    return grown;
}

}  // namespace

const BlockSource LayerBlocks = {TakeThroughLayer, ReleaseThroughLayer, ResizeThroughLayer,
                                 FitThroughLayer};
const BlockSource HeapBlocks = {TakeFromHeap, free, ResizeOnHeap, FitOnHeap};

int CompareNameTexts(const char* a, unsigned aLength, const char* b, unsigned bLength) {
    unsigned shorter = aLength < bLength ? aLength : bLength;
    for (unsigned i = 0; i < shorter; i++) {
        unsigned cx = Folded((unsigned char)a[i]), cy = Folded((unsigned char)b[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    int raw = memcmp(a, b, shorter);
    return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

void StampOf(const struct stat* info, DirStamp* stamp) {
    stamp->device = (uint64_t)info->st_dev;
    stamp->inode = (uint64_t)info->st_ino;
    stamp->modifiedSeconds = (int64_t)info->st_mtim.tv_sec;
    stamp->modifiedNanoseconds = (long)info->st_mtim.tv_nsec;
    stamp->changedSeconds = (int64_t)info->st_ctim.tv_sec;
    stamp->changedNanoseconds = (long)info->st_ctim.tv_nsec;
}

int SameStamp(const DirStamp* a, const DirStamp* b) {
    return a->device == b->device && a->inode == b->inode &&
           a->modifiedSeconds == b->modifiedSeconds &&
           a->modifiedNanoseconds == b->modifiedNanoseconds &&
           a->changedSeconds == b->changedSeconds &&
           a->changedNanoseconds == b->changedNanoseconds;
}

namespace {
// Each thread fails on its own: a worker's open must not be explained by the walk's listing.
thread_local int LastErrno;
}  // namespace

int LastError() { return LastErrno; }

void NoteError(int error) { LastErrno = error; }

int OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

int ReasonOf(int error, int notFound) {
    LastErrno = error;
    switch (error) {
    case ENOENT: return notFound;
    case ENOTDIR: return PLAT_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return PLAT_ACCESS_DENIED;
    case ENOMEM: return PLAT_NO_MEMORY;
    default: return PLAT_FAILED;
    }
}

int IsSelfOrParent(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void CloseListFd(NameList* list) {
    if (list->fd >= 0) close(list->fd);
    list->fd = -1;
}

int ReadList(int base, const char* rest, const char* pattern, unsigned prefixLength,
             const BlockSource* blocks, NameList** out) {
    *out = 0;
    int fd;
    do {
        fd = openat(base, rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ReasonOf(errno, PLAT_PATH_NOT_FOUND);
    // The stamp comes before the names, so a change while they are read
    // shows as a later stamp, never as names older than the stamp.
    struct timespec now;
    struct stat info;
    int stamped = clock_gettime(CLOCK_REALTIME, &now) == 0 && fstat(fd, &info) == 0;

    ListBuilder builder;
    builder.blocks = blocks;
    builder.size = (unsigned)sizeof(NameList) + prefixLength + 1 + LIST_FIRST_NAMES;
    builder.list = (NameList*)blocks->take(builder.size);
    if (!builder.list) {
        close(fd);
        return PLAT_NO_MEMORY;
    }
    NameList* list = builder.list;
    list->fd = -1;
    list->filled = 0;
    list->prefixLength = prefixLength;
    list->keepable = 0;
    if (stamped) {
        StampOf(&info, &list->stamp);
        list->keepable = list->stamp.modifiedSeconds + KEEP_AGE_SECONDS < (int64_t)now.tv_sec &&
                         list->stamp.changedSeconds + KEEP_AGE_SECONDS < (int64_t)now.tv_sec;
    }
    memcpy(ListChars(list), pattern, prefixLength);
    ListChars(list)[prefixLength] = '\0';
    builder.used = prefixLength + 1;
    builder.count = 0;
    int reason = ReadNames(fd, &builder);
    list = builder.list;
    if (reason == 0 && builder.count == 0) reason = PLAT_FILE_NOT_FOUND;
    if (reason != 0) {
        if (list) blocks->release(list);
        close(fd);
        return reason;
    }
    // The block gives back the room it grew by and did not fill, before
    // the sort takes its own: a listing is held for as long as the walk is
    // in its directory.
    unsigned bytes = ((unsigned)sizeof(NameList) + builder.used + (unsigned)sizeof(unsigned) - 1) /
                         (unsigned)sizeof(unsigned) * (unsigned)sizeof(unsigned) +
                     builder.count * (unsigned)sizeof(unsigned);
    list = (NameList*)blocks->fit(list, bytes);
    SortNames(list, builder.used, builder.count);
    list->fd = fd;
    *out = list;
    return PLAT_OK;
}
