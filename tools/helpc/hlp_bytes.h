// Little-endian output into a fixed buffer, the one way the help file writer
// puts bytes anywhere. A write that does not fit sets `overflow` and writes
// nothing, so callers check once at the end instead of after every byte.
#ifndef TRAWLEX_TOOLS_HELPC_HLP_BYTES_H
#define TRAWLEX_TOOLS_HELPC_HLP_BYTES_H

#include <stdint.h>
#include <string.h>

struct HlpBytes {
    uint8_t* data;
    unsigned capacity;
    unsigned length;
    int overflow;
};

inline void HlpBegin(HlpBytes* out, uint8_t* data, unsigned capacity) {
    out->data = data;
    out->capacity = capacity;
    out->length = 0;
    out->overflow = 0;
}

inline int HlpRoom(HlpBytes* out, unsigned count) {
    if (out->overflow || count > out->capacity - out->length) {
        out->overflow = 1;
        return 0;
    }
    return 1;
}

inline void HlpPutBytes(HlpBytes* out, const void* bytes, unsigned count) {
    if (!HlpRoom(out, count)) return;
    if (count) memcpy(out->data + out->length, bytes, count);
    out->length += count;
}

inline void HlpPutByte(HlpBytes* out, unsigned value) {
    uint8_t b = (uint8_t)value;
    HlpPutBytes(out, &b, 1);
}

inline void HlpPutWord(HlpBytes* out, unsigned value) {
    uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    HlpPutBytes(out, b, 2);
}

// Stores four bytes at `at`, which the caller knows to be in bounds: the one
// place a 32-bit value is encoded.
inline void HlpStoreLong(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

inline void HlpPutLong(HlpBytes* out, uint32_t value) {
    uint8_t b[4];
    HlpStoreLong(b, value);
    HlpPutBytes(out, b, 4);
}

inline void HlpPutZeros(HlpBytes* out, unsigned count) {
    if (!HlpRoom(out, count)) return;
    memset(out->data + out->length, 0, count);
    out->length += count;
}

// Overwrites four bytes already written at `at`.
inline void HlpPatchLong(HlpBytes* out, unsigned at, uint32_t value) {
    if (out->overflow || at + 4 > out->length) {
        out->overflow = 1;
        return;
    }
    HlpStoreLong(out->data + at, value);
}

// The variable-length numbers of topic records: a value below 128 (or 16384
// for the long form) takes the short form, its double; anything larger the
// long form, its double plus one.
inline void HlpPutCompressedUnsignedShort(HlpBytes* out, unsigned value) {
    if (value < 0x80) {
        HlpPutByte(out, value * 2);
    } else {
        HlpPutWord(out, value * 2 + 1);
    }
}

inline void HlpPutCompressedSignedShort(HlpBytes* out, int value) {
    if (value >= -0x40 && value < 0x40) {
        HlpPutByte(out, (unsigned)((value + 0x40) * 2));
    } else {
        HlpPutWord(out, (unsigned)((value + 0x4000) * 2 + 1));
    }
}

inline void HlpPutCompressedSignedLong(HlpBytes* out, int32_t value) {
    if (value >= -0x4000 && value < 0x4000) {
        HlpPutWord(out, (unsigned)((value + 0x4000) * 2));
    } else {
        HlpPutLong(out, (uint32_t)value * 2 + 0x80000001u);
    }
}

#endif
