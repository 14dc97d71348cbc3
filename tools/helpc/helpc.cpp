// helpc: the build's help compiler, a host program run by the build. It reads
// the one help source and writes either the Windows help file or the console
// edition's manual page from it, so that the two never disagree.
//
//   helpc hlp SOURCE OUTPUT.HLP
//   helpc man SOURCE OUTPUT.1
#include <stdio.h>
#include <string.h>

#include "helpc/help_source.h"
#include "helpc/hlp_writer.h"
#include "helpc/man_writer.h"

namespace {

enum { SOURCE_SIZE = 524288, ERROR_SIZE = 256 };

char Source[SOURCE_SIZE];
HelpDocument Document;
uint8_t Output[HLP_FILE_SIZE];

// Reads the whole file; 1 when it cannot be read or does not fit.
int ReadSource(const char* path, unsigned* length) {
    FILE* file = fopen(path, "rb");
    if (!file) return 1;
    size_t got = fread(Source, 1, sizeof Source, file);
    int tooLong = got == sizeof Source;
    int failed = ferror(file);
    fclose(file);
    *length = (unsigned)got;
    return tooLong || failed;
}

// Writes to a temporary name first, so that a failed run leaves no half file
// that a later build would take as made.
int WriteOutput(const char* path, const uint8_t* data, unsigned length) {
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", path) >= (int)sizeof temporary) return 1;
    FILE* file = fopen(temporary, "wb");
    if (!file) return 1;
    int failed = fwrite(data, 1, length, file) != length;
    if (fclose(file) != 0) failed = 1;
    if (!failed && rename(temporary, path) != 0) failed = 1;
    if (failed) remove(temporary);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "hlp") != 0 && strcmp(argv[1], "man") != 0)) {
        fputs("usage: helpc hlp|man SOURCE OUTPUT\n", stderr);
        return 2;
    }
    const char* sourcePath = argv[2];
    unsigned length = 0;
    if (ReadSource(sourcePath, &length)) {
        fprintf(stderr, "helpc: %s: cannot read the source (or it exceeds %u bytes)\n", sourcePath,
                (unsigned)SOURCE_SIZE - 1);
        return 1;
    }
    if (ParseHelpSource(Source, length, &Document)) {
        fprintf(stderr, "helpc: %s: %s\n", sourcePath, Document.error);
        return 1;
    }

    char error[ERROR_SIZE] = "";
    HlpBytes out;
    HlpBegin(&out, Output, sizeof Output);
    int failed = strcmp(argv[1], "hlp") == 0 ? WriteHelpFile(&Document, &out, error, sizeof error)
                                             : WriteManualPage(&Document, &out, error, sizeof error);
    if (failed) {
        fprintf(stderr, "helpc: %s: %s\n", sourcePath, error);
        return 1;
    }
    if (WriteOutput(argv[3], out.data, out.length)) {
        fprintf(stderr, "helpc: %s: cannot write the output\n", argv[3]);
        return 1;
    }
    return 0;
}
