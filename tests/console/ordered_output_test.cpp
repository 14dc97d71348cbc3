// The turn order alone, with workers of the test's own: files handed over one
// at a time, each taken by its own worker, which adds its lines and ends it
// when the test lets it, in any order; the walk's own lines between them.
// What is written is every file's lines in hand-over order, one write at a
// time; the first entry that ends the run is the last one written; a worker
// whose lines outgrow its arena waits for its turn and loses none.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/trawlex.h"
#include "console/ordered_output.h"
#include "engine/result_line.h"

namespace {

struct Output {
    std::vector<std::string> lines;
    long refuseFrom = -1;          // the write with this index and every later one fail
    std::atomic<int> writers{0};
    std::atomic<int> overlaps{0};  // writes that began while another was under way
};

// The length of what is in dest: a line that does not fit is cut.
int Format(void*, const ResultValues* result, char* dest, unsigned size) {
    int length = snprintf(dest, size, "%s%s", result->path_head, result->path_tail);
    return length < (int)size ? length : (int)size - 1;
}

int Write(void* context, const char* text, unsigned length) {
    Output* output = (Output*)context;
    if (output->writers.fetch_add(1) != 0) output->overlaps++;
    int rc = 0;
    if (output->refuseFrom >= 0 && (long)output->lines.size() >= output->refuseFrom) rc = ERR_LIST_FULL;
    else output->lines.push_back(std::string(text, length));
    output->writers.fetch_sub(1);
    return rc;
}

void Label(void*, const ResultValues*) {}
int Yield(void*, int) { return 1; }
int Stopped(void*) { return 0; }

// One file as its worker scans it: its lines, then its result.
struct FileScan {
    int lines;
    unsigned lineBytes;    // each line padded to this length
    int rc;                // RC_NO_MATCH, or a code that ends the run
};

std::string LineText(size_t file, int line, unsigned bytes) {
    std::string text = "f" + std::to_string(file) + " line " + std::to_string(line);
    if (text.size() < bytes) text.append(bytes - text.size(), '.');
    return text;
}

struct Worker {
    OrderedOutput* out = nullptr;
    FileScan scan = {};
    size_t file = 0;
    Arena* arena = nullptr;
    std::atomic<OrderedWork*> entry{nullptr};
    std::atomic<bool> go{false}, done{false};
    std::thread thread;

    void Run() {
        OrderedWork* taken = OrderedNext(out, arena, nullptr);
        entry = taken;
        while (!go) std::this_thread::yield();
        int rc = scan.rc;
        for (int i = 0; taken && i < scan.lines; i++) {
            std::string text = LineText(file, i, scan.lineBytes);
            ResultValues line;
            SetPathResult(&line, RESULT_LISTED, text.c_str(), "");
            // A refused line ends the scan with that code, as the engine's does.
            int added = OrderedEntryLine(out, taken, &line, i == 0);
            if (added != 0) {
                rc = added;
                break;
            }
        }
        // The entry's result and text are its worker's until it ends the entry.
        if (taken && rc != RC_NO_MATCH) {
            taken->rc = rc;
            if (rc == scan.rc) snprintf(taken->error, sizeof taken->error, "f%zu", file);
        }
        done = true;
        // The run closes once every turn has come: no entry is left to take.
        EXPECT_EQ(OrderedNext(out, arena, taken), nullptr);
    }
};

struct Case {
    const char* what;
    std::vector<FileScan> files;
    std::vector<size_t> endOrder;     // the files in the order their workers end them
    bool eachAfterTheLast;            // a worker goes only once the one before has ended
    long refuseFrom;                  // the output's first failing write, or -1
    int walkLineAfter;                // the walk writes a line of its own after this file, or -1
    std::vector<std::string> written;
    int rc;
    std::string error;
    uint32_t found;
};

std::vector<std::string> Lines(size_t file, int count, unsigned bytes = 0) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; i++) lines.push_back(LineText(file, i, bytes));
    return lines;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(OrderedOutput, WritesEachFileInTurnWhateverOrderItsWorkerEndsIn) {
    const FileScan two = {2, 0, RC_NO_MATCH};
    const FileScan readFails = {2, 0, ERR_READ};
    const unsigned wide = 500;   // a line that, 600 times over, outgrows an arena
    static_assert(wide < FORMATTED_LINE_SIZE, "a line fits as it is");
    static_assert(600 * wide > RESULT_BUDGET, "the long file outgrows its arena");
    const std::vector<Case> cases = {
        {"last first", {two, two, two}, {2, 1, 0}, true, -1, -1,
         Joined({Lines(0, 2), Lines(1, 2), Lines(2, 2)}), 0, "", 3},
        {"the middle one ends the run", {two, readFails, two}, {2, 0, 1}, true, -1, -1,
         Joined({Lines(0, 2), Lines(1, 2)}), ERR_READ, "f1", 2},
        {"the first one ends the run, ended last", {readFails, two, two}, {1, 2, 0}, true, -1, -1,
         Lines(0, 2), ERR_READ, "f0", 1},
        {"the output fails in the second file", {two, two, two}, {0, 2, 1}, true, 3, -1,
         Joined({Lines(0, 2), Lines(1, 1)}), ERR_LIST_FULL, "", 2},
        {"a line of the walk's own between two files", {two, two}, {1, 0}, true, -1, 0,
         Joined({Lines(0, 2), {"walk line"}, Lines(1, 2)}), 0, "", 2},
        {"a file held past its arena while the one before runs", {two, {600, wide, RC_NO_MATCH}, two},
         {2, 1, 0}, false, -1, -1, Joined({Lines(0, 2), Lines(1, 600, wide), Lines(2, 2)}), 0, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Output output;
        output.refuseFrom = c.refuseFrom;
        ThreadedSink sink = {Format, Write, Label, Yield, Stopped, &output, nullptr, nullptr};
        OrderedOutput* out = nullptr;
        ASSERT_EQ(OrderedBegin(&out, &sink), 0);
        std::vector<Worker> workers(c.files.size());
        for (size_t i = 0; i < workers.size(); i++) {
            Worker& w = workers[i];
            w.out = out;
            w.scan = c.files[i];
            w.file = i;
            ASSERT_EQ(ArenaBegin(&w.arena), 0);
            std::string path = "f" + std::to_string(i);
            ASSERT_EQ(OrderedHandFile(out, path.c_str(), nullptr, 0, 0), RC_NO_MATCH);
            // Taken before the next is handed over, it is an entry of its own.
            w.thread = std::thread(&Worker::Run, &w);
            while (!w.entry) std::this_thread::yield();
            ASSERT_EQ(w.entry.load()->files, 1);
            if ((int)i == c.walkLineAfter) {
                ResultValues line;
                SetPathResult(&line, RESULT_LISTED, "walk line", "");
                ASSERT_EQ(OrderedWalkLine(out, &line), 0);
            }
        }
        for (size_t file : c.endOrder) {
            workers[file].go = true;
            if (c.eachAfterTheLast) {
                while (!workers[file].done) std::this_thread::yield();
            }
        }
        char error[ERROR_TEXT_SIZE] = "";
        uint32_t found = 0xDEADu;
        EXPECT_EQ(OrderedFinish(out, 0, error, &found), c.rc);
        for (Worker& w : workers) {
            w.thread.join();
            ArenaEnd(&w.arena);
        }
        OrderedEnd(out);
        EXPECT_EQ(output.lines, c.written);
        EXPECT_EQ(std::string(error), c.error);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(output.overlaps, 0);
    }
}

// Many more turns than are ever in flight: each file and each walk line
// between two files is a turn of its own, and three workers take the files
// as they come, some at once and some after a while. Every turn's lines come
// out once, in hand-over order, however the turns' entries are reused.
TEST(OrderedOutput, ManyMoreTurnsThanInFlightComeOutInOrder) {
    const int FILES = 1500;
    Output output;
    ThreadedSink sink = {Format, Write, Label, Yield, Stopped, &output, nullptr, nullptr};
    OrderedOutput* out = nullptr;
    ASSERT_EQ(OrderedBegin(&out, &sink), 0);
    std::vector<std::thread> workers;
    std::vector<Arena*> arenas(3, nullptr);
    for (size_t w = 0; w < arenas.size(); w++) {
        ASSERT_EQ(ArenaBegin(&arenas[w]), 0);
        workers.emplace_back([out, arena = arenas[w], w] {
            unsigned taken = 0;
            for (OrderedWork* work = OrderedNext(out, arena, nullptr); work;
                 work = OrderedNext(out, arena, work)) {
                if (++taken % (w + 2) == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                const char* path = work->paths;
                for (int i = 0; i < work->files; i++, path += strlen(path) + 1) {
                    ResultValues line;
                    SetPathResult(&line, RESULT_LISTED, path, "");
                    EXPECT_EQ(OrderedEntryLine(out, work, &line, 1), 0);
                }
            }
        });
    }
    std::vector<std::string> expected;
    for (int i = 0; i < FILES; i++) {
        std::string path = "f" + std::to_string(i), walk = "walk " + std::to_string(i);
        ASSERT_EQ(OrderedHandFile(out, path.c_str(), nullptr, 0, 0), RC_NO_MATCH);
        ResultValues line;
        SetPathResult(&line, RESULT_LISTED, walk.c_str(), "");
        ASSERT_EQ(OrderedWalkLine(out, &line), 0);
        expected.push_back(path);
        expected.push_back(walk);
    }
    char error[ERROR_TEXT_SIZE] = "";
    uint32_t found = 0;
    EXPECT_EQ(OrderedFinish(out, 0, error, &found), 0);
    for (std::thread& t : workers) t.join();
    for (Arena*& arena : arenas) ArenaEnd(&arena);
    OrderedEnd(out);
    EXPECT_EQ(output.lines, expected);
    EXPECT_EQ(found, (uint32_t)FILES);
    EXPECT_EQ(output.overlaps, 0);
}

}  // namespace
