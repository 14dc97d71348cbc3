// A platform layer for tests that wraps the real one: it counts every block,
// file and enumeration taken and given back, and fails the k-th call of a
// kind on request. Install it for the life of one test (ScopedFaultPlatform);
// the engine then reaches the system only through it. Calls may come from
// several threads at once; the counts are read once they have ended.
#ifndef TRAWLEX_TESTS_SUPPORT_FAULT_PLATFORM_H
#define TRAWLEX_TESTS_SUPPORT_FAULT_PLATFORM_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Call numbers count from 1; 0 means never. A failed call does not reach the
// real layer.
struct PlatformFaults {
    long fail_take = 0;
    unsigned refuse_take_size = 0;   // every take of this many bytes is refused; 0: none
    long fail_find_first = 0;
    int find_first_reason = PLAT_ACCESS_DENIED;
    long fail_find_next = 0;
    int find_next_reason = PLAT_FAILED;
    long fail_open = 0;
    int open_reason = PLAT_ACCESS_DENIED;
    std::string fail_open_path;   // every open of this path fails with open_reason
    // Runs before each open reaches the real layer, with the path: a test
    // changes the entry there, between the walk's listing and the open.
    std::function<void(const char*)> before_open;
    long fail_read = 0;
    std::string fail_read_path;   // every read of a file opened from this path fails
    long fail_seek = 0;
    long fail_get_attributes = 0;
    long eof_read = 0;         // this read finds the file ended, as if it had shrunk
    unsigned read_limit = 0;   // no read returns more than this many bytes; 0: no limit
    // A read that reaches this offset of a file stops before it, and a read
    // from it fails, as at a block the disk cannot read; 0: never.
    uint64_t fail_read_at = 0;
    // Every file opened reads as this many LF bytes before its own text, and
    // a seek lands in them, as offsets of a 32-bit count would in a huge file.
    uint64_t phantom_bytes = 0;
    int system_error = 0;   // what last_error says after a planted failure; 0: the real layer's
    // Views: a file of at least this many bytes is viewed whatever the scan
    // asks (0: as asked). A view reads nothing, so no file is viewed while a
    // read fault or phantom bytes are planned.
    uint32_t view_least = 0;
    bool refuse_views = false;
    // Runs once a view of the file has been made: a test changes the file
    // under it.
    std::function<void(PlatFile)> after_view;
};

struct PlatformCounts {
    long takes = 0, releases = 0, live_blocks = 0;
    long find_firsts = 0, find_nexts = 0, find_closes = 0, live_finds = 0;
    long opens = 0, reads = 0, seeks = 0, closes = 0, live_files = 0;
    long views = 0, live_views = 0;
    long reads_before_seek = -1;   // reads done when the first seek came
    long misuses = 0;   // a release, close or find_close of something not held
    std::vector<unsigned> take_sizes;   // the size asked by every take, refused ones too
};

void InstallFaultPlatform();   // counts zeroed, no faults planned
void RemoveFaultPlatform();    // the real layer again; blocks still held go back to it
PlatformFaults& Faults();
const PlatformCounts& Counts();

// Empty when every block, file and enumeration taken has been given back
// exactly once; otherwise a description of what is left or misused.
std::string Unbalanced();

struct ScopedFaultPlatform {
    ScopedFaultPlatform() { InstallFaultPlatform(); }
    ~ScopedFaultPlatform() { RemoveFaultPlatform(); }
    ScopedFaultPlatform(const ScopedFaultPlatform&) = delete;
    ScopedFaultPlatform& operator=(const ScopedFaultPlatform&) = delete;
};

#endif
