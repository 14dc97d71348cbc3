// How the matcher targets read their input: a flag byte, the pattern up to the
// first NUL, then the text. In the text, 0xFE k repeats the byte before it
// k * 257 times, so small inputs reach long lines and chunk boundaries.
#ifndef TRAWLEX_FUZZ_INPUT_H
#define TRAWLEX_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum { FUZZ_TEXT_LIMIT = 512 * 1024 };

struct FuzzCase {
    unsigned flags;
    std::string pattern;
    std::string text;
};

inline bool ReadFuzzCase(const uint8_t* data, size_t size, FuzzCase* c) {
    if (size < 1) return false;
    c->flags = data[0];
    size_t i = 1;
    c->pattern.clear();
    c->text.clear();
    while (i < size && data[i] != 0) c->pattern.push_back((char)data[i++]);
    i++;
    for (; i < size; i++) {
        if (data[i] == 0xFE && i + 1 < size && !c->text.empty()) {
            size_t n = (size_t)data[++i] * 257;
            if (c->text.size() + n > FUZZ_TEXT_LIMIT) n = FUZZ_TEXT_LIMIT - c->text.size();
            c->text.append(n, c->text.back());
            continue;
        }
        if (c->text.size() < FUZZ_TEXT_LIMIT) c->text.push_back((char)data[i]);
    }
    return true;
}

#endif
