// An in-memory file tree behind the platform layer, for fuzzing and fault
// tests. It never reaches the machine's files: every path is looked up among
// its own nodes, so a fuzzed "/", ".." or "/proc/..." finds nothing.
//
// It also counts what the engine takes and gives back (blocks, open files,
// enumerations) and can refuse heap blocks from the k-th on, fail the k-th
// read or set-position, fail find-first or find-next with a chosen reason, and
// deliver short reads.
#ifndef TRAWLEX_TESTS_RELIABILITY_MEM_TREE_H
#define TRAWLEX_TESTS_RELIABILITY_MEM_TREE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

struct MemNode {
    std::string path;       // "a/b.txt", relative to the tree's root, no "." or ".."
    unsigned attributes;    // ATTR_DIRECTORY for a directory; ATTR_HIDDEN, ATTR_SYSTEM
    std::string data;       // a file's bytes
};

struct MemFaults {
    long fail_take = 0;          // the n-th block request (from 1) and every later one return
                                 // null (a refused one is not counted); 0: never
    long fail_read = 0;          // the n-th read fails
    long fail_seek = 0;          // the n-th set-position fails
    long fail_find_first = 0;    // the n-th find-first fails with find_reason
    long fail_find_next = 0;     // the n-th find-next fails with find_reason
    int find_reason = PLAT_ACCESS_DENIED;
    std::string deny_dir;        // find-first of this directory's listing fails with find_reason
    unsigned short_read = 0;     // reads deliver at most this many bytes; 0: as asked
    std::string vanish;          // this file disappears between its listing and its open
    long grow_after_reads = 0;   // after this many reads of any file, grow_path's data changes
    std::string grow_path;
    std::string grow_data;
};

struct MemCounts {
    long takes = 0, releases = 0, refused_takes = 0;
    std::vector<unsigned> refused_sizes;   // of each block request refused
    long opens = 0, closes = 0;
    long finds_opened = 0, finds_closed = 0;
    long reads = 0, seeks = 0;
    long find_firsts = 0, find_nexts = 0;
    std::vector<std::string> opened_paths;   // every path given to open_read
    std::vector<std::string> find_patterns;  // the pattern of every find-first and find-next
};

struct MemTree {
    std::vector<MemNode> nodes;
    MemFaults faults;
    MemCounts counts;
};

// Adds a directory (and its parents) or a file (and its parent directories).
void MemAddDir(MemTree* tree, const std::string& path, unsigned attributes = 0);
void MemAddFile(MemTree* tree, const std::string& path, const std::string& data,
                unsigned attributes = 0);

// Points Platform at the tree until MemUninstall puts the previous layer back.
void MemInstall(MemTree* tree);
void MemUninstall();

// Everything taken has been given back.
bool MemBalanced(const MemTree* tree, std::string* why);

#endif
