// Directory read-ahead (see read_ahead.h).
//
// The walk enters the subdirectories of a directory one after the other in
// its listing's order, each with everything below it. So of two directories
// of one tree it comes first to the one whose text is less when compared
// component by component in the listing's order (WalkOrder), and the readers
// read ahead in that order:
// - every listing read, by a reader or by the walk, adds a node holding the
//   subdirectories the walk will enter; the frontier holds the nodes, the one
//   with the least next subdirectory first;
// - a reader takes the frontier's least subdirectory, the one the walk comes
//   to soonest of those not yet being read, and reads it into a slot;
// - the walk, coming to a directory, takes its slot, waits while it is being
//   read, or reads the directory itself when no reader has come to it yet.
//   Whatever is less than that directory it has passed by: that is dropped.
// The readers add what they read to the frontier themselves rather than
// wait for the walk to tell them: the walk can tell only the subdirectories
// of a directory it has listed, and it enters the first of them at once, so
// told readers would serve little more than its later siblings. What they
// add keeps them levels ahead of it.
// The slots bound the listings held, and so the descriptors; AHEAD_BYTES_MAX
// bounds their bytes and the nodes'. A reader waits while either is spent.
//
// A listing read ahead is what the directory held a moment before the walk
// came to it, as a file's lines are what it held when a worker read it. The
// walk's own rules (which entries it takes, the kept listing between its two
// passes) apply to it unchanged; a read that fails is the walk's to do again,
// so its errors are the walk's own.
#include "platform/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/hidden_entries.h"
#include "platform/name_list.h"
#include "platform/platform.h"
#include "platform/posix_threads.h"

namespace {

enum {
    AHEAD_SLOTS = 64,
    AHEAD_BYTES_MAX = 1024 * 1024,
    // A directory's text, terminator included. The walk reads a deeper one
    // itself, one name below a directory it holds; a reader would look
    // up the whole text.
    AHEAD_TEXT_SIZE = 1024,
    FRONTIER_MAX = 4096,      // nodes; the subdirectories of one more are read by the walk
    // Descriptors of directories the walk is done with, closed by the readers
    // (a directory's close is a good part of the walk's time): gathered by
    // the walk a few at a time, and at most CLOSE_BEHIND_MAX waiting in all.
    // Only where descriptors are plenty; elsewhere the walk closes its own.
    CLOSE_BATCH = 8,
    CLOSE_BEHIND_MAX = 32,
    CLOSE_BEHIND_FILES = 4096,
    // A reader without work naps before it sleeps until woken, so that the
    // walk seldom pays for a wake; the walk, waiting for a listing being
    // read, yields this often before it sleeps.
    YIELDS_BEFORE_SLEEP = 200
};

enum { SLOT_FREE = 0, SLOT_READING, SLOT_READY };

struct AheadSlot {
    std::atomic<int> state;   // written under the lock; read without it by the waiting walk
    int passed;        // the walk went past it while it was read: its reader gives it back
    unsigned length;   // of text, separator included
    unsigned bytes;    // of the listing, counted in Ahead.bytes
    NameList* list;    // SLOT_READY: the listing, or null when the read failed
    char text[AHEAD_TEXT_SIZE];
};

// A directory read whose subdirectories are not all being read yet: their
// names in the listing's order, and in `key` the text of the next one.
struct AheadNode {
    unsigned next, count;
    unsigned prefixLength;   // the directory's text, separator included
    unsigned keyLength;      // the next subdirectory's text, separator included
    unsigned bytes;          // the node's block, counted in Ahead.bytes
    unsigned namesAt;        // from the block's start: the names, each terminated
    unsigned offsetsAt;      // from the block's start: `count` offsets from namesAt
};

char* NodeKey(AheadNode* node) { return (char*)(node + 1); }
const char* NodeName(AheadNode* node, unsigned i) {
    const unsigned* offsets = (const unsigned*)((char*)node + node->offsetsAt);
    return (char*)node + node->namesAt + offsets[i];
}

struct ReadAheadState {
    int running;         // the walking thread's own
    int ending;
    unsigned readers;
    unsigned sleepers;   // readers waiting for work
    int walkWaits;       // the walk waits for a slot being read
    unsigned bytes;
    unsigned slotLimit;   // slots in use at most, below AHEAD_SLOTS when descriptors are few
    int closesBehind;     // the walk's descriptors may be closed by the readers
    unsigned closingCount;
    int closing[CLOSE_BEHIND_MAX];   // descriptors a reader is to close
    const std::atomic<unsigned>* settled;
    unsigned expected;
    pthread_t reader[READ_AHEAD_READERS_MAX];
    // The slots being read or read, least text first; passed ones are not here.
    unsigned slotCount;
    AheadSlot* slotHeap[AHEAD_SLOTS];
    unsigned nodeCount;
    AheadNode* frontier[FRONTIER_MAX];
    // The tree being read ahead, and the directory the walk came to last.
    int rooted;
    unsigned rootLength, positionLength;
    char root[AHEAD_TEXT_SIZE];
    char position[AHEAD_TEXT_SIZE];
    AheadSlot slots[AHEAD_SLOTS];
};

ReadAheadState Ahead;
// The walk's descriptors gathered for the readers to close; the walk's own.
int WalkCloses[CLOSE_BATCH];
unsigned WalkCloseCount;
// Over Ahead but `running`. Held briefly and often by the walk and every
// reader: spinning a little before sleeping costs less than the sleep.
ThreadLock AheadLock = THREAD_LOCK_INITIALIZER;
pthread_cond_t AheadWork = PTHREAD_COND_INITIALIZER;   // a subdirectory or a slot came free, or the end
pthread_cond_t AheadRead = PTHREAD_COND_INITIALIZER;   // a slot the walk waits for was read
// Bumped (under the lock) whenever a reader may find work it did not have:
// a node joined the frontier, a slot came free, or the end. A reader napping
// for work looks here and not at the lock, which the walk takes for every
// directory.
std::atomic<unsigned> AheadNews{0};

void Bump() { AheadNews.store(AheadNews.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

// The walk's order of two directory texts: component by component, each in
// the listing's order; a directory comes before everything below it.
// The texts compared share most of their length (the tree's root and the
// levels above): whole components alike byte for byte are alike in order
// too, so the comparison starts at the component where the bytes first differ.
int WalkOrder(const char* a, unsigned aLength, const char* b, unsigned bLength) {
    unsigned shorter = aLength < bLength ? aLength : bLength;
    unsigned same = 0;
    for (uint64_t x, y; same + 8 <= shorter; same += 8) {
        memcpy(&x, a + same, 8);
        memcpy(&y, b + same, 8);
        if (x != y) break;
    }
    while (same < shorter && a[same] == b[same]) same++;
    while (same > 0 && a[same - 1] != PATH_SEPARATOR) same--;
    unsigned i = same, j = same;
    for (;;) {
        if (i >= aLength || j >= bLength) return (i >= aLength ? 0 : 1) - (j >= bLength ? 0 : 1);
        unsigned aEnd = i, bEnd = j;
        while (aEnd < aLength && a[aEnd] != PATH_SEPARATOR) aEnd++;
        while (bEnd < bLength && b[bEnd] != PATH_SEPARATOR) bEnd++;
        int order = CompareNameTexts(a + i, aEnd - i, b + j, bEnd - j);
        if (order != 0) return order;
        i = aEnd + 1;
        j = bEnd + 1;
    }
}

int SlotBefore(AheadSlot* a, AheadSlot* b) {
    return WalkOrder(a->text, a->length, b->text, b->length) < 0;
}

int NodeBefore(AheadNode* a, AheadNode* b) {
    return WalkOrder(NodeKey(a), a->keyLength, NodeKey(b), b->keyLength) < 0;
}

// Binary heaps, least first: the slots' and the frontier's.
template <typename T, int (*Before)(T, T)>
void SiftDown(T* heap, unsigned count, unsigned at) {
    for (;;) {
        unsigned least = at, left = 2 * at + 1, right = left + 1;
        if (left < count && Before(heap[left], heap[least])) least = left;
        if (right < count && Before(heap[right], heap[least])) least = right;
        if (least == at) return;
        T swap = heap[at];
        heap[at] = heap[least];
        heap[least] = swap;
        at = least;
    }
}

template <typename T, int (*Before)(T, T)>
void SiftUp(T* heap, unsigned at) {
    while (at > 0) {
        unsigned parent = (at - 1) / 2;
        if (!Before(heap[at], heap[parent])) return;
        T swap = heap[at];
        heap[at] = heap[parent];
        heap[parent] = swap;
        at = parent;
    }
}

void PushSlot(AheadSlot* slot) {
    Ahead.slotHeap[Ahead.slotCount] = slot;
    SiftUp<AheadSlot*, SlotBefore>(Ahead.slotHeap, Ahead.slotCount++);
}

void PopSlot() {
    Ahead.slotHeap[0] = Ahead.slotHeap[--Ahead.slotCount];
    SiftDown<AheadSlot*, SlotBefore>(Ahead.slotHeap, Ahead.slotCount, 0);
}

void FreeNode(AheadNode* node) {
    Ahead.bytes -= node->bytes;
    free(node);
}

// Lock held. The node joins the frontier, or is dropped when it is full.
void PushNode(AheadNode* node) {
    CHECK_LOCK_HELD(&AheadLock);
    if (Ahead.nodeCount == FRONTIER_MAX) {
        free(node);
        return;
    }
    Ahead.bytes += node->bytes;
    Ahead.frontier[Ahead.nodeCount] = node;
    SiftUp<AheadNode*, NodeBefore>(Ahead.frontier, Ahead.nodeCount++);
}

// Lock held. The frontier's least subdirectory is taken (or passed by): its
// node moves on to the next one, or leaves the frontier after its last.
void AdvanceLeast() {
    CHECK_LOCK_HELD(&AheadLock);
    AheadNode* node = Ahead.frontier[0];
    if (++node->next < node->count) {
        const char* name = NodeName(node, node->next);
        unsigned length = (unsigned)strlen(name);
        char* key = NodeKey(node);
        memcpy(key + node->prefixLength, name, length);
        key[node->prefixLength + length] = PATH_SEPARATOR;
        key[node->prefixLength + length + 1] = '\0';
        node->keyLength = node->prefixLength + length + 1;
    } else {
        Ahead.frontier[0] = Ahead.frontier[--Ahead.nodeCount];
        FreeNode(node);
    }
    SiftDown<AheadNode*, NodeBefore>(Ahead.frontier, Ahead.nodeCount, 0);
}

// A name of a listing whose text is `prefixLength` characters that the walk
// will enter and a slot can hold. Only a directory's own note of its type
// counts: what it leaves unknown, the walk looks at and reads itself.
int ReadsAhead(const char* name, unsigned length, unsigned prefixLength) {
    return (unsigned char)name[-1] == DT_DIR && !IsHiddenName(name) &&
           prefixLength + length + 2 <= AHEAD_TEXT_SIZE;
}

// The subdirectories of `list` the walk will enter, as a node; null when it
// has none (or no block can be had).
AheadNode* NewNode(NameList* list) {
    const char* chars = ListChars(list);
    const unsigned* offsets = ListOffsets(list);
    unsigned prefixLength = list->prefixLength;
    unsigned count = 0, namesBytes = 0, longest = 0;
    for (unsigned i = 0; i < list->filled; i++) {
        const char* name = chars + offsets[i];
        unsigned length = ListNameLength(name);
        if (!ReadsAhead(name, length, prefixLength)) continue;
        count++;
        namesBytes += length + 1;
        if (length > longest) longest = length;
    }
    if (count == 0) return 0;
    unsigned namesAt = (unsigned)sizeof(AheadNode) + prefixLength + longest + 2;
    unsigned offsetsAt = (namesAt + namesBytes + 3) & ~3u;
    unsigned bytes = offsetsAt + count * (unsigned)sizeof(unsigned);
    AheadNode* node = (AheadNode*)malloc(bytes);
    if (!node) return 0;
    node->next = 0;
    node->count = count;
    node->prefixLength = prefixLength;
    node->bytes = bytes;
    node->namesAt = namesAt;
    node->offsetsAt = offsetsAt;
    char* names = (char*)node + namesAt;
    unsigned* nodeOffsets = (unsigned*)((char*)node + offsetsAt);
    unsigned at = 0, filled = 0;
    for (unsigned i = 0; i < list->filled; i++) {
        const char* name = chars + offsets[i];
        unsigned length = ListNameLength(name);
        if (!ReadsAhead(name, length, prefixLength)) continue;
        nodeOffsets[filled++] = at;
        memcpy(names + at, name, length + 1);
        at += length + 1;
    }
    char* key = NodeKey(node);
    memcpy(key, chars, prefixLength);
    unsigned first = (unsigned)strlen(names);
    memcpy(key + prefixLength, names, first);
    key[prefixLength + first] = PATH_SEPARATOR;
    key[prefixLength + first + 1] = '\0';
    node->keyLength = prefixLength + first + 1;
    return node;
}

void GiveBackList(NameList* list) {
    if (!list) return;
    CloseListFd(list);
    free(list);
}

// Lock held. The slot leaves the heap's top: a read one gives its listing
// back, one still being read is its reader's to give back.
void DropLeastSlot() {
    CHECK_LOCK_HELD(&AheadLock);
    AheadSlot* slot = Ahead.slotHeap[0];
    PopSlot();
    if (slot->state.load(std::memory_order_relaxed) == SLOT_READING) {
        slot->passed = 1;
        return;
    }
    GiveBackList(slot->list);
    Ahead.bytes -= slot->bytes;
    slot->list = 0;
    slot->state.store(SLOT_FREE, std::memory_order_relaxed);
    Bump();
}

// Lock held: everything the walk has passed by when it comes to `text`.
void DropPassed(const char* text, unsigned length) {
    CHECK_LOCK_HELD(&AheadLock);
    while (Ahead.slotCount > 0 &&
           WalkOrder(Ahead.slotHeap[0]->text, Ahead.slotHeap[0]->length, text, length) < 0)
        DropLeastSlot();
    while (Ahead.nodeCount > 0 &&
           WalkOrder(NodeKey(Ahead.frontier[0]), Ahead.frontier[0]->keyLength, text, length) < 0)
        AdvanceLeast();
}

// Lock held: nothing read ahead is left but what the readers still read.
void DropAll() {
    CHECK_LOCK_HELD(&AheadLock);
    while (Ahead.slotCount > 0) DropLeastSlot();
    while (Ahead.nodeCount > 0) FreeNode(Ahead.frontier[--Ahead.nodeCount]);
    Ahead.rooted = 0;
}

AheadSlot* FreeSlot() {
    for (unsigned i = 0; i < Ahead.slotLimit; i++) {
        AheadSlot* slot = &Ahead.slots[i];
        if (slot->state.load(std::memory_order_relaxed) == SLOT_FREE) return slot;
    }
    return 0;
}

// Lock held: a sleeping reader is woken when there is work for it.
void WakeReader() {
    CHECK_LOCK_HELD(&AheadLock);
    Bump();
    if (Ahead.sleepers > 0) pthread_cond_signal(&AheadWork);
}

// Lock held: the descriptors the walk gathered go to the readers, or are
// closed here when the readers have enough to close.
void HandOverCloses() {
    CHECK_LOCK_HELD(&AheadLock);
    unsigned i = 0;
    for (; i < WalkCloseCount && Ahead.closingCount < CLOSE_BEHIND_MAX; i++)
        Ahead.closing[Ahead.closingCount++] = WalkCloses[i];
    for (; i < WalkCloseCount; i++) close(WalkCloses[i]);
    WalkCloseCount = 0;
    WakeReader();
}

// Lock held. The read slot's listing is in place, or given back when the
// walk has passed it by; what is below it joins the frontier.
void FinishRead(AheadSlot* slot, NameList* list, AheadNode* node) {
    CHECK_LOCK_HELD(&AheadLock);
    if (slot->passed) {
        GiveBackList(list);
        if (node) free(node);
        slot->state.store(SLOT_FREE, std::memory_order_relaxed);
        return;
    }
    slot->list = list;
    slot->bytes = list ? ListBytes(list) : 0;
    Ahead.bytes += slot->bytes;
    slot->state.store(SLOT_READY, std::memory_order_release);
    if (node) {
        PushNode(node);
        WakeReader();
    }
    if (Ahead.walkWaits) pthread_cond_signal(&AheadRead);
}

void* ReaderMain(void*) {
    pthread_setname_np(pthread_self(), "trawlex-dirs");   // told apart in a profile
    int naps = 0;
    LockTake(&AheadLock);
    while (!Ahead.ending && Ahead.settled->load(std::memory_order_acquire) < Ahead.expected)
        NapUnlocked(&AheadLock);
    while (!Ahead.ending) {
        if (Ahead.closingCount > 0) {
            int fds[CLOSE_BEHIND_MAX];
            unsigned count = Ahead.closingCount;
            memcpy(fds, Ahead.closing, count * sizeof fds[0]);
            Ahead.closingCount = 0;
            LockGive(&AheadLock);
            for (unsigned i = 0; i < count; i++) close(fds[i]);
            LockTake(&AheadLock);
            continue;
        }
        AheadSlot* slot = 0;
        if (Ahead.nodeCount > 0 && Ahead.bytes < AHEAD_BYTES_MAX) slot = FreeSlot();
        if (!slot) {
            if (naps < NAPS_BEFORE_SLEEP) {
                unsigned seen = AheadNews.load(std::memory_order_relaxed);
                LockGive(&AheadLock);
                do {
                    Nap();
                    naps++;
                } while (naps < NAPS_BEFORE_SLEEP &&
                         AheadNews.load(std::memory_order_acquire) == seen);
                LockTake(&AheadLock);
            } else {
                Ahead.sleepers++;
                LockWait(&AheadWork, &AheadLock);
                Ahead.sleepers--;
            }
            continue;
        }
        naps = 0;
        AheadNode* least = Ahead.frontier[0];
        memcpy(slot->text, NodeKey(least), least->keyLength + 1);
        slot->length = least->keyLength;
        slot->passed = 0;
        slot->list = 0;
        slot->bytes = 0;
        slot->state.store(SLOT_READING, std::memory_order_relaxed);
        PushSlot(slot);
        AdvanceLeast();
        LockGive(&AheadLock);

        NameList* list = 0;
        if (ReadAheadBeforeRead) ReadAheadBeforeRead(slot->text);
        if (ReadList(AT_FDCWD, slot->text, slot->text, slot->length, &HeapBlocks, &list) != PLAT_OK)
            list = 0;
        if (list) LookUpUnknownTypes(list);
        AheadNode* node = list ? NewNode(list) : 0;

        LockTake(&AheadLock);
        FinishRead(slot, list, node);
    }
    LockGive(&AheadLock);
    return 0;
}

}  // namespace

void (*ReadAheadBeforeRead)(const char* text) = 0;

void StartReadAhead(unsigned readers, const std::atomic<unsigned>* settled, unsigned expected) {
    if (Ahead.running || readers == 0) return;
    Ahead.settled = settled;
    Ahead.expected = expected;
    if (readers > READ_AHEAD_READERS_MAX) readers = READ_AHEAD_READERS_MAX;
    Ahead.ending = 0;
    Ahead.readers = 0;
    // Each listing read holds a descriptor until the walk takes it: a quarter
    // of what the process may open leaves the walk its own.
    struct rlimit files;
    Ahead.slotLimit = AHEAD_SLOTS;
    Ahead.closesBehind = 0;
    Ahead.closingCount = 0;
    WalkCloseCount = 0;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur / 4 < AHEAD_SLOTS) Ahead.slotLimit = (unsigned)(files.rlim_cur / 4);
        Ahead.closesBehind = files.rlim_cur >= CLOSE_BEHIND_FILES;
    }
    if (Ahead.slotLimit == 0) return;
    // Ctrl-C stays with the thread that installed its handler.
    while (Ahead.readers < readers &&
           StartThreadWithoutInterrupt(&Ahead.reader[Ahead.readers], ReaderMain, 0) == 0)
        Ahead.readers++;
    Ahead.running = Ahead.readers > 0;
}

void StopReadAhead() {
    if (!Ahead.running) return;
    LockTake(&AheadLock);
    Ahead.ending = 1;
    Bump();
    pthread_cond_broadcast(&AheadWork);
    LockGive(&AheadLock);
    for (unsigned i = 0; i < Ahead.readers; i++) pthread_join(Ahead.reader[i], 0);
    LockTake(&AheadLock);
    DropAll();
    for (unsigned i = 0; i < Ahead.closingCount; i++) close(Ahead.closing[i]);
    Ahead.closingCount = 0;
    for (unsigned i = 0; i < WalkCloseCount; i++) close(WalkCloses[i]);
    WalkCloseCount = 0;
    LockGive(&AheadLock);
    Ahead.readers = 0;
    Ahead.running = 0;
}

int ReadAheadRunning() { return Ahead.running; }

NameList* TakeAheadList(const char* text, unsigned prefixLength, int* note) {
    *note = 0;
    if (prefixLength >= AHEAD_TEXT_SIZE) return 0;
    NameList* list = 0;
    LockTake(&AheadLock);
    if (WalkCloseCount > 0) HandOverCloses();
    int under = Ahead.rooted && prefixLength >= Ahead.rootLength &&
                memcmp(text, Ahead.root, Ahead.rootLength) == 0;
    int order = under ? WalkOrder(text, prefixLength, Ahead.position, Ahead.positionLength) : -1;
    if (order < 0) {
        // Another tree, or one walked again: what was read ahead is not the walk's.
        DropAll();
        memcpy(Ahead.root, text, prefixLength);
        Ahead.rootLength = prefixLength;
        Ahead.rooted = 1;
    }
    if (order != 0) {
        memcpy(Ahead.position, text, prefixLength);
        Ahead.positionLength = prefixLength;
        DropPassed(text, prefixLength);
        AheadSlot* slot = Ahead.slotCount > 0 ? Ahead.slotHeap[0] : 0;
        if (slot && WalkOrder(slot->text, slot->length, text, prefixLength) == 0) {
            if (slot->state.load(std::memory_order_relaxed) == SLOT_READING) {
                // Only the walk frees a slot, so this one stays while unlocked.
                LockGive(&AheadLock);
                for (int yields = 0; yields < YIELDS_BEFORE_SLEEP &&
                                     slot->state.load(std::memory_order_acquire) == SLOT_READING;
                     yields++)
                    sched_yield();
                LockTake(&AheadLock);
            }
            while (slot->state.load(std::memory_order_relaxed) == SLOT_READING) {
                Ahead.walkWaits = 1;
                LockWait(&AheadRead, &AheadLock);
                Ahead.walkWaits = 0;
            }
            // Slots pushed meanwhile come after it: it is still the least.
            PopSlot();
            list = slot->list;
            Ahead.bytes -= slot->bytes;
            slot->list = 0;
            slot->state.store(SLOT_FREE, std::memory_order_relaxed);
            WakeReader();
        } else if (Ahead.nodeCount > 0 && WalkOrder(NodeKey(Ahead.frontier[0]),
                                                    Ahead.frontier[0]->keyLength, text,
                                                    prefixLength) == 0) {
            AdvanceLeast();   // no reader has come to it: the walk reads it
        }
        *note = list == 0;
    }
    LockGive(&AheadLock);
    return list;
}

void NoteWalkList(NameList* list) {
    AheadNode* node = NewNode(list);
    if (!node) return;
    LockTake(&AheadLock);
    PushNode(node);
    WakeReader();
    LockGive(&AheadLock);
}

int CloseBehind(int fd) {
    if (!Ahead.running || !Ahead.closesBehind) return 0;
    WalkCloses[WalkCloseCount++] = fd;
    if (WalkCloseCount == CLOSE_BATCH) {
        LockTake(&AheadLock);
        HandOverCloses();
        LockGive(&AheadLock);
    }
    return 1;
}
