#include "engine_harness.h"

#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <set>

#include "common/trawlex.h"
#include "engine/search_run.h"
#include "support/temp_tree.h"

namespace {

const PlatformLayer* Real = nullptr;
LayerFaults Plan;
LayerTally Tally;
std::set<void*> Blocks;
std::set<PlatFind*> Finds;
std::set<PlatFile> Files;
std::map<PlatFile, uint64_t> Positions;   // with phantom bytes: where each file stands

bool Planned(long* calls, long planned) {
    ++*calls;
    return planned != 0 && *calls == planned;
}

void* Take(unsigned size) {
    if (Planned(&Tally.takes, Plan.fail_take)) return nullptr;
    void* block = Real->take(size);
    if (block) Blocks.insert(block);
    return block;
}

void Release(void* block) {
    if (Blocks.erase(block) == 0) {
        Tally.misuses++;
        return;
    }
    Real->release(block);
}

long FindFirstCalls = 0;

int FindFirst(const char* pattern, PlatFind* find) {
    if (Planned(&FindFirstCalls, Plan.fail_find_first)) return Plan.find_first_reason;
    int reason = Real->find_first(pattern, find);
    if (reason == PLAT_OK) Finds.insert(find);
    return reason;
}

int FindNext(PlatFind* find) {
    if (Finds.count(find) == 0) Tally.misuses++;
    return Real->find_next(find);
}

void FindClose(PlatFind* find) {
    if (Finds.erase(find) == 0) {
        Tally.misuses++;
        return;
    }
    Real->find_close(find);
}

int GetAttributes(const char* path, unsigned* attributes) {
    return Real->get_attributes(path, attributes);
}

int OpenRead(const char* path, PlatFile* file) {
    if (Planned(&Tally.opens, Plan.fail_open)) return PLAT_ACCESS_DENIED;
    int reason = Real->open_read(path, file);
    if (reason == PLAT_OK) {
        Files.insert(*file);
        Positions[*file] = 0;
    }
    return reason;
}

int Read(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    if (Files.count(file) == 0) Tally.misuses++;
    if (Planned(&Tally.reads, Plan.fail_read)) {
        *got = 0;
        return PLAT_FAILED;
    }
    if (Plan.eof_read != 0 && Tally.reads == Plan.eof_read) {
        *got = 0;
        return PLAT_OK;
    }
    if (Plan.read_limit != 0 && size > Plan.read_limit) size = Plan.read_limit;
    uint64_t& at = Positions[file];
    if (at < Plan.phantom_bytes) {
        if (size > Plan.phantom_bytes - at) size = (unsigned)(Plan.phantom_bytes - at);
        memset(buffer, '\n', size);
        at += size;
        *got = size;
        return PLAT_OK;
    }
    int reason = Real->read(file, buffer, size, got);
    if (reason == PLAT_OK) at += *got;
    return reason;
}

int Seek(PlatFile file, uint32_t offset) {
    if (Tally.reads_before_seek < 0) Tally.reads_before_seek = Tally.reads;
    if (Planned(&Tally.seeks, Plan.fail_seek)) return PLAT_FAILED;
    Positions[file] = offset;
    if (offset < Plan.phantom_bytes) return Real->seek(file, 0);
    return Real->seek(file, (uint32_t)(offset - Plan.phantom_bytes));
}

void Close(PlatFile file) {
    if (Files.erase(file) == 0) {
        Tally.misuses++;
        return;
    }
    Positions.erase(file);
    Real->close(file);
}

const PlatformLayer Counting = {Take,          Release,  FindFirst, FindNext, FindClose,
                                GetAttributes, OpenRead, Read,      Seek,     Close};

}  // namespace

SearchResult Search(const std::string& specText, const std::string& exprText, unsigned options,
                    const Knobs& knobs) {
    ResetShell();
    Shell().accept_results = knobs.accept_results;
    Shell().stop_at_yield = knobs.stop_at_yield;
    Plan = knobs.faults;
    Tally = LayerTally();
    FindFirstCalls = 0;
    Blocks.clear();
    Finds.clear();
    Files.clear();
    Positions.clear();
    Real = Platform;
    Platform = &Counting;

    SearchResult result;
    char errorText[ERROR_TEXT_SIZE] = "";
    result.count = 0xDEADu;   // the run must set it, also when it fails early
    result.rc = RunSearch(specText.c_str(), exprText.c_str(), (SearchOptions)options,
                          &result.count, errorText);
    Platform = Real;

    result.error = errorText;
    result.lines = Shell().results;
    result.labels = Shell().labels;
    result.yields = Shell().yields;
    Tally.live_blocks = (long)Blocks.size();
    Tally.live_finds = (long)Finds.size();
    Tally.live_files = (long)Files.size();
    result.tally = Tally;
    EXPECT_EQ(Tally.live_blocks, 0) << "blocks not released after '" << specText << "'";
    EXPECT_EQ(Tally.live_finds, 0) << "enumerations left open after '" << specText << "'";
    EXPECT_EQ(Tally.live_files, 0) << "files left open after '" << specText << "'";
    EXPECT_EQ(Tally.misuses, 0) << "something released twice after '" << specText << "'";
    // Leaked blocks would otherwise stay with the real layer.
    for (void* block : Blocks) Real->release(block);
    return result;
}

std::vector<std::string> Native(std::vector<std::string> lines) {
    for (std::string& line : lines) line = Native(line);
    return lines;
}

std::string Fitted(const std::string& text, unsigned limit, unsigned head) {
    if (text.size() < limit) return text;
    unsigned tail = limit - head - 4;
    return text.substr(0, head) + "...." + text.substr(text.size() - tail);
}
