// The read floor: the least work any scan of a tree must do, and so a lower
// bound for a search of it. It walks the paths it is given the way the
// console edition does (names beginning with a dot are hidden, a link to a
// file is read, a link to a directory is not entered, anything but files and
// directories is left alone), opens each file, reads it to the end in chunks
// through one buffer and closes it, and looks once per chunk for a byte that
// does not occur, so the bytes are really brought into the cache. Nothing is
// sorted, no path is built for output, and nothing is written. Its reads are
// 96 KiB (-r changes that): of 32 KiB to 256 KiB, the size that read a large
// warm file fastest here, as a piece that size still leaves the cache warm
// for the look that follows, where a larger one costs more than its fewer
// calls save.
//
// It is written as a fast search would be: N threads walk in parallel, each
// with a descriptor table of its own; a thread lists a directory, reads its
// files relative to the directory's descriptor, hands the other
// subdirectories to the shared stack in one batch and goes on into the first
// itself, relative again, so depth costs nothing per open; a large
// directory's files go out in batches. With -l it walks and lists only (the
// floor of a listing): links are still looked at, files are not opened.
//
// A file of 64 MiB or more (-m changes that) is mapped instead, as a search
// may scan one where its pages lie, without the copy a read makes: made
// ready 2 MiB at a time a little ahead of the look, given back behind it,
// and looked at one byte in each cache line; one named alone is looked at
// in THREADS parts at once.
//
//   read_floor [-j THREADS] [-l] [-b BYTE] [-r READ_SIZE] [-m MAP_LEAST] PATH...
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

enum {
    DEFAULT_READ = 98304,
    PATH_SIZE = 4096,
    RECORDS_SIZE = 32768,
    FILE_BATCH = 64   // files of one directory handed to another thread at once
};

static std::atomic<unsigned long long> Files, Bytes, Hits;
static int Needle = 0x01;
static int Threads = 1;
static int ListOnly = 0;
static size_t ReadSize = DEFAULT_READ;
static off_t MapLeast = (off_t)64 << 20;

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

enum { MAP_PIECE = 2 << 20, MAP_LOOK = 32768, MAP_AHEAD = 8192 };

// One part of a large file's view, [from, to), looked at: made ready a
// little ahead of the look and given back behind it.
static void LookAt(unsigned char* view, size_t from, size_t to, unsigned long long* bytes,
                   unsigned long long* hits) {
    size_t ready = from, given = from;
    for (size_t at = from; at < to; at += MAP_LOOK) {
        while (ready < to && ready < at + 2 * MAP_PIECE) {
            size_t n = to - ready < (size_t)MAP_PIECE ? to - ready : (size_t)MAP_PIECE;
            madvise(view + ready, n, MADV_POPULATE_READ);
            ready += n;
        }
        if (at >= given + 2 * (size_t)MAP_PIECE) {
            size_t back = (at - MAP_PIECE) / MAP_PIECE * MAP_PIECE;
            madvise(view + given, back - given, MADV_DONTNEED);
            given = back;
        }
        size_t n = to - at < (size_t)MAP_LOOK ? to - at : (size_t)MAP_LOOK;
        // One byte of each cache line, the least that brings every byte in,
        // with the lines 8 KiB ahead asked for as a fast scan asks for them.
        unsigned found = 0;
        for (size_t k = at; k < at + n; k += 128) {
            __builtin_prefetch(view + k + MAP_AHEAD);
            found |= view[k] == Needle;
            if (k + 64 < at + n) found |= view[k + 64] == Needle;
        }
        if (found) (*hits)++;
        *bytes += n;
    }
}

// A large file's bytes where they lie, looked at in `parts` parts at once
// (a file named alone, with the threads nothing else needs): 0 when it
// could not be mapped (it is then read), 1 when it was looked at whole.
static int MapFile(int fd, int parts, unsigned long long* bytes, unsigned long long* hits) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < MapLeast) return 0;
    size_t size = (size_t)info.st_size;
    // At a 2 MiB boundary, where the system maps a large file's pages in
    // large pieces: a place reserved for it first, a boundary in it taken.
    unsigned char* area = (unsigned char*)mmap(0, size + MAP_PIECE, PROT_NONE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return 0;
    unsigned char* view = area + (MAP_PIECE - (uintptr_t)area % MAP_PIECE) % MAP_PIECE;
    if (mmap(view, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) != view) {
        munmap(area, size + MAP_PIECE);
        return 0;
    }
    size_t part = (size / (size_t)parts + MAP_PIECE - 1) / MAP_PIECE * MAP_PIECE;
    std::vector<unsigned long long> partBytes((size_t)parts), partHits((size_t)parts);
    std::vector<std::thread> others;
    for (int i = 1; i < parts; i++) {
        size_t from = part * (size_t)i;
        if (from >= size) break;
        size_t to = from + part < size ? from + part : size;
        others.emplace_back(LookAt, view, from, to, &partBytes[(size_t)i], &partHits[(size_t)i]);
    }
    LookAt(view, 0, part < size ? part : size, &partBytes[0], &partHits[0]);
    for (std::thread& t : others) t.join();
    for (int i = 0; i < parts; i++) {
        *bytes += partBytes[(size_t)i];
        *hits += partHits[(size_t)i];
    }
    munmap(area, size + MAP_PIECE);
    return 1;
}

// A piece of work: a directory to walk, or (names set) some of its files to read.
struct Item {
    char* path;             // the directory, terminated
    char* names;            // terminated names one after the other, or null
    unsigned count;
};

static std::mutex StackLock;
static std::condition_variable StackWake;
static std::vector<Item> Stack;
static int Busy;   // threads working on an item

static void Push(std::vector<Item>& items) {
    if (items.empty()) return;
    {
        std::lock_guard<std::mutex> hold(StackLock);
        Stack.insert(Stack.end(), items.begin(), items.end());
    }
    if (items.size() == 1) StackWake.notify_one();
    else StackWake.notify_all();
    items.clear();
}

static void ReadFileAt(int dir, const char* name, unsigned char* chunk, int parts) {
    if (ListOnly) {
        Files++;
        return;
    }
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    Files++;
    unsigned long long bytes = 0, hits = 0;
    if (!MapFile(fd, parts, &bytes, &hits)) for (;;) {
        ssize_t got = read(fd, chunk, ReadSize);
        if (got <= 0) break;
        bytes += (unsigned long long)got;
        if (memchr(chunk, Needle, (size_t)got)) hits++;
    }
    Bytes += bytes;
    Hits += hits;
    close(fd);
}

// One thread's reusable space.
struct Space {
    unsigned char* chunk;
    std::vector<char> files, dirs;   // terminated names found in one directory
    std::vector<Item> out;
    char path[PATH_SIZE];
};

static char* Copy(const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Walks the directory `path` (opened from `base` as `rest`) and, going on
// into its first subdirectory in place, the chain below it.
static void WalkFrom(Space* s, int base, const char* rest, const char* path) {
    size_t length = strlen(path);
    if (length >= PATH_SIZE) return;
    memmove(s->path, path, length + 1);
    int fd = openat(base, rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    alignas(struct dirent64) static thread_local char records[RECORDS_SIZE];
    while (fd >= 0) {
        s->files.clear();
        s->dirs.clear();
        unsigned fileCount = 0;
        for (;;) {
            ssize_t got = getdents64(fd, records, sizeof records);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const struct dirent64* e = (const struct dirent64*)(records + at);
                at += e->d_reclen;
                if (e->d_name[0] == '.') continue;
                unsigned char type = e->d_type;
                if (type == DT_LNK || type == DT_UNKNOWN) {
                    struct stat info;
                    if (fstatat(fd, e->d_name, &info, 0) != 0) continue;
                    if (S_ISREG(info.st_mode)) type = DT_REG;
                    else if (S_ISDIR(info.st_mode) && e->d_type == DT_UNKNOWN) type = DT_DIR;
                    else type = 0;
                }
                std::vector<char>* into = type == DT_REG ? &s->files : type == DT_DIR ? &s->dirs : 0;
                if (!into) continue;
                into->insert(into->end(), e->d_name, e->d_name + strlen(e->d_name) + 1);
                if (type == DT_REG) fileCount++;
            }
        }
        // Batches of a large directory's files go to other threads; the
        // first batch stays here.
        const char* name = s->files.data();
        unsigned here = fileCount;
        if (Threads > 1 && !ListOnly && fileCount > FILE_BATCH) {
            here = FILE_BATCH;
            const char* batch = name;
            for (unsigned i = 0; i < FILE_BATCH; i++) batch += strlen(batch) + 1;
            for (unsigned left = fileCount - FILE_BATCH; left > 0;) {
                unsigned n = left < (unsigned)FILE_BATCH ? left : (unsigned)FILE_BATCH;
                const char* end = batch;
                for (unsigned i = 0; i < n; i++) end += strlen(end) + 1;
                Item item = {Copy(s->path, length), Copy(batch, (size_t)(end - batch)), n};
                s->out.push_back(item);
                batch = end;
                left -= n;
            }
        }
        // The other subdirectories go out before the files are read, so that
        // idle threads have work at once.
        const char* first = s->dirs.empty() ? 0 : s->dirs.data();
        if (first) {
            for (const char* d = first + strlen(first) + 1; d < s->dirs.data() + s->dirs.size();
                 d += strlen(d) + 1) {
                size_t n = strlen(d);
                if (length + 1 + n >= PATH_SIZE) continue;
                char* sub = (char*)malloc(length + 1 + n + 1);
                memcpy(sub, s->path, length);
                sub[length] = '/';
                memcpy(sub + length + 1, d, n + 1);
                Item item = {sub, 0, 0};
                s->out.push_back(item);
            }
        }
        Push(s->out);
        for (unsigned i = 0; i < here; i++, name += strlen(name) + 1) ReadFileAt(fd, name, s->chunk, 1);
        int next = -1;
        if (first) {
            size_t n = strlen(first);
            if (length + 1 + n < PATH_SIZE) {
                next = openat(fd, first, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                s->path[length] = '/';
                memcpy(s->path + length + 1, first, n + 1);
                length += 1 + n;
            }
        }
        close(fd);
        fd = next;
    }
}

static void Work(Space* s, Item item) {
    if (!item.names) {
        WalkFrom(s, AT_FDCWD, item.path, item.path);
    } else {
        int dir = open(item.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        const char* name = item.names;
        for (unsigned i = 0; dir >= 0 && i < item.count; i++, name += strlen(name) + 1)
            ReadFileAt(dir, name, s->chunk, 1);
        if (dir >= 0) close(dir);
        free(item.names);
    }
    free(item.path);
}

static void Thread(int own_table) {
    if (own_table) unshare(CLONE_FILES);
    Space* s = new Space;
    s->chunk = (unsigned char*)malloc(ReadSize);
    std::unique_lock<std::mutex> hold(StackLock);
    for (;;) {
        while (Stack.empty() && Busy > 0) StackWake.wait(hold);
        if (Stack.empty()) break;
        Item item = Stack.back();
        Stack.pop_back();
        Busy++;
        hold.unlock();
        Work(s, item);
        hold.lock();
        Busy--;
        if (Busy == 0 && Stack.empty()) StackWake.notify_all();
    }
    hold.unlock();
    free(s->chunk);
    delete s;
}

int main(int argc, char** argv) {
    int first = 1;
    for (;;) {
        if (first + 1 < argc && !strcmp(argv[first], "-b")) {
            Needle = atoi(argv[first + 1]) & 0xFF;
            first += 2;
        } else if (first + 1 < argc && !strcmp(argv[first], "-j")) {
            Threads = atoi(argv[first + 1]);
            if (Threads < 1) Threads = 1;
            first += 2;
        } else if (first + 1 < argc && !strcmp(argv[first], "-r")) {
            ReadSize = (size_t)atol(argv[first + 1]);
            if (ReadSize < 4096) ReadSize = 4096;
            first += 2;
        } else if (first + 1 < argc && !strcmp(argv[first], "-m")) {
            MapLeast = (off_t)atoll(argv[first + 1]);
            first += 2;
        } else if (first < argc && !strcmp(argv[first], "-l")) {
            ListOnly = 1;
            first++;
        } else {
            break;
        }
    }
    if (first >= argc) {
        fprintf(stderr, "usage: read_floor [-j THREADS] [-l] [-b BYTE] [-r READ_SIZE] [-m MAP_LEAST] PATH...\n");
        return 2;
    }
    // The paths named go on the stack; a file named is read here at once.
    Space* s = new Space;
    s->chunk = (unsigned char*)malloc(ReadSize);
    for (int i = first; i < argc; i++) {
        struct stat info;
        size_t length = strlen(argv[i]);
        if (length >= PATH_SIZE || stat(argv[i], &info) != 0) continue;
        while (length > 1 && argv[i][length - 1] == '/') length--;
        if (S_ISDIR(info.st_mode)) {
            Item item = {Copy(argv[i], length), 0, 0};
            Stack.push_back(item);
        } else if (S_ISREG(info.st_mode)) {
            ReadFileAt(AT_FDCWD, argv[i], s->chunk, Threads);
        }
    }
    // The stack is taken from the end: the paths in the order given.
    for (size_t i = 0, j = Stack.size(); i + 1 < j; i++, j--) std::swap(Stack[i], Stack[j - 1]);
    // Files named alone are read already: threads started now would only add
    // their start to the time of a floor that must stay below any search.
    if (Stack.empty()) Threads = 1;
    std::vector<std::thread> others;
    for (int i = 1; i < Threads; i++) others.emplace_back(Thread, 1);
    Thread(0);
    for (std::thread& t : others) t.join();
    free(s->chunk);
    delete s;
    if (ListOnly) printf("%llu files listed\n", Files.load());
    else
        printf("%llu files, %llu bytes, %llu chunks holding byte %d\n", Files.load(), Bytes.load(),
               Hits.load(), Needle);
    return 0;
}
