// CompilePattern on arbitrary bytes, as an expression or a name, with or
// without case sensitivity, against the reference compiler: same result and
// elements, count within the capacity, nothing written behind it, every block
// given back.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "common/trawlex.h"
#include "reference/compare_real.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    unsigned flags = data[0];
    unsigned options = ((flags & 1) ? OPT_CASE_SENSITIVE : 0) | ((flags & 2) ? OPT_NAME_MATCH : 0);
    static const int capacities[] = {EXPR_CAPACITY, NAME_CAPACITY, 1, 3};
    int capacity = capacities[(flags >> 2) & 3];
    std::string pattern;
    for (size_t i = 1; i < size && data[i] != 0; i++) pattern.push_back((char)data[i]);
    std::string why = CompareCompile(pattern, capacity, options);
    if (!why.empty()) {
        fprintf(stderr, "compile of %zu bytes (options %u, capacity %d): %s\n", pattern.size(),
                options, capacity, why.c_str());
        abort();
    }
    return 0;
}
