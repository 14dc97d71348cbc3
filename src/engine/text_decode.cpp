// UTF-16 to UTF-8 as a file is read, in bounded memory: the stage holds raw
// bytes, the caller's buffer receives whole characters only.
#include "engine/text_decode.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/trawlex.h"

namespace {

// The routines below take SWAPPED 1 for big-endian units, 0 for little-endian.
enum {
    REPLACEMENT_LENGTH = 3,   // U+FFFD in UTF-8
    PAIR_BYTES = 4            // a surrogate pair, the most one character takes
};

// Moves what is left of the stage to its front and reads after it.
int Refill(TextDecoder* decoder) {
    unsigned left = decoder->stage_end - decoder->stage_start;
    if (left > 0 && decoder->stage_start > 0)
        memmove(decoder->stage, decoder->stage + decoder->stage_start, left);
    decoder->stage_start = 0;
    decoder->stage_end = left;
    unsigned part = 0;
    if (Platform->read(decoder->file, decoder->stage + left, DECODE_STAGE_SIZE - left, &part) !=
        PLAT_OK)
        return ERR_READ;
    if (part == 0) decoder->at_eof = 1;
    decoder->stage_end += part;
    return 0;
}

inline unsigned Unit(const unsigned char* p, int big_endian) {
    return big_endian ? (unsigned)(p[0] << 8 | p[1]) : (unsigned)(p[1] << 8 | p[0]);
}

inline unsigned char* PutReplacement(unsigned char* out) {
    out[0] = 0xEF;
    out[1] = 0xBF;
    out[2] = 0xBD;
    return out + REPLACEMENT_LENGTH;
}

// True when the next four code units are ASCII; the common case goes four at a time.
template <int SWAPPED>
inline int FourAscii(const unsigned char* p) {
    unsigned high = SWAPPED ? (p[0] | p[2] | p[4] | p[6]) : (p[1] | p[3] | p[5] | p[7]);
    unsigned low = SWAPPED ? (p[1] | p[3] | p[5] | p[7]) : (p[0] | p[2] | p[4] | p[6]);
    return (high | (low & 0x80)) == 0;
}

#if defined(__SSE2__)
// Sixteen ASCII units at once, the bulk of most UTF-16 text: 0 when any of
// them is not ASCII (the caller then goes on one unit at a time).
template <int SWAPPED>
inline int SixteenAscii(const unsigned char* p, unsigned char* out) {
    __m128i a = _mm_loadu_si128((const __m128i*)p);
    __m128i b = _mm_loadu_si128((const __m128i*)(p + 16));
    if (SWAPPED) {
        a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
    }
    // Every unit below 0x80: the byte mask sees only each byte's top bit, so
    // the units are compared whole (U+0100 has neither top bit set).
    const __m128i high = _mm_set1_epi16((short)0xFF80);
    const __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) return 0;
    _mm_storeu_si128((__m128i*)out, _mm_packus_epi16(a, b));
    return 1;
}
#endif

// Decodes from *from up to `limit` (where fewer than four raw bytes are left,
// unless the file has ended) into out..out_end, whole characters only.
template <int SWAPPED>
unsigned char* DecodeRun(const unsigned char** from, const unsigned char* end, int at_eof,
                         unsigned char* out, unsigned char* out_end) {
    const unsigned char* p = *from;
    const unsigned char* limit = at_eof ? end : end - (PAIR_BYTES - 1);
    while (p < limit) {
#if defined(__SSE2__)
        while (limit - p >= 32 && out_end - out >= 16 && SixteenAscii<SWAPPED>(p, out)) {
            out += 16;
            p += 32;
        }
#endif
        while (limit - p >= 8 && out_end - out >= 4 && FourAscii<SWAPPED>(p)) {
            const int o = SWAPPED ? 1 : 0;
            out[0] = p[o];
            out[1] = p[2 + o];
            out[2] = p[4 + o];
            out[3] = p[6 + o];
            out += 4;
            p += 8;
        }
        if (p >= limit) break;
        long room = out_end - out;
        if (end - p == 1) {
            // An odd byte at the end of the file: no character.
            if (room < REPLACEMENT_LENGTH) break;
            out = PutReplacement(out);
            p++;
            continue;
        }
        unsigned u = Unit(p, SWAPPED);
        if (u < 0x80) {
            if (room < 1) break;
            *out++ = (unsigned char)u;
            p += 2;
        } else if (u < 0x800) {
            if (room < 2) break;
            out[0] = (unsigned char)(0xC0 | u >> 6);
            out[1] = (unsigned char)(0x80 | (u & 0x3F));
            out += 2;
            p += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && end - p >= PAIR_BYTES &&
                   Unit(p + 2, SWAPPED) >= 0xDC00 && Unit(p + 2, SWAPPED) <= 0xDFFF) {
            if (room < 4) break;
            unsigned c = 0x10000 + ((u - 0xD800) << 10) + (Unit(p + 2, SWAPPED) - 0xDC00);
            out[0] = (unsigned char)(0xF0 | c >> 18);
            out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            out[3] = (unsigned char)(0x80 | (c & 0x3F));
            out += 4;
            p += PAIR_BYTES;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner.
            if (room < REPLACEMENT_LENGTH) break;
            out = PutReplacement(out);
            p += 2;
        } else {
            if (room < 3) break;
            out[0] = (unsigned char)(0xE0 | u >> 12);
            out[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            out[2] = (unsigned char)(0x80 | (u & 0x3F));
            out += 3;
            p += 2;
        }
    }
    *from = p;
    return out;
}

}  // namespace

int DetectByteOrderMark(const unsigned char* bytes, unsigned count, unsigned* mark_length) {
    *mark_length = 0;
    if (count >= UTF8_BOM_LENGTH && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        *mark_length = UTF8_BOM_LENGTH;
        return TEXT_BYTES;
    }
    if (count >= UTF16_BOM_LENGTH) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            *mark_length = UTF16_BOM_LENGTH;
            return TEXT_UTF16_LE;
        }
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            *mark_length = UTF16_BOM_LENGTH;
            return TEXT_UTF16_BE;
        }
    }
    return TEXT_BYTES;
}

int DecoderBegin(TextDecoder* decoder, PlatFile file, int order, const unsigned char* raw,
                 unsigned count, uint32_t next_offset) {
    decoder->stage = (unsigned char*)Platform->take(DECODE_STAGE_SIZE);
    if (!decoder->stage) return ERR_OUT_OF_MEMORY;
    if (count > DECODE_STAGE_SIZE) count = DECODE_STAGE_SIZE;   // never more than one read
    memcpy(decoder->stage, raw, count);
    decoder->file = file;
    decoder->order = order;
    decoder->stage_start = 0;
    decoder->stage_end = count;
    decoder->stage_offset = next_offset - count;
    decoder->at_eof = 0;
    decoder->wrapped = 0;
    return 0;
}

int DecodeRead(TextDecoder* decoder, unsigned char* into, unsigned want, unsigned* got) {
    unsigned char* out = into;
    unsigned char* out_end = into + want;
    int result = 0;
    for (;;) {
        unsigned left = decoder->stage_end - decoder->stage_start;
        if (left < PAIR_BYTES && !decoder->at_eof) {
            result = Refill(decoder);
            if (result != 0) break;
            continue;
        }
        if (left == 0) break;
        const unsigned char* p = decoder->stage + decoder->stage_start;
        const unsigned char* start = p;
        unsigned char* was = out;
        if (decoder->order == TEXT_UTF16_BE)
            out = DecodeRun<1>(&p, decoder->stage + decoder->stage_end, decoder->at_eof, out, out_end);
        else
            out = DecodeRun<0>(&p, decoder->stage + decoder->stage_end, decoder->at_eof, out, out_end);
        unsigned used = (unsigned)(p - start);
        decoder->stage_start += used;
        uint32_t before = decoder->stage_offset;
        decoder->stage_offset += used;
        if (decoder->stage_offset < before) decoder->wrapped = 1;
        // The room ran out before the next character, or the stage needs more.
        if (out == was && used == 0) {
            if (decoder->at_eof || decoder->stage_end - decoder->stage_start >= PAIR_BYTES) break;
        }
        if (out_end - out < 1) break;
    }
    *got = (unsigned)(out - into);
    return result;
}

uint32_t DecoderMark(const TextDecoder* decoder) { return decoder->stage_offset; }

int DecoderRewind(TextDecoder* decoder, uint32_t mark) {
    if (decoder->wrapped || Platform->seek(decoder->file, mark) != PLAT_OK) return ERR_SEEK;
    decoder->stage_start = 0;
    decoder->stage_end = 0;
    decoder->stage_offset = mark;
    decoder->at_eof = 0;
    return 0;
}

void DecoderEnd(TextDecoder* decoder) {
    Platform->release(decoder->stage);
    decoder->stage = 0;
}
