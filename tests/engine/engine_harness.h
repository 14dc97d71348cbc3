// What the engine tests share: a counting platform layer that wraps the real
// one (so every run can be checked for blocks, files and enumerations given
// back, and faults can be planted), and one call that runs a search through
// the recording shell and checks that balance afterwards.
#ifndef TRAWLEX_TESTS_ENGINE_ENGINE_HARNESS_H
#define TRAWLEX_TESTS_ENGINE_ENGINE_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/fake_shell.h"
#include "support/temp_tree.h"

// Call numbers count from 1; 0 means never.
struct LayerFaults {
    long fail_take = 0;
    long fail_find_first = 0;
    int find_first_reason = PLAT_ACCESS_DENIED;
    long fail_open = 0;
    long fail_read = 0;
    long fail_seek = 0;
    long eof_read = 0;         // this read finds the file ended, as if it had shrunk
    unsigned read_limit = 0;   // no read returns more than this; 0: as asked
    // Every file opened reads as this many LF bytes before its own text, and
    // a seek lands in them, as offsets of a 32-bit count would in a huge file.
    uint64_t phantom_bytes = 0;
};

struct LayerTally {
    long takes = 0, live_blocks = 0;
    long live_finds = 0, live_files = 0;
    long opens = 0, reads = 0, seeks = 0;
    long reads_before_seek = -1;   // reads done when the first seek came
    long misuses = 0;   // something given back twice or never taken
};

struct Knobs {
    long accept_results = -1;   // the shell takes this many result lines, then refuses
    long stop_at_yield = 0;     // this yield and every later one say stop
    LayerFaults faults;
};

struct SearchResult {
    int rc = 0;
    uint32_t count = 0;
    std::string error;                  // ErrorText after the run
    std::vector<std::string> lines;     // result lines
    std::vector<std::string> labels;    // current-file label texts
    long yields = 0;
    LayerTally tally;
};

// Runs one search with the counting layer in place and records what the shell
// received. Adds a test failure when anything taken was not given back.
SearchResult Search(const std::string& specText, const std::string& exprText, unsigned options,
                    const Knobs& knobs = Knobs());

// A fresh fixture directory that is the current directory for one test, so
// that specifications and the paths listed are short and relative.
class InFixtureDir : public ::testing::Test {
protected:
    TempTree tree;
    ScopedCwd cwd{tree.Root()};
};

// Characters a walk path may hold in this edition.
enum { PATH_CHARS_MAX = WALK_PATH_SIZE - 3 };

// Lines written with '/' as the separator, in the edition's separator.
std::vector<std::string> Native(std::vector<std::string> lines);

// `text` fitted into `limit` characters keeping `head`, as a results list shows it.
std::string Fitted(const std::string& text, unsigned limit = 79, unsigned head = 32);

#endif
