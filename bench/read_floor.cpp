// The read floor: the least work any scan of a tree must do. It walks the
// paths it is given the way the console edition does (names beginning with a
// dot are hidden, a link to a file is read, a link to a directory is not
// entered, anything but files and directories is left alone), reads every
// file in 32 KiB chunks through one buffer, and looks once per chunk for a
// byte that does not occur, so the bytes are really brought into the cache.
// Its time is what a search cannot go below.
//
// With -j N, N threads read the files while the walk goes on: the walk
// queues each path and the readers take them in turn, each through a buffer
// of its own; the floor of a threaded search.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

enum { CHUNK = 32768, PATH_SIZE = 4096 };

static unsigned char Chunk[CHUNK];
static std::atomic<unsigned long long> Files, Bytes, Hits;
static int Needle = 0x01;
static int Threads = 1;

static void ReadFileInto(const char* path, unsigned char* chunk) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    Files++;
    unsigned long long bytes = 0, hits = 0;
    for (;;) {
        ssize_t got = read(fd, chunk, CHUNK);
        if (got <= 0) break;
        bytes += (unsigned long long)got;
        if (memchr(chunk, Needle, (size_t)got)) hits++;
    }
    Bytes += bytes;
    Hits += hits;
    close(fd);
}

// The paths the walk has queued for the readers, each terminated.
static std::mutex QueueLock;
static std::vector<char> Queued;
static std::vector<size_t> Starts;
static std::atomic<size_t> QueuedCount, Taken;
static std::atomic<bool> WalkDone;

static void ReadFile(const char* path) {
    if (Threads == 1) {
        ReadFileInto(path, Chunk);
        return;
    }
    std::lock_guard<std::mutex> hold(QueueLock);
    Starts.push_back(Queued.size());
    Queued.insert(Queued.end(), path, path + strlen(path) + 1);
    QueuedCount++;
}

static void Reader() {
    std::vector<unsigned char> chunk(CHUNK);
    char path[PATH_SIZE];
    for (;;) {
        size_t i = Taken.fetch_add(1);
        while (i >= QueuedCount.load()) {
            if (WalkDone.load() && i >= QueuedCount.load()) return;
            sched_yield();
        }
        {
            std::lock_guard<std::mutex> hold(QueueLock);
            strcpy(path, &Queued[Starts[i]]);
        }
        ReadFileInto(path, chunk.data());
    }
}

static void Walk(char* path, size_t length) {
    DIR* dir = opendir(path);
    if (!dir) return;
    struct dirent* entry;
    while ((entry = readdir(dir)) != 0) {
        if (entry->d_name[0] == '.') continue;
        size_t name_length = strlen(entry->d_name);
        if (length + 1 + name_length + 1 > PATH_SIZE) continue;
        path[length] = '/';
        memcpy(path + length + 1, entry->d_name, name_length + 1);
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info;
            if (stat(path, &info) != 0) continue;
            if (S_ISREG(info.st_mode)) type = DT_REG;
            else if (S_ISDIR(info.st_mode) && entry->d_type == DT_UNKNOWN) type = DT_DIR;
            else type = 0;
        }
        if (type == DT_REG) ReadFile(path);
        else if (type == DT_DIR) Walk(path, length + 1 + name_length);
    }
    path[length] = 0;
    closedir(dir);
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
        } else {
            break;
        }
    }
    if (first >= argc) {
        fprintf(stderr, "usage: read_floor [-b BYTE] [-j THREADS] PATH...\n");
        return 2;
    }
    std::vector<std::thread> readers;
    for (int i = 0; Threads > 1 && i < Threads; i++) readers.emplace_back(Reader);
    static char path[PATH_SIZE];
    for (int i = first; i < argc; i++) {
        struct stat info;
        size_t length = strlen(argv[i]);
        if (length >= PATH_SIZE || stat(argv[i], &info) != 0) continue;
        memcpy(path, argv[i], length + 1);
        while (length > 1 && path[length - 1] == '/') path[--length] = 0;
        if (S_ISDIR(info.st_mode)) Walk(path, length);
        else if (S_ISREG(info.st_mode)) ReadFile(path);
    }
    WalkDone = true;
    for (std::thread& reader : readers) reader.join();
    printf("%llu files, %llu bytes, %llu chunks holding byte %d\n", Files.load(), Bytes.load(),
           Hits.load(), Needle);
    return 0;
}
