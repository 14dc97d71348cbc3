// The 16-bit edition's figures that its build uses beside the compiler: run
// on the build machine when the tree is configured, with the edition's own
// headers and widths, it prints them as CMake settings, so that the stack
// check and the NE file take them from where they are defined, as values
// the compiler computed, not as text read out of the headers.
#include <stdio.h>

#include "common/edition.h"
#include "engine/file_scan.h"

#if !defined(TRAWLEX_PROFILE_16)
#error "the 16-bit edition's figures are those of its profile"
#endif

int main() {
    printf("set(walk_depth_limit16 %d)\n", (int)WALK_DEPTH_LIMIT);
    printf("set(scan_buffer16 %d)\n", (int)SCAN_BUFFER_SIZE);
    // The NE file's description is the edition's version text, as the About box shows it.
    printf("set(version_text16 \"");
    for (const char* c = VERSION_TEXT; *c; c++) {
        if (*c == '"' || *c == '\\' || *c == '$' || *c == ';') putchar('\\');
        putchar(*c);
    }
    printf("\")\n");
    return 0;
}
