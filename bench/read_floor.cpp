// The read floor: the least work any scan of a tree must do. It walks the
// paths it is given the way the console edition does (names beginning with a
// dot are hidden, a link to a file is read, a link to a directory is not
// entered, anything but files and directories is left alone), reads every
// file in 32 KiB chunks through one buffer, and looks once per chunk for a
// byte that does not occur, so the bytes are really brought into the cache.
// Its time is what a search cannot go below.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { CHUNK = 32768, PATH_SIZE = 4096 };

static unsigned char Chunk[CHUNK];
static unsigned long long Files, Bytes, Hits;
static int Needle = 0x01;

static void ReadFile(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    Files++;
    for (;;) {
        ssize_t got = read(fd, Chunk, CHUNK);
        if (got <= 0) break;
        Bytes += (unsigned long long)got;
        if (memchr(Chunk, Needle, (size_t)got)) Hits++;
    }
    close(fd);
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
    if (argc > 2 && !strcmp(argv[1], "-b")) {
        Needle = atoi(argv[2]) & 0xFF;
        first = 3;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: read_floor [-b BYTE] PATH...\n");
        return 2;
    }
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
    printf("%llu files, %llu bytes, %llu chunks holding byte %d\n", Files, Bytes, Hits, Needle);
    return 0;
}
