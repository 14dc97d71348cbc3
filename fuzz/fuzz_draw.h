// Shares of the inputs drawn by a hash of the whole input. What costs a run
// many times the usual (a long text, threads, the larger tree) is given to a
// fixed share this way instead of being chosen by a byte of the input: the
// fuzzer keeps what finds new paths and mutates it mostly in place, so a
// chosen cost spreads through the corpus, while a drawn one stays at its
// share, since a mutation draws afresh however its parent drew. A saved input
// replays with the same draw. A hand-made seed that needs a costly share
// carries a few bytes that change nothing else and make it draw that share.
#ifndef TRAWLEX_FUZZ_DRAW_H
#define TRAWLEX_FUZZ_DRAW_H

#include <stddef.h>
#include <stdint.h>

// FNV-1a: cheap, and every byte moves its top bits (its low ones follow only
// the bytes' low ones).
inline uint32_t FuzzInputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Two independent draws of 0..255 for one input.
inline unsigned FuzzDraw(const uint8_t* data, size_t size, int which) {
    uint32_t h = FuzzInputHash(data, size);
    return which == 0 ? h >> 24 : (h >> 16) & 255;
}

#endif
