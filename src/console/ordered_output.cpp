// The turn order of a threaded search (see ordered_output.h). One lock guards
// the entries' states and the counters; lines are written outside it by the
// one thread that holds the turn: the `writing` thread for finished entries,
// or the worker of a due entry that is still being scanned, which writes
// straight through. Nobody else writes while either holds it.
#include "console/ordered_output.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "common/text_format.h"
#include "platform/platform.h"
#include "platform/posix_threads.h"

// One worker's (or the walk's) held lines: length-prefixed records.
struct Arena {
    char* bytes;          // RESULT_BUDGET bytes
    unsigned used;        // written by the owner only
    unsigned unwritten;   // entries with lines here whose turn has not ended (under the lock)
};

enum { ENTRY_FREE = 0, ENTRY_OPEN, ENTRY_QUEUED, ENTRY_SCANNING, ENTRY_DONE };
enum { ENTRY_FILE = 0, ENTRY_WALK = 1 };

// An entry of the turn order: what the turn order keeps of it, then the
// work its worker has. Every fresh page the walk writes costs it a fault,
// and the walk sets the pace: what it writes of an entry lies together at
// the entry's start, however large the entry's room for paths and text.
struct OrderedEntry {
    uint64_t turn;
    int kind;
    int state;                 // under the lock
    std::atomic<int> due;      // its turn has come while it was scanned
    int live;                  // its worker writes straight through (the worker's own)
    Arena* arena;
    unsigned start, end;       // its records in the arena
    unsigned paths_used;
    OrderedWork work;
};

enum {
    TURN_SLOTS = 256,   // entries handed over and not yet written
    ENTRY_FILES = 16,   // consecutive files one entry may carry
    WAKE_FILES = 16     // files an entry gathers before a sleeping worker is woken
};
enum : uint64_t { NO_END = ~(uint64_t)0 };

enum { CACHE_LINE = 64 };

struct OrderedOutput {
    // Read by every thread for every line: a cache line of their own, away
    // from the lock and what it guards, which change all the time.
    alignas(CACHE_LINE) const ThreadedSink* sink;
    std::atomic<uint64_t> end_turn;   // the entry that ended the run, or NO_END
    void* block;            // the record's own block, a cache line larger than the record

    // Bumped (under the lock) whenever an entry is queued or the run closes,
    // so that a worker napping for work looks here and not at the lock.
    alignas(CACHE_LINE) std::atomic<uint64_t> news;

    alignas(CACHE_LINE) ThreadLock lock;
    pthread_cond_t work;    // an entry was queued, or the run is closing
    pthread_cond_t turn;    // a turn ended or came, or the run ended
    OrderedEntry* entries;  // TURN_SLOTS of them
    // The entry of each turn in flight, at its turn's place; and the entries
    // free, the one freed last on top. A new turn takes the entry freed
    // last, so that a run touches only as many entries' memory as it ever
    // had in flight, not all of them as the turns go round. Under the lock.
    OrderedEntry* turns[TURN_SLOTS];
    OrderedEntry* free_entries[TURN_SLOTS];
    unsigned free_count;
    uint64_t head;          // the first entry whose turn has not ended
    uint64_t pick;          // the next queued entry a worker takes
    uint64_t tail;          // the next entry to be handed over
    int writing;            // a thread writes entries outside the lock
#if defined(TRAWLEX_CHECKED)
    // The thread that holds the turn to write: the `writing` one, or the
    // worker of the due entry once it writes straight through.
    pthread_t turn_holder;
    int turn_held;
#endif
    int closing;            // no more entries come; workers end when none is queued
    int sleepers;           // workers waiting for work
    int end_rc;
    char end_error[ERROR_TEXT_SIZE];
    uint32_t found;         // files found among the entries written
    Arena walk_arena;
    OrderedEntry* open_walk;   // the walk's entry still taking lines, or null
};

namespace {

// A record: its length, with a bit for the first line of a file found, one
// for a result that shows no line (it still counts) and one for a message
// (told, not written), then the text.
const unsigned RECORD_HEAD = (unsigned)sizeof(unsigned);
const unsigned RECORD_COUNTS = 0x80000000u;
const unsigned RECORD_SILENT = 0x40000000u;
const unsigned RECORD_MESSAGE = 0x20000000u;
const unsigned RECORD_FLAGS = RECORD_COUNTS | RECORD_SILENT | RECORD_MESSAGE;

// A worker without work naps a few times before it sleeps until it is woken
// (NAPS_BEFORE_SLEEP): the waker is mostly the walk, which the run waits
// for, and meanwhile the entry being filled takes more files. A walk slower
// than the naps, on a slow file system, finds the workers asleep and wakes
// them as before.

// The entry of a turn from head to tail.
OrderedEntry* Slot(OrderedOutput* out, uint64_t turn) { return out->turns[turn % TURN_SLOTS]; }

// The entry whose work a worker holds.
OrderedEntry* EntryOf(OrderedWork* work) {
    return (OrderedEntry*)((char*)work - offsetof(OrderedEntry, work));
}
const OrderedEntry* EntryOf(const OrderedWork* work) {
    return (const OrderedEntry*)((const char*)work - offsetof(OrderedEntry, work));
}

int Ended(const OrderedOutput* out) {
    return out->end_turn.load(std::memory_order_acquire) != NO_END;
}

// An entry after the one that ended the run: its lines are never written.
int Dropped(const OrderedOutput* out, const OrderedEntry* entry) {
    return entry->turn > out->end_turn.load(std::memory_order_acquire);
}

int IsDue(const OrderedEntry* entry) { return entry->due.load(std::memory_order_acquire); }

int Fits(const Arena* arena, unsigned length) {
    return arena->used + RECORD_HEAD + length <= RESULT_BUDGET;
}

void Append(Arena* arena, OrderedEntry* entry, const char* text, unsigned length, unsigned flags) {
    unsigned head = length | flags;
    memcpy(arena->bytes + arena->used, &head, RECORD_HEAD);
    memcpy(arena->bytes + arena->used + RECORD_HEAD, text, length);
    arena->used += RECORD_HEAD + length;
    entry->end = arena->used;
}

// The turn to write, as the checked trees follow it: taken by the thread
// that writes finished entries (under the lock) and by the worker of a due
// entry as it goes live, given back when the writing is done or the live
// entry ends.
#if defined(TRAWLEX_CHECKED)
int HoldsTurn(const OrderedOutput* out) {
    return out->turn_held && pthread_equal(out->turn_holder, pthread_self());
}
#endif

void TakeTurn(OrderedOutput* out) {
#if defined(TRAWLEX_CHECKED)
    THREAD_CHECK(!out->turn_held);
    out->turn_holder = pthread_self();
    out->turn_held = 1;
#else
    (void)out;
#endif
}

void GiveTurn(OrderedOutput* out) {
#if defined(TRAWLEX_CHECKED)
    THREAD_CHECK(HoldsTurn(out));
    out->turn_held = 0;
#else
    (void)out;
#endif
}

// One line in its turn. The file counts before its line is offered, as on
// one thread, where the count comes first. The turn's holder only.
int WriteLine(OrderedOutput* out, const char* text, unsigned length, unsigned flags) {
    THREAD_CHECK(HoldsTurn(out));
    if (flags & RECORD_COUNTS) out->found++;
    if (flags & RECORD_SILENT) return 0;
    if (flags & RECORD_MESSAGE) {
        out->sink->tell(out->sink->context, text, length);
        return 0;
    }
    return out->sink->write(out->sink->context, text, length);
}

// Writes the entry's held lines: 0, or the code of the write that failed.
int WriteHeld(OrderedOutput* out, const OrderedEntry* entry) {
    const char* bytes = entry->arena ? entry->arena->bytes : 0;
    for (unsigned at = entry->start; at < entry->end;) {
        unsigned head;
        memcpy(&head, bytes + at, RECORD_HEAD);
        at += RECORD_HEAD;
        unsigned length = head & ~RECORD_FLAGS;
        int result = WriteLine(out, bytes + at, length, head & RECORD_FLAGS);
        if (result != 0) return result;
        at += length;
    }
    return 0;
}

int Format(const OrderedOutput* out, const ResultValues* result, char* line) {
    return out->sink->format(out->sink->context, result, line, FORMATTED_LINE_SIZE);
}

// The message `result` tells, into `text`: its length, or -1 for none.
int Message(const OrderedOutput* out, const ResultValues* result, char* text) {
    if (!out->sink->message) return -1;
    return out->sink->message(out->sink->context, result, text, FORMATTED_LINE_SIZE);
}

void Broadcast(OrderedOutput* out) {
    pthread_cond_broadcast(&out->turn);
    pthread_cond_broadcast(&out->work);
}

void EndRun(OrderedOutput* out, const OrderedEntry* entry, int rc) {
    out->end_rc = rc;
    CopyText(out->end_error, ERROR_TEXT_SIZE, entry->work.error);
    out->end_turn.store(entry->turn, std::memory_order_release);
    Broadcast(out);
}

OrderedEntry* NewEntry(OrderedOutput* out, int kind) {
    // A free one is there: fewer than TURN_SLOTS turns are in flight (WaitForSlot).
    OrderedEntry* entry = out->free_entries[--out->free_count];
    out->turns[out->tail % TURN_SLOTS] = entry;
    entry->turn = out->tail++;
    out->news.store(out->tail, std::memory_order_release);
    entry->kind = kind;
    entry->state = ENTRY_QUEUED;
    entry->due.store(0, std::memory_order_relaxed);
    entry->live = 0;
    entry->arena = 0;
    entry->start = entry->end = 0;
    entry->work.rc = kind == ENTRY_FILE ? RC_NO_MATCH : 0;
    entry->work.elements = 0;
    entry->work.count = 0;
    entry->work.options = 0;
    entry->work.files = 0;
    entry->paths_used = 0;
    // A file's text is emptied by the worker that takes it, away from the walk.
    if (kind == ENTRY_WALK) entry->work.error[0] = '\0';
    return entry;
}

// Lock held: waits for a free slot; 0 once the run has ended instead.
int WaitForSlot(OrderedOutput* out) {
    CHECK_LOCK_HELD(&out->lock);
    while (!Ended(out) && out->tail - out->head >= TURN_SLOTS) {
        pthread_cond_broadcast(&out->work);   // whatever is queued must be taken meanwhile
        LockWait(&out->turn, &out->lock);
    }
    return !Ended(out);
}

// The file whose turn ended was followed by the walk's yield, which a stop
// asked for meanwhile answers as it would on one thread.
int StopAfterFile(OrderedOutput* out) {
    if (!out->sink->stopped(out->sink->context)) return 0;
    ResultValues stop;
    memset(&stop, 0, sizeof stop);
    stop.kind = RESULT_TERMINATED;
    char line[FORMATTED_LINE_SIZE];
    int length = Format(out, &stop, line);
    if (length >= 0) out->sink->write(out->sink->context, line, (unsigned)length);
    return 1;   // the stop stands whatever the output says
}

// Lock held. Writes each entry in turn that is complete; marks the first one
// that is not as due, so that its worker writes straight through.
void WriteTurns(OrderedOutput* out) {
    CHECK_LOCK_HELD(&out->lock);
    while (!out->writing && out->head != out->tail) {
        OrderedEntry* entry = Slot(out, out->head);
        if (entry->state != ENTRY_DONE) {
            if (entry->kind == ENTRY_FILE && !Ended(out) && !IsDue(entry)) {
                entry->due.store(1, std::memory_order_release);
                pthread_cond_broadcast(&out->turn);
            }
            return;
        }
        if (!Dropped(out, entry)) {
            out->writing = 1;
            TakeTurn(out);
            LockGive(&out->lock);
            int rc = entry->work.rc;
            if (!entry->live) {
                int written = WriteHeld(out, entry);
                if (written != 0) rc = written;
            }
            LockTake(&out->lock);
            GiveTurn(out);
            out->writing = 0;
            int ends = rc != 0 && rc != RC_NO_MATCH;
            if (!ends && entry->kind == ENTRY_FILE && StopAfterFile(out)) {
                rc = RC_TERMINATED;
                ends = 1;
            }
            if (ends) EndRun(out, entry, rc);
        }
        if (entry->arena) entry->arena->unwritten--;
        entry->state = ENTRY_FREE;
        out->free_entries[out->free_count++] = entry;
        out->head++;
        pthread_cond_broadcast(&out->turn);
    }
}

// Lock held: the walk's open entry takes no more lines.
void CloseWalk(OrderedOutput* out) {
    CHECK_LOCK_HELD(&out->lock);
    if (!out->open_walk) return;
    out->open_walk->state = ENTRY_DONE;
    out->open_walk = 0;
}

// Lock held: the walk's entry that takes its lines, opened if need be; null
// once the run has ended.
OrderedEntry* OpenWalk(OrderedOutput* out) {
    CHECK_LOCK_HELD(&out->lock);
    if (out->open_walk) return out->open_walk;
    if (!WaitForSlot(out)) return 0;
    Arena* arena = &out->walk_arena;
    if (arena->unwritten == 0) arena->used = 0;
    OrderedEntry* entry = NewEntry(out, ENTRY_WALK);
    entry->state = ENTRY_OPEN;
    entry->arena = arena;
    entry->start = entry->end = arena->used;
    arena->unwritten++;
    out->open_walk = entry;
    return entry;
}

// The due entry's held lines go out, and from now on its worker writes
// straight through. Everything before it has been written, so its arena
// holds nothing else and starts again empty.
int GoLive(OrderedOutput* out, OrderedEntry* entry) {
    TakeTurn(out);
    int result = WriteHeld(out, entry);
    entry->arena->used = 0;
    entry->start = entry->end = 0;
    entry->live = 1;
    return result;
}

// The walk's arena, part of the turn order's record: its bytes are a block of their own.
int WalkArenaBegin(Arena* arena) {
    arena->used = 0;
    arena->unwritten = 0;
    arena->bytes = (char*)Platform->take(RESULT_BUDGET);
    return arena->bytes ? 0 : ERR_OUT_OF_MEMORY;
}

void WalkArenaEnd(Arena* arena) {
    if (arena->bytes) Platform->release(arena->bytes);
    arena->bytes = 0;
}

}  // namespace

int ArenaBegin(Arena** arena) {
    // A worker's record and its bytes are one block.
    *arena = (Arena*)Platform->take((unsigned)sizeof(Arena) + RESULT_BUDGET);
    if (!*arena) return ERR_OUT_OF_MEMORY;
    (*arena)->bytes = (char*)(*arena + 1);
    (*arena)->used = 0;
    (*arena)->unwritten = 0;
    return 0;
}

void ArenaEnd(Arena** arena) {
    if (*arena) Platform->release(*arena);
    *arena = 0;
}

int OrderedBegin(OrderedOutput** result, const ThreadedSink* sink) {
    *result = 0;
    // The record is placed on a cache line's start, in a block one line larger.
    char* block = (char*)Platform->take((unsigned)sizeof(OrderedOutput) + CACHE_LINE);
    if (!block) return ERR_OUT_OF_MEMORY;
    OrderedOutput* out = (OrderedOutput*)(block + CACHE_LINE - (uintptr_t)block % CACHE_LINE);
    out->block = block;
    out->sink = sink;
    out->head = out->pick = out->tail = 0;
    out->writing = 0;
#if defined(TRAWLEX_CHECKED)
    out->turn_held = 0;
#endif
    out->closing = 0;
    out->news.store(0, std::memory_order_relaxed);
    out->sleepers = 0;
    out->end_turn.store(NO_END, std::memory_order_relaxed);
    out->end_rc = 0;
    out->end_error[0] = '\0';
    out->found = 0;
    out->open_walk = 0;
    out->entries = (OrderedEntry*)Platform->take(TURN_SLOTS * (unsigned)sizeof(OrderedEntry));
    if (!out->entries || WalkArenaBegin(&out->walk_arena) != 0) {
        if (out->entries) Platform->release(out->entries);
        Platform->release(block);
        return ERR_OUT_OF_MEMORY;
    }
    // The first entry on top.
    for (unsigned i = 0; i < TURN_SLOTS; i++)
        out->free_entries[i] = &out->entries[TURN_SLOTS - 1 - i];
    out->free_count = TURN_SLOTS;
    LockBegin(&out->lock);
    pthread_cond_init(&out->work, 0);
    pthread_cond_init(&out->turn, 0);
    *result = out;
    return 0;
}

void OrderedEnd(OrderedOutput* out) {
    pthread_cond_destroy(&out->turn);
    pthread_cond_destroy(&out->work);
    LockEnd(&out->lock);
    WalkArenaEnd(&out->walk_arena);
    Platform->release(out->entries);
    Platform->release(out->block);
}

int OrderedHandFile(OrderedOutput* out, const char* path, const PatternElement* elements,
                    int count, unsigned options) {
    unsigned size = TextLength(path) + 1;
    // The walk's paths fit its buffers, and an entry holds one of any length.
    static_assert((unsigned)ENTRY_PATH_ROOM >= (unsigned)WALK_PATH_SIZE, "an entry holds one path");
    if (size > WALK_PATH_SIZE) return ERR_FILE_SEARCH_FAILED;
    int result = RC_STOP;
    LockTake(&out->lock);
    CloseWalk(out);
    OrderedEntry* entry = out->tail > out->head ? Slot(out, out->tail - 1) : 0;
    int joins = entry && entry->kind == ENTRY_FILE && entry->state == ENTRY_QUEUED &&
                entry->work.files < ENTRY_FILES && entry->paths_used + size <= ENTRY_PATH_ROOM &&
                entry->work.elements == elements && entry->work.count == count &&
                entry->work.options == options;
    if (!joins) {
        entry = 0;
        if (WaitForSlot(out)) {
            entry = NewEntry(out, ENTRY_FILE);
            entry->work.elements = elements;
            entry->work.count = count;
            entry->work.options = options;
        }
    }
    if (entry && !Ended(out)) {
        memcpy(entry->work.paths + entry->paths_used, path, size);
        entry->paths_used += size;
        entry->work.files++;
        // A sleeping worker is woken for a few files at a time, not for each;
        // with few files in flight, at once.
        if (out->sleepers > 0 &&
            (entry->work.files == WAKE_FILES || (!joins && out->tail - out->head <= 2)))
            pthread_cond_signal(&out->work);
        result = RC_NO_MATCH;
    }
    WriteTurns(out);
    LockGive(&out->lock);
    return result;
}

namespace {

// One record of the walk's own, held until its turn.
int WalkRecord(OrderedOutput* out, const char* line, int length, unsigned flags) {
    int rc = RC_STOP;
    LockTake(&out->lock);
    for (;;) {
        OrderedEntry* entry = OpenWalk(out);
        if (!entry) break;
        if (Fits(&out->walk_arena, (unsigned)length)) {
            Append(&out->walk_arena, entry, line, (unsigned)length, flags);
            rc = 0;
            break;
        }
        // Full: the walk waits until what it holds has been written.
        CloseWalk(out);
        WriteTurns(out);
        pthread_cond_broadcast(&out->work);
        while (!Ended(out) && out->walk_arena.unwritten > 0) LockWait(&out->turn, &out->lock);
    }
    LockGive(&out->lock);
    return rc;
}

}  // namespace

int OrderedWalkLine(OrderedOutput* out, const ResultValues* result) {
    if (result->kind == RESULT_CURRENT_FILE) {
        out->sink->label(out->sink->context, result);
        return 0;
    }
    char line[FORMATTED_LINE_SIZE];
    int length = Format(out, result, line);
    int rc = length < 0 ? 0 : WalkRecord(out, line, length, 0u);
    if (rc == 0) {
        length = Message(out, result, line);
        if (length >= 0) rc = WalkRecord(out, line, length, RECORD_MESSAGE);
    }
    return rc;
}

int OrderedWalkYield(OrderedOutput* out, int mode) {
    return out->sink->yield(out->sink->context, mode) && !Ended(out);
}

int OrderedFinish(OrderedOutput* out, int rc, char* error, uint32_t* found) {
    LockTake(&out->lock);
    // The walk's own end takes its turn after everything it handed over.
    OrderedEntry* last = OpenWalk(out);
    if (last) {
        last->work.rc = rc;
        CopyText(last->work.error, ERROR_TEXT_SIZE, error);
        CloseWalk(out);
    }
    WriteTurns(out);
    pthread_cond_broadcast(&out->work);   // files queued below a wake's batch
    while (out->head != out->tail) LockWait(&out->turn, &out->lock);
    out->closing = 1;
    out->news.store(NO_END, std::memory_order_release);
    Broadcast(out);
    int result = rc;
    if (Ended(out)) {
        result = out->end_rc;
        CopyText(error, ERROR_TEXT_SIZE, out->end_error);
    }
    *found = out->found;
    LockGive(&out->lock);
    return result;
}

OrderedWork* OrderedNext(OrderedOutput* out, Arena* arena, OrderedWork* doneWork) {
    OrderedEntry* done = doneWork ? EntryOf(doneWork) : 0;
    OrderedEntry* taken = 0;
    int naps = 0;
    LockTake(&out->lock);
    if (done) {
        if (done->live) GiveTurn(out);
        done->state = ENTRY_DONE;
        WriteTurns(out);
    }
    for (;;) {
        if (out->pick < out->head) out->pick = out->head;
        if (out->pick == out->tail) {
            if (out->closing) break;
            if (naps < NAPS_BEFORE_SLEEP) {
                // The naps leave the lock alone until something was queued:
                // the walk takes it for every file.
                uint64_t seen = out->news.load(std::memory_order_relaxed);
                LockGive(&out->lock);
                do {
                    Nap();
                    naps++;
                } while (naps < NAPS_BEFORE_SLEEP &&
                         out->news.load(std::memory_order_acquire) == seen);
                LockTake(&out->lock);
                continue;
            }
            out->sleepers++;
            LockWait(&out->work, &out->lock);
            out->sleepers--;
            continue;
        }
        OrderedEntry* entry = Slot(out, out->pick++);
        if (entry->kind != ENTRY_FILE) continue;
        if (Dropped(out, entry)) {
            entry->state = ENTRY_DONE;
            WriteTurns(out);
            continue;
        }
        if (arena->unwritten == 0) arena->used = 0;
        arena->unwritten++;
        entry->arena = arena;
        entry->start = entry->end = arena->used;
        entry->state = ENTRY_SCANNING;
        entry->work.error[0] = '\0';
        taken = entry;
        break;
    }
    LockGive(&out->lock);
    return taken ? &taken->work : 0;
}

namespace {

// One record of the entry being scanned: written if its turn has come, else held.
int EntryRecord(OrderedOutput* out, OrderedEntry* entry, const char* line, int length,
                unsigned flags) {
    if (!entry->live && IsDue(entry)) {
        int held = GoLive(out, entry);
        if (held != 0) return held;
    }
    if (entry->live) return WriteLine(out, line, (unsigned)length, flags);
    if (Dropped(out, entry)) return RC_STOP;

    Arena* arena = entry->arena;
    if (!Fits(arena, (unsigned)length)) {
        LockTake(&out->lock);
        while (!IsDue(entry) && !Dropped(out, entry) && !Fits(arena, (unsigned)length)) {
            if (arena->unwritten == 1 && entry->start > 0) {
                // Only this entry's lines are left: they move to the front.
                memmove(arena->bytes, arena->bytes + entry->start, entry->end - entry->start);
                entry->end -= entry->start;
                entry->start = 0;
                arena->used = entry->end;
                continue;
            }
            LockWait(&out->turn, &out->lock);
        }
        LockGive(&out->lock);
        if (Dropped(out, entry)) return RC_STOP;
        if (IsDue(entry)) {
            int held = GoLive(out, entry);
            if (held != 0) return held;
            return WriteLine(out, line, (unsigned)length, flags);
        }
    }
    Append(arena, entry, line, (unsigned)length, flags);
    return 0;
}

}  // namespace

int OrderedEntryLine(OrderedOutput* out, OrderedWork* work, const ResultValues* result,
                     int counts) {
    OrderedEntry* entry = EntryOf(work);
    char line[FORMATTED_LINE_SIZE];
    int length = Format(out, result, line);
    unsigned flags = counts ? RECORD_COUNTS : 0u;
    int rc = 0;
    if (length >= 0 || counts) {
        if (length < 0) {
            flags |= RECORD_SILENT;
            length = 0;
        }
        rc = EntryRecord(out, entry, line, length, flags);
    }
    if (rc == 0) {
        length = Message(out, result, line);
        if (length >= 0) rc = EntryRecord(out, entry, line, length, RECORD_MESSAGE);
    }
    return rc;
}

int OrderedEntryGoesOn(OrderedOutput* out, const OrderedWork* work, int fast) {
    const OrderedEntry* entry = EntryOf(work);
    if (Dropped(out, entry)) return 0;
    return !(fast && out->sink->stopped(out->sink->context));
}

