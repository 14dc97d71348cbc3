// ParseCommandLine on arbitrary command lines: the dialog edition's 127
// characters and the console's whole joined line (both for every input), outputs in exact-size heap
// blocks so that AddressSanitizer sees any byte written past one, and the
// result always 0, 1, 2 or 4 with every output terminated inside its block.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/command_line.h"
#include "common/trawlex.h"
#include "console/join_arguments.h"

namespace {

void Fail(const char* why) {
    fprintf(stderr, "ParseCommandLine: %s\n", why);
    abort();
}

bool Terminated(const char* block, unsigned size) { return memchr(block, 0, size) != nullptr; }

void ParseOne(const uint8_t* data, size_t size, unsigned flags, size_t limit);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The dialog edition cuts its command line at 127 characters; the console
    // passes its whole joined line.
    ParseOne(data + 1, size - 1, data[0], COMMAND_LINE_LIMIT);
    ParseOne(data + 1, size - 1, data[0], CONSOLE_LINE_SIZE - 1);
    return 0;
}

namespace {

void ParseOne(const uint8_t* data, size_t size, unsigned flags, size_t limit) {
    size_t n = 0;
    while (n < size && n < limit && data[n] != 0) n++;
    char* text = (char*)malloc(n + 1);
    memcpy(text, data, n);
    text[n] = 0;
    char* before = (char*)malloc(n + 1);
    memcpy(before, text, n + 1);

    // Full-size outputs, or small ones that force cuts.
    unsigned spec_size = (flags & 2) ? 1 + (flags >> 4) : TEXT_BUFFER_SIZE;
    unsigned expr_size = (flags & 4) ? 1 + ((flags >> 3) & 7) : TEXT_BUFFER_SIZE;
    unsigned error_size = (flags & 8) ? 1 + ((flags >> 5) & 3) : ERROR_TEXT_SIZE;
    char* spec = (char*)malloc(spec_size);
    char* expr = (char*)malloc(expr_size);
    char* error = (char*)malloc(error_size);
    memset(spec, 'S', spec_size);
    memset(expr, 'E', expr_size);
    memset(error, 'R', error_size);
    CommandLineOutputs out = {spec, spec_size, expr, expr_size, error, error_size};
    SearchOptions options = (flags & 0x80) ? OPT_NAME_MATCH : 0;
    int overflow = -1;
    const char* switches = (flags & 0x40) ? "-" : "/-";
    int rc = ParseCommandLine(text, &out, &options, switches, &overflow);

    if (rc != 0 && rc != 1 && rc != 2 && rc != 4) Fail("result outside 0, 1, 2, 4");
    if (overflow != 0 && overflow != 1) Fail("overflow flag not set");
    if (!Terminated(spec, spec_size) || !Terminated(expr, expr_size)) Fail("output not terminated");
    if (rc == 1 && !Terminated(error, error_size)) Fail("error text not terminated");
    if (memcmp(before, text, n + 1) != 0) Fail("input text changed");
    const SearchOptions switch_bits = OPT_ALL_LINES | OPT_CASE_SENSITIVE | OPT_LIST_NONMATCHING |
                                      OPT_LINE_NUMBERS | OPT_SUBDIRS | OPT_FAST_RESPONSE | OPT_GO;
    if ((options & ~(switch_bits | OPT_NAME_MATCH)) != 0) Fail("a bit outside the switches set");
    if ((flags & 0x80) && !(options & OPT_NAME_MATCH)) Fail("a bit not given by a switch cleared");
    if (rc == 0 && !overflow && strlen(expr) > n) Fail("expression longer than the command line");
    free(text);
    free(before);
    free(spec);
    free(expr);
    free(error);
}

}  // namespace
