// Text files stored as UTF-16: their bytes turned into UTF-8 as they are read,
// so that the matcher, the line numbers and the result lines see text.
//
// The decoder sits between the open file and the scan buffer. It holds the
// raw bytes read but not yet decoded in a stage block of its own; what it
// writes always ends on a whole character, so a code unit or a surrogate
// pair split between two reads is decoded once both halves are in. Its mark
// (the file offset of the first raw byte not yet decoded) is all it takes to
// decode the same text again from there.
#ifndef TRAWLEX_ENGINE_TEXT_DECODE_H
#define TRAWLEX_ENGINE_TEXT_DECODE_H

#include <stdint.h>

#include "platform/platform.h"

enum {
    TEXT_BYTES = 0,       // no byte order mark: the bytes as they are
    TEXT_UTF16_LE = 1,    // FF FE
    TEXT_UTF16_BE = 2,    // FE FF
    // Raw bytes read at a time: UTF-16 text takes twice the bytes of its
    // UTF-8 form, and a read per 32 KiB would cost a fifth of its scan.
    DECODE_STAGE_SIZE = 131072,
    UTF8_BOM_LENGTH = 3,
    UTF16_BOM_LENGTH = 2
};

struct TextDecoder {
    PlatFile file;
    int order;               // TEXT_UTF16_LE or TEXT_UTF16_BE
    unsigned char* stage;    // DECODE_STAGE_SIZE bytes read, not yet decoded
    unsigned stage_start;
    unsigned stage_end;
    uint32_t stage_offset;   // file offset of stage[stage_start]
    int at_eof;              // a read has found the end of the file
    int wrapped;             // an offset passed 4 GiB: marks name no position
};

// The encoding that the first bytes of a file announce, and the length of
// the mark: TEXT_BYTES with 3 for a UTF-8 mark, with 0 for none.
int DetectByteOrderMark(const unsigned char* bytes, unsigned count, unsigned* mark_length);

// Takes the stage and starts it with `count` raw bytes already read (those
// after the mark), which lay in the file before `next_offset`.
// 0, or ERR_OUT_OF_MEMORY (nothing is held then).
int DecoderBegin(TextDecoder* decoder, PlatFile file, int order, const unsigned char* raw,
                 unsigned count, uint32_t next_offset);

// Writes up to `want` bytes of UTF-8 into `into`: the longest run of whole
// characters that fits. *got is 0 only at the end of the file. Unpaired
// surrogates and an odd last byte become U+FFFD. 0, or ERR_READ.
int DecodeRead(TextDecoder* decoder, unsigned char* into, unsigned want, unsigned* got);

// The point from which DecoderRewind decodes the same text again.
uint32_t DecoderMark(const TextDecoder* decoder);

// Goes back to a mark: 0, or ERR_SEEK (also when the offsets have wrapped).
int DecoderRewind(TextDecoder* decoder, uint32_t mark);

void DecoderEnd(TextDecoder* decoder);

#endif
