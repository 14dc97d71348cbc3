// RunSearch end to end over a small in-memory tree, with fuzzed specification
// text, expression, options and one planted fault (a heap request, read,
// set-position or enumeration call failing, the results list filling up, or
// a stop at a yield). The tree lives behind the platform layer, so a fuzzed
// "/", ".." or "/proc/..." finds nothing and no real file is ever touched.
//
// Input: options byte, fault kind byte, fault position byte, thread count
// byte, then the specification text up to a NUL, the expression up to a NUL,
// and the bytes of one more file of the tree. With more than one thread the
// search runs threaded, through a threaded sink that keeps the same records. Threads
// and the whole tree are drawn for a few inputs only (see fuzz_draw.h): a
// threaded run starts its workers and readers, each worker with its own
// arena, and costs many times what the small tree's scans cost, and the
// whole tree's walks and scans several times theirs, while what only they
// reach needs few inputs. The thread count byte chooses among the counts of
// an input drawn for threads.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/trawlex.h"
#include "console/parallel_search.h"
#include "engine/search_run.h"
#include "fuzz_draw.h"
#include "reliability/mem_tree.h"
#include "support/recording_sink.h"
#include "support/temp_tree.h"

namespace {

void Fail(const std::string& why, const std::string& spec, const std::string& expr) {
    fprintf(stderr, "RunSearch (spec of %zu bytes, expression of %zu bytes): %s\n", spec.size(),
            expr.size(), why.c_str());
    abort();
}

const char kFuzzFile[] = "fuzz.bin";
enum { EXTRA_ROOM = 256 * 1024 };   // above the longest input the runs allow

// The tree in two sizes. The small one has every kind of entry; the whole
// one adds two more levels of directories and runs dir/sub/d.txt's last line
// on past the scan's first read, which few inputs need and every walk and
// scan of it pays for.
void MakeTree(MemTree* tree, bool whole) {
    MemAddFile(tree, Native("a.txt"), "alpha\nbeta needle\n");
    MemAddFile(tree, Native("B.TXT"), "Needle\r\nx\r\n");
    MemAddFile(tree, Native("e mpty"), "");
    MemAddFile(tree, Native(kFuzzFile), "");
    MemAddFile(tree, Native(".hid"), "needle\n", ATTR_HIDDEN);
    MemAddFile(tree, Native("dev"), "", ATTR_SYSTEM);
    MemAddFile(tree, Native("dir/c.c"), "int main() { return 0; }\n");
    // A line with a NUL, then one without an end, longer than a result's window.
    MemAddFile(tree, Native("dir/sub/d.txt"),
               std::string("needle\0nul\n", 11) + std::string(whole ? 40000 : 400, 'n'));
    MemAddFile(tree, Native("dir/sub/.h"), "x", ATTR_HIDDEN);
    MemAddDir(tree, Native("dir/.hdir"), ATTR_HIDDEN);
    MemAddFile(tree, Native("dir/.hdir/in.txt"), "needle\n");
    MemAddFile(tree, Native("x;y/q.txt"), "q needle q\n");
    if (whole) MemAddFile(tree, Native("dir/sub/deep/deeper/f.txt"), "a\nb\nneedle\n");
}

MemNode* FindNode(MemTree* tree, const char* path) {
    std::string native = Native(path);
    for (MemNode& node : tree->nodes)
        if (node.path == native) return &node;
    abort();   // the tree above has it
}

// After a run: no faults and nothing counted. The lists of paths keep their
// room, and what the run put in them goes with it, so that the run gives back
// every block it took.
void ClearRun(MemTree* tree) {
    std::vector<std::string> opened, patterns;
    opened.swap(tree->counts.opened_paths);
    patterns.swap(tree->counts.find_patterns);
    opened.clear();
    patterns.clear();
    tree->counts = MemCounts();
    tree->counts.opened_paths.swap(opened);
    tree->counts.find_patterns.swap(patterns);
    tree->faults = MemFaults();
}

// Each tree is built once; an input sets its extra file.
MemTree* TreeFor(bool whole, const uint8_t* extra, size_t extra_size) {
    static MemTree* trees[2] = {0, 0};
    static MemNode* extra_files[2] = {0, 0};
    MemTree*& tree = trees[whole];
    if (!tree) {
        tree = new MemTree;
        MakeTree(tree, whole);
        extra_files[whole] = FindNode(tree, kFuzzFile);
        // Room for any usual input from the start: a block that grows within
        // a run is one more taken than given back, which libFuzzer takes for
        // a leak and runs the input again to look for.
        extra_files[whole]->data.reserve(EXTRA_ROOM);
    }
    extra_files[whole]->data.assign((const char*)extra, extra_size);
    return tree;
}

// A copy of `text` in a block of exactly its size, so that AddressSanitizer
// sees any read past its terminator.
char* Exact(const std::string& text) {
    char* block = (char*)malloc(text.size() + 1);
    memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

const unsigned kThreads[] = {1, 1, 2, 3, 16};
enum {
    THREADS_SHARE = 8,   // of 256 inputs, drawn to run with kThreads[byte % 5] threads
    WHOLE_SHARE = 16,    // of 256, drawn to search the whole tree
};

// The recording sink's knobs and records, for a threaded run: lines are
// written one at a time, the walk's yields counted on its own thread.
std::atomic<int> Stopping;

int ThreadFormat(void*, const ResultValues* result, char* dest, unsigned size) {
    if (size > RESULT_LINE_SIZE) size = RESULT_LINE_SIZE;
    ComposeResultLine(result, FIT_RESULT_PATH, dest, size, 0);
    return (int)strlen(dest);
}

int ThreadWrite(void* context, const char* text, unsigned length) {
    RecordingSink& recording = *(RecordingSink*)context;
    if (recording.accept_results >= 0 && (long)recording.results.size() >= recording.accept_results) {
        recording.refused++;
        return ERR_LIST_FULL;
    }
    recording.results.push_back(std::string(text, length));
    return 0;
}

void ThreadLabel(void* context, const ResultValues* result) {
    char label[RESULT_LINE_SIZE];
    ComposeResultLine(result, FIT_RESULT_PATH, label, sizeof label, 0);
    ((RecordingSink*)context)->labels.push_back(label);
}

int ThreadYield(void* context, int) {
    RecordingSink& recording = *(RecordingSink*)context;
    recording.yields++;
    if (recording.stop_at_yield > 0 && recording.yields >= recording.stop_at_yield) Stopping = 1;
    return !Stopping;
}

int ThreadStopped(void*) { return Stopping; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    unsigned options = data[0] | ((data[1] & 0x80) ? OPT_NESTED : 0);
    unsigned kind = data[1] & 7;
    long at = data[2];
    unsigned threads = 1;
    if (FuzzDraw(data, size, 0) < THREADS_SHARE)
        threads = kThreads[data[3] % (sizeof kThreads / sizeof *kThreads)];
    bool whole_tree = FuzzDraw(data, size, 1) < WHOLE_SHARE;
    size_t i = 4;
    std::string spec, expr;
    while (i < size && data[i] != 0) spec.push_back((char)data[i++]);
    i++;
    while (i < size && data[i] != 0) expr.push_back((char)data[i++]);
    i++;
    if (i > size) i = size;   // what is left is the extra file
    if (spec.size() >= TEXT_BUFFER_SIZE) spec.resize(TEXT_BUFFER_SIZE - 1);
    if (expr.size() >= TEXT_BUFFER_SIZE) expr.resize(TEXT_BUFFER_SIZE - 1);

    MemTree& tree = *TreeFor(whole_tree, data + i, size - i);
    long accept = -1, stop = 0;
    switch (kind) {
    case 1: tree.faults.fail_take = at; break;
    case 2: tree.faults.fail_read = at; break;
    case 3: tree.faults.fail_seek = at; break;
    case 4: tree.faults.fail_find_first = at; break;
    case 5: tree.faults.fail_find_next = at; break;
    case 6: accept = at; break;
    case 7: stop = at; break;
    default: break;
    }
    if (data[1] & 0x40) tree.faults.short_read = 1 + (data[1] >> 3 & 7) * 997;

    RecordingSink recording;
    recording.accept_results = accept;
    recording.stop_at_yield = stop;
    char* spec_block = Exact(spec);
    char* expr_block = Exact(expr);
    char* error = (char*)malloc(ERROR_TEXT_SIZE);
    error[0] = 0;
    uint32_t count = 0xDEADBEEF;
    MemInstall(&tree);
    int rc;
    if (threads == 1) {
        SearchSink sink = SinkFor(&recording);
        rc = RunSearch(&sink, spec_block, expr_block, (SearchOptions)options, &count, error);
    } else {
        Stopping = 0;
        ThreadedSink sink = {ThreadFormat, ThreadWrite,   ThreadLabel,
                             ThreadYield,  ThreadStopped, &recording};
        rc = RunParallelSearch(spec_block, expr_block, (SearchOptions)options, threads, &sink,
                               &count, error);
    }
    MemUninstall();

    std::string why;
    if (!MemBalanced(&tree, &why)) Fail(why, spec, expr);
    if (!(rc == 0 || rc == RC_NO_MATCH || rc == RC_TERMINATED || rc == ERR_TOO_MANY_SPECS ||
          (rc >= ERR_OUT_OF_MEMORY && rc <= ERR_LIST_FULL)))
        Fail("result " + std::to_string(rc), spec, expr);
    if (memchr(error, 0, ERROR_TEXT_SIZE) == nullptr) Fail("error text not terminated", spec, expr);
    bool planned_failure = kind >= 1 && kind <= 5 && at != 0;
    if (rc == ERR_OUT_OF_MEMORY || rc == ERR_SEEK || rc == ERR_READ) {
        if (!planned_failure) Fail("error " + std::to_string(rc) + " with no fault", spec, expr);
    }
    if (rc == ERR_LIST_FULL && kind != 6) Fail("list full with no limit", spec, expr);
    if (rc == ERR_LIST_FULL && recording.refused != 1) Fail("lines offered after a refusal", spec, expr);
    if (rc == RC_TERMINATED && !(kind == 7 && stop != 0)) Fail("stopped with no stop", spec, expr);

    long terminated = 0;
    for (const std::string& line : recording.results) {
        if (line.size() >= RESULT_LINE_SIZE) Fail("result line of " + std::to_string(line.size()), spec, expr);
        if (line == "** Terminated **") terminated++;
    }
    for (const std::string& label : recording.labels)
        if (label.size() > 40) Fail("label of " + std::to_string(label.size()), spec, expr);
    if (rc == RC_TERMINATED) {
        if (terminated != 1 || recording.results.empty() || recording.results.back() != "** Terminated **")
            Fail("not one terminated line last", spec, expr);
        if (threads == 1 && recording.yields != stop) Fail("yields after the stop", spec, expr);
    } else if (terminated != 0) {
        Fail("terminated line without a stop", spec, expr);
    }
    if (count != 0xDEADBEEF && count > recording.results.size() + 1)
        Fail("count " + std::to_string(count) + " above the lines written", spec, expr);
    if (count == 0xDEADBEEF) Fail("count not set", spec, expr);
    free(spec_block);
    free(expr_block);
    free(error);
    ClearRun(&tree);
    return 0;
}
