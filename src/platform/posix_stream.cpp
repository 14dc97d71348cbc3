// Standard input behind the platform layer's file calls, with the bytes it
// read last kept in a ring for seeks back (see posix_stream.h).
#include "platform/posix_stream.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

struct Stream {
    int fd;
    unsigned char* ring;   // STREAM_HISTORY bytes: byte n of the stream at n % STREAM_HISTORY
    uint64_t pulled;       // bytes read from the descriptor
    uint64_t position;     // where the next read starts; at most `pulled`
};

Stream Input = {-1, 0, 0, 0};

const uint64_t RING_MASK = STREAM_HISTORY - 1;

// Copies `count` bytes of the stream from `at` (all held in the ring) to dest.
void FromRing(unsigned char* dest, uint64_t at, unsigned count) {
    while (count > 0) {
        unsigned offset = (unsigned)(at & RING_MASK);
        unsigned part = STREAM_HISTORY - offset < count ? STREAM_HISTORY - offset : count;
        memcpy(dest, Input.ring + offset, part);
        dest += part;
        at += part;
        count -= part;
    }
}

void IntoRing(const unsigned char* source, uint64_t at, unsigned count) {
    while (count > 0) {
        unsigned offset = (unsigned)(at & RING_MASK);
        unsigned part = STREAM_HISTORY - offset < count ? STREAM_HISTORY - offset : count;
        memcpy(Input.ring + offset, source, part);
        source += part;
        at += part;
        count -= part;
    }
}

}  // namespace

int OpenStream(int fd, PlatFile* file) {
    Input.ring = (unsigned char*)malloc(STREAM_HISTORY);
    if (!Input.ring) return PLAT_NO_MEMORY;
    Input.fd = fd;
    Input.pulled = 0;
    Input.position = 0;
    *file = (PlatFile)STREAM_FILE;
    return PLAT_OK;
}

int StreamRead(void* buffer, unsigned size, unsigned* got) {
    *got = 0;
    if (Input.fd < 0) return PLAT_FAILED;
    // Bytes read before and sought back to come from the ring first.
    if (Input.position < Input.pulled) {
        uint64_t held = Input.pulled - Input.position;
        unsigned count = held < size ? (unsigned)held : size;
        FromRing((unsigned char*)buffer, Input.position, count);
        Input.position += count;
        *got = count;
        return PLAT_OK;
    }
    // A pipe may keep the read waiting for ever. The wait is a poll, which
    // a handled signal (Ctrl-C, the only one the console handles) always
    // interrupts: the stream then ends here, and the search's next yield
    // sees the stop.
    struct pollfd ready = {Input.fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) return PLAT_OK;
        return PLAT_FAILED;
    }
    ssize_t n;
    do {
        n = read(Input.fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return PLAT_FAILED;
    // Only the last STREAM_HISTORY bytes can be sought back to.
    unsigned count = (unsigned)n;
    unsigned keep = count < (unsigned)STREAM_HISTORY ? count : (unsigned)STREAM_HISTORY;
    IntoRing((const unsigned char*)buffer + (count - keep), Input.pulled + (count - keep), keep);
    Input.pulled += count;
    Input.position = Input.pulled;
    *got = count;
    return PLAT_OK;
}

int StreamSeek(uint32_t offset) {
    // The scan's offsets are 32 bits wide; past 4 GiB it no longer seeks.
    uint64_t target = offset;
    if (Input.fd < 0 || target > Input.pulled || Input.pulled - target > STREAM_HISTORY)
        return PLAT_FAILED;
    Input.position = target;
    return PLAT_OK;
}

void StreamClose() {
    free(Input.ring);
    Input.ring = 0;
    Input.fd = -1;
}
