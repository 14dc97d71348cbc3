// The threaded search: RunSearch on the calling thread with a sink that hands
// each selected file to the turn order instead of scanning it there, and
// worker threads that take the files in walk order, scan each with the
// engine's one-file scan into its entry, and end when the run closes; beside
// them the platform layer's readers read the walk's directories ahead. The
// workers own their scan buffers (the scan takes one per file), their open
// file and their arena; the walk owns everything else, as on one thread.
#include "console/parallel_search.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>

#include "common/text_format.h"
#include "engine/file_scan.h"
#include "engine/search_run.h"
#include "engine/search_sink.h"
#include "platform/platform.h"
#include "platform/posix_threads.h"
#include "platform/read_ahead.h"
#include "platform/thread_opens.h"

namespace {

// Every scan opens and closes a file, and with one descriptor table for all
// threads each of those takes the same kernel lock. A worker's own copy of
// the table spares that; the output descriptors in it refer to the same open
// output, and nothing a worker opens is anyone else's. ThreadSanitizer takes
// a descriptor number for one object in the whole process and would report
// the same number in two tables as a race: under it the table stays shared.
#if defined(__SANITIZE_THREAD__)
#define TRAWLEX_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRAWLEX_UNDER_TSAN 1
#endif
#endif

struct Worker {
    OrderedOutput* out;
    OrderedWork* entry;    // the one being scanned
    uint32_t found;        // the scan's count for the file being scanned: 0 or 1
    int counted;           // that file's first line has been marked
    Arena* arena;
    int fast;              // the run's fast response: a stop ends a scan mid-file
    std::atomic<unsigned>* settled;   // counts the workers whose descriptor tables are their own
    pthread_t thread;
};

int WorkerReport(void* context, const ResultValues* result) {
    Worker* worker = (Worker*)context;
    // The scan counts a file just before its first match line.
    int counts = worker->found != 0 && !worker->counted;
    if (counts) worker->counted = 1;
    return OrderedEntryLine(worker->out, worker->entry, result, counts);
}

// After a chunk read with fast response a stop ends the scan; after a line
// only a scan the run no longer needs stops.
int WorkerYield(void* context, int mode) {
    Worker* worker = (Worker*)context;
    return OrderedEntryGoesOn(worker->out, worker->entry, mode == YIELD_FULL && worker->fast);
}

void* WorkerMain(void* argument) {
    Worker* worker = (Worker*)argument;
    pthread_setname_np(pthread_self(), "trawlex-scan");   // told apart in a profile
#if !defined(TRAWLEX_UNDER_TSAN)
    unshare(CLONE_FILES);   // refused, the worker shares the table: only slower
#endif
    worker->settled->fetch_add(1u, std::memory_order_release);
    SearchSink sink = {WorkerReport, WorkerYield, 0, 0, worker};
    OrderedWork* entry = 0;
    for (;;) {
        entry = OrderedNext(worker->out, worker->arena, entry);
        if (!entry) break;
        worker->entry = entry;
        char* path = entry->paths;
        for (int i = 0; i < entry->files; i++) {
            // The yield between two files, as the walk's after each file.
            if (i > 0 && !OrderedEntryGoesOn(worker->out, entry, 1)) {
                ResultValues stop;
                SetPathResult(&stop, RESULT_TERMINATED, "", "");
                WorkerReport(worker, &stop);   // the stop stands whatever the output says
                entry->rc = RC_TERMINATED;
                break;
            }
            worker->found = 0;
            worker->counted = 0;
            // Every scan asks after each read whether to go on, so that one
            // the run no longer needs stops within a read; only a
            // fast-response run lets a stop end a scan that is needed.
            int rc = ScanFileTo(&sink, path, entry->elements, entry->count,
                                entry->options | OPT_FAST_RESPONSE, &worker->found, entry->error);
            if (rc != 0 && rc != RC_NO_MATCH) {
                entry->rc = rc;
                break;
            }
            path += TextLength(path) + 1;
        }
    }
    EndThreadOpens();
    return 0;
}

int WalkReport(void* context, const ResultValues* result) {
    return OrderedWalkLine((OrderedOutput*)context, result);
}

int WalkYield(void* context, int mode) { return OrderedWalkYield((OrderedOutput*)context, mode); }

// The walk is over: its directory readers end while the last scans finish,
// not after them.
int FinishScans(void* context, int result, uint32_t* count, char* error_text) {
    StopReadAhead();
    return OrderedFinish((OrderedOutput*)context, result, error_text, count);
}

int HandFile(void* context, char* path, const PatternElement* elements, int count,
             unsigned options, uint32_t* files_found, char* error_text) {
    (void)files_found;   // counted as the file's turn is written
    (void)error_text;    // the file's own text comes with its turn
    return OrderedHandFile((OrderedOutput*)context, path, elements, count, options);
}

// The calling thread alone, through the threaded sink: the same lines as
// the engine writes to a sink of its own.
int DirectReport(void* context, const ResultValues* result) {
    const ThreadedSink* sink = (const ThreadedSink*)context;
    if (result->kind == RESULT_CURRENT_FILE) {
        sink->label(sink->context, result);
        return 0;
    }
    char line[FORMATTED_LINE_SIZE];
    int length = sink->format(sink->context, result, line, sizeof line);
    int rc = length < 0 ? 0 : sink->write(sink->context, line, (unsigned)length);
    if (rc == 0 && sink->message) {
        length = sink->message(sink->context, result, line, sizeof line);
        if (length >= 0) sink->tell(sink->context, line, (unsigned)length);
    }
    return rc;
}

int DirectYield(void* context, int mode) {
    const ThreadedSink* sink = (const ThreadedSink*)context;
    return sink->yield(sink->context, mode);
}

int SearchInto(const SearchSink* run, const SearchInput* input, const char* exprText,
               SearchOptions options, uint32_t* count, char* errorText) {
    if (input->values)
        return RunSearchValues(run, input->values, input->valueCount, exprText, options, count,
                               errorText);
    return RunSearch(run, input->specText, exprText, options, count, errorText);
}

int SearchAlone(const SearchInput* input, const char* exprText, SearchOptions options,
                const ThreadedSink* sink, uint32_t* count, char* errorText) {
    SearchSink alone = {DirectReport, DirectYield, 0, 0, (void*)sink};
    return SearchInto(&alone, input, exprText, options, count, errorText);
}

// Starts up to `wanted` workers; returns how many run. Each counts itself in
// `settled` once its descriptor table is its own. Ctrl-C stays with the
// calling thread, whose handler the console installed; a write to a closed
// pipe still ends the process by SIGPIPE from whichever thread writes.
unsigned StartWorkers(Worker* workers, unsigned wanted, OrderedOutput* out, int fast,
                      std::atomic<unsigned>* settled) {
    unsigned started = 0;
    for (; started < wanted; started++) {
        Worker* worker = &workers[started];
        worker->out = out;
        worker->entry = 0;
        worker->fast = fast;
        worker->settled = settled;
        if (ArenaBegin(&worker->arena) != 0) break;
        if (StartThreadWithoutInterrupt(&worker->thread, WorkerMain, worker) != 0) {
            ArenaEnd(&worker->arena);
            break;
        }
    }
    return started;
}

// Descriptors the process may still open: its limit less those open now. A
// limit this high is as good as none, and is not counted out.
enum { DESCRIPTORS_PLENTY = 4096 };
unsigned SpareDescriptors() {
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= DESCRIPTORS_PLENTY)
        return DESCRIPTORS_PLENTY;
    unsigned limit = (unsigned)files.rlim_cur, open = 0;
    for (unsigned fd = 0; fd < limit; fd++) open += fcntl((int)fd, F_GETFD) != -1;
    return limit > open ? limit - open : 0;
}

void* ProbeOwnTable(void* own) {
    *(int*)own = unshare(CLONE_FILES) == 0;
    return 0;
}

// Whether a worker will have a descriptor table of its own: asked of a
// thread that ends at once, since a system may refuse it (a sandbox's
// filter); under ThreadSanitizer the workers share the table.
int WorkersOwnTables() {
#if defined(TRAWLEX_UNDER_TSAN)
    return 0;
#else
    int own = 0;
    pthread_t probe;
    if (pthread_create(&probe, 0, ProbeOwnTable, &own) != 0) return 0;
    pthread_join(probe, 0);
    return own;
#endif
}

// The workers the descriptors allow. Each worker's table is its own copy,
// with room for its open file and the directory it opens deep files from
// wherever the walk and the readers stand; a shared table must also hold,
// at the most, the read-ahead's quarter of the limit, the walk's eighth for
// the listings it holds, its kept listing and the one it reads: what is left
// is the workers', two each. Only a low limit is looked at so closely.
unsigned WorkersAllowed(unsigned wanted) {
    unsigned spare = SpareDescriptors();
    if (spare >= DESCRIPTORS_PLENTY) return wanted;
    if (WorkersOwnTables()) return spare > 0 ? wanted : 0;
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    unsigned limit = (unsigned)files.rlim_cur;
    unsigned walk = limit / 4 + (limit / 8 > 0 ? limit / 8 : 1) + 2;
    unsigned room = spare > walk ? (spare - walk) / 2 : 0;
    return room < wanted ? room : wanted;
}

// Threads that read directories ahead of the walk, beside `threads` that
// scan. Three keep the walk from waiting for its listings on trees of small
// directories, now that they also look at links and close what the walk is
// done with; more only take turns with the scans.
unsigned ReadersFor(unsigned threads) {
    const unsigned DIRECTORY_READERS = 3;
    return threads / 2 < DIRECTORY_READERS ? threads / 2 : DIRECTORY_READERS;
}

}  // namespace

int RunParallelSearchOver(const SearchInput* input, const char* exprText, SearchOptions options,
                          unsigned threads, const ThreadedSink* sink, uint32_t* count,
                          char* errorText) {
    if (threads < 2) return SearchAlone(input, exprText, options, sink, count, errorText);
    // Listing alone scans nothing: the walk is the whole work, and its
    // directories are read ahead.
    if (exprText[0] == '\0') {
        const std::atomic<unsigned> NO_WORKERS{0};
        StartReadAhead(ReadersFor(threads), &NO_WORKERS, 0);
        int result = SearchAlone(input, exprText, options, sink, count, errorText);
        StopReadAhead();
        return result;
    }

    OrderedOutput* out;
    if (OrderedBegin(&out, sink) != 0)
        return SearchAlone(input, exprText, options, sink, count, errorText);
    // With too few descriptors for a worker beside the walk, the calling
    // thread searches alone, as with one thread.
    unsigned allowed = WorkersAllowed(threads);
    Worker* workers = allowed ? (Worker*)Platform->take(allowed * (unsigned)sizeof(Worker)) : 0;
    unsigned started = 0;
    std::atomic<unsigned> settled{0};
    if (workers)
        started = StartWorkers(workers, allowed, out,
                               (options & (OPT_FAST_RESPONSE | OPT_STOP_IN_FILES)) != 0, &settled);

    if (started == 0) {
        if (workers) Platform->release(workers);
        OrderedEnd(out);
        return SearchAlone(input, exprText, options, sink, count, errorText);
    }

    SearchSink handing = {WalkReport, WalkYield, HandFile, FinishScans, out};
    // A worker's copy of the descriptor table would keep the directories
    // read ahead before it was taken open: the readers wait for every copy.
    StartReadAhead(ReadersFor(threads), &settled, started);
    int result = SearchInto(&handing, input, exprText, options, count, errorText);
    StopReadAhead();   // stopped already, unless the run failed before its walk ended
    for (unsigned i = 0; i < started; i++) {
        pthread_join(workers[i].thread, 0);
        ArenaEnd(&workers[i].arena);
    }
    Platform->release(workers);
    OrderedEnd(out);
    return result;
}

int RunParallelSearch(const char* specText, const char* exprText, SearchOptions options,
                      unsigned threads, const ThreadedSink* sink, uint32_t* count,
                      char* errorText) {
    SearchInput input = {specText, 0, 0};
    return RunParallelSearchOver(&input, exprText, options, threads, sink, count, errorText);
}
