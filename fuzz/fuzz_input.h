// How the matcher targets read their input: a flag byte, the pattern up to the
// first NUL, then the text. In the text, 0xFE k repeats the byte before it
// k * 257 times, so small inputs reach long lines and chunk boundaries
// (0xFE 0 repeats nothing).
//
// Long texts take nearly all of a run's time, and what only they reach
// (reads after the first, lines cut at a read's end, line counts in the
// hundred thousands) needs few of them: most inputs are held to a short text,
// a few to some reads' worth, very few to the whole limit (see fuzz_draw.h);
// a hand-made seed that needs a long text carries 0xFE 0 codes where they
// make it draw a share that holds its text.
#ifndef TRAWLEX_FUZZ_INPUT_H
#define TRAWLEX_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz_draw.h"

enum {
    FUZZ_TEXT_LIMIT = 512 * 1024,    // the whole limit
    FUZZ_TEXT_READS = 128 * 1024,    // four reads of the file scan
    FUZZ_TEXT_SHORT = 4 * 1024,      // within one read
    // Shares of the inputs, out of 256.
    FUZZ_SHARE_LIMIT = 2,
    FUZZ_SHARE_READS = 8,
};

struct FuzzCase {
    unsigned flags;
    std::string pattern;
    std::string text;
    size_t limit;   // the longest text this input may expand to
};

inline size_t FuzzTextLimit(const uint8_t* data, size_t size) {
    unsigned draw = FuzzDraw(data, size, 0);
    if (draw < FUZZ_SHARE_LIMIT) return FUZZ_TEXT_LIMIT;
    if (draw < FUZZ_SHARE_LIMIT + FUZZ_SHARE_READS) return FUZZ_TEXT_READS;
    return FUZZ_TEXT_SHORT;
}

inline bool ReadFuzzCase(const uint8_t* data, size_t size, FuzzCase* c) {
    if (size < 1) return false;
    c->flags = data[0];
    c->limit = FuzzTextLimit(data, size);
    size_t i = 1;
    c->pattern.clear();
    c->text.clear();
    while (i < size && data[i] != 0) c->pattern.push_back((char)data[i++]);
    i++;
    for (; i < size; i++) {
        if (data[i] == 0xFE && i + 1 < size && !c->text.empty()) {
            size_t n = (size_t)data[++i] * 257;
            if (c->text.size() + n > c->limit) n = c->limit - c->text.size();
            c->text.append(n, c->text.back());
            continue;
        }
        if (c->text.size() < c->limit) c->text.push_back((char)data[i]);
    }
    return true;
}

#endif
