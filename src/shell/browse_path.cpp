// Browse's path arithmetic. Paths are compared folding only the ASCII
// letters, as the file system compares names; a path lies inside a directory
// only when the directory's text is followed in it by a backslash, so that a
// sibling whose name merely begins with the same letters keeps its whole path.
#include "shell/browse_path.h"

#include "common/text_format.h"

static char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

static int IsFullPath(const char* path) {
    char first = FoldCase(path[0]);
    if (first >= 'A' && first <= 'Z' && path[1] == ':') return 1;
    return path[0] == '\\';
}

// The part of `path` after `dir` and its separating backslash: a pointer into
// `path`, empty when `path` is `dir` itself; null when `path` is not in `dir`.
static const char* PathBelow(const char* dir, const char* path) {
    unsigned n = 0;
    while (dir[n] != '\0') {
        if (FoldCase(dir[n]) != FoldCase(path[n])) return 0;
        n++;
    }
    if (n == 0) return 0;
    if (path[n] == '\0') return path + n;
    if (dir[n - 1] == '\\') return path + n;
    if (path[n] == '\\') return path + n + 1;
    return 0;
}

int BrowseResultPath(const char* returned, const char* startDir, const char* newDir, char* out,
                     unsigned size) {
    if (IsFullPath(returned)) {
        const char* rest = PathBelow(startDir, returned);
        if (rest != 0 && rest[0] != '\0') returned = rest;
        return !CopyText(out, size, returned);
    }
    if (newDir[0] == '\0') return 0;   // no directory to place the name in
    const char* dir = newDir;
    const char* rest = PathBelow(startDir, newDir);
    if (rest != 0) {
        // The dialog left the start directory current: the name is relative to it already.
        if (rest[0] == '\0') return !CopyText(out, size, returned);
        dir = rest;
    }
    OutText text;
    OutBegin(&text, out, size);
    OutString(&text, dir);
    unsigned length = TextLength(dir);
    if (length == 0 || dir[length - 1] != '\\') OutChar(&text, '\\');
    OutString(&text, returned);
    return !text.cut;
}

int AppendSpecification(char* field, unsigned size, const char* path) {
    unsigned length = TextLength(field);
    unsigned blank = (length != 0 && field[length - 1] != ' ') ? 1 : 0;
    if (length + blank + TextLength(path) + 1 > size) return 0;
    OutText text;
    OutBegin(&text, field + length, size - length);
    if (blank) OutChar(&text, ' ');
    OutString(&text, path);
    return 1;
}
