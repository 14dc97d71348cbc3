// The floor under a search of a tree: walks it as the search does (each
// directory's files first, then its subdirectories, hidden and system
// entries skipped) and reads every file whole in 32 KiB pieces, doing
// nothing else. Prints the time, the files and the bytes.
//
//   walk_read DIRECTORY
#include <windows.h>

#include <stdio.h>
#include <string>

namespace {

const DWORD PIECE = 32768;
char Piece[PIECE];
unsigned long long Bytes;
unsigned long Files;

bool Skipped(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

void ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD got = 0;
    while (ReadFile(file, Piece, PIECE, &got, NULL) && got > 0) Bytes += got;
    CloseHandle(file);
    Files++;
}

void Walk(const std::string& directory) {
    WIN32_FIND_DATAA entry;
    for (int pass = 0; pass < 2; pass++) {
        HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            bool isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (Skipped(entry) || isDirectory != (pass == 1)) continue;
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            if (pass == 0) ReadWhole(directory + "\\" + name);
            else Walk(directory + "\\" + name);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: walk_read DIRECTORY\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Walk(argv[1]);
    QueryPerformanceCounter(&end);
    printf("walk_read_ms=%.0f files=%lu bytes=%llu\n",
           (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart, Files, Bytes);
    return 0;
}
