// The matcher against the reference model: name mode on the text as a name,
// and file mode of the matcher over the text's lines (start, end, line and
// line number of every match).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "common/trawlex.h"
#include "fuzz_input.h"
#include "reference/compare_real.h"

namespace {

void Check(const std::string& why, const char* mode, const FuzzCase& c) {
    if (why.empty()) return;
    fprintf(stderr, "%s: pattern of %zu bytes, text of %zu bytes, flags %u: %s\n", mode,
            c.pattern.size(), c.text.size(), c.flags, why.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCase c;
    if (!ReadFuzzCase(data, size, &c)) return 0;
    unsigned options = 0;
    if (c.flags & 1) options |= OPT_CASE_SENSITIVE;
    if (c.flags & 2) options |= OPT_ALL_LINES;
    if (c.flags & 4) options |= OPT_LINE_NUMBERS;

    std::string name = c.text.substr(0, 300);
    for (char& ch : name)
        if (ch == 0) ch = '0';
    if (!name.empty()) {
        std::string name_pattern = (c.flags & 8) ? c.pattern + ">" : c.pattern;
        Check(CompareName(name_pattern, name, options & OPT_CASE_SENSITIVE), "name mode", c);
    }
    Check(CompareLines(c.pattern, c.text, options), "file mode", c);
    return 0;
}
