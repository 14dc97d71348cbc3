// Standard input as a file the scan can read: a pipe cannot be sought, yet a
// match attempt that crossed a line end and failed sends the scan back to a
// buffer it read before. The stream keeps the last STREAM_HISTORY bytes it
// read, so a seek back into them is served from there; one further back
// fails (a seek error), which no attempt whose lines are shorter than a
// chunk reaches. A signal that interrupts the wait for data ends the stream.
#ifndef TRAWLEX_PLATFORM_POSIX_STREAM_H
#define TRAWLEX_PLATFORM_POSIX_STREAM_H

#include <stdint.h>

#include "platform/platform.h"

enum {
    STREAM_HISTORY = 1024 * 1024,   // bytes kept for seeks back; a power of two
    // The handle of the stream: no descriptor number is negative.
    STREAM_FILE = -2
};

// Makes descriptor `fd` (standard input) the stream behind STREAM_FILE, read
// from its current position; its offsets count from there. PLAT_OK, or
// PLAT_NO_MEMORY when the history cannot be had. One stream at a time.
int OpenStream(int fd, PlatFile* file);

// The platform layer's read, seek and close for STREAM_FILE.
int StreamRead(void* buffer, unsigned size, unsigned* got);
int StreamSeek(uint32_t offset);
void StreamClose();

#endif
