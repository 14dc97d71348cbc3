// The POSIX layer's directory read-ahead: the engine's own walk, with readers
// beside it, gets exactly the listings it gets without them, whichever way it
// goes through the tree (into every subdirectory, past some, into another
// tree, back over the same one, ahead of readers held back); the readers
// serve most of them when they have time to; and once they stop, every block
// and descriptor is given back.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/edition.h"
#include "common/trawlex.h"
#include "engine/search_run.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"
#include "support/recording_sink.h"
#include "support/fault_platform.h"
#include "support/temp_tree.h"

namespace {

// One enumeration as the walk saw it: its entries, and for a directory's
// first pass the blocks it took (when the counting layer is in place) and
// the size of the block that holds its listing.
struct Visit {
    std::string pattern;
    bool first = false;   // the first of the directory's passes in a row
    int reason = PLAT_OK;
    std::vector<std::pair<std::string, unsigned>> entries;
    std::vector<unsigned> takes;
    size_t block = 0;
    bool operator==(const Visit& o) const {
        return pattern == o.pattern && first == o.first && reason == o.reason && entries == o.entries;
    }
};

// A layer of the test's own around the one in use, which records every
// enumeration the walk makes, pauses before each directory it comes to (for
// the scans), and may make the walk pass some subdirectories by: it marks
// them as system entries, as it marks a link, while the readers, which read
// what the system says, read them ahead all the same. Its blocks are the
// inner layer's, so it says of them what that layer says.
struct Recorder {
    const PlatformLayer* inner = nullptr;
    useconds_t pause = 0;
    bool passSome = false;
    std::vector<Visit> visits;
    std::map<PlatFind*, size_t> open;   // an open enumeration's visit
    std::string last;                   // the pattern of the last enumeration started
    // Called before each directory's first enumeration, and at the first
    // block the layer takes while the walk reads a directory's listing itself.
    void (*beforeDirectory)(const std::string& pattern) = nullptr;
    void (*whileReading)(const std::string& pattern) = nullptr;
    bool reading = false;
};
Recorder Rec;

// Subdirectories whose name holds a "c" either way are passed by, with all below them.
void Mark(PlatFind* find, Visit* visit) {
    PlatDirEntry* entry = &find->entry;
    if (Rec.passSome && (entry->attributes & ATTR_DIRECTORY) &&
        std::string(entry->name).find_first_of("cC") != std::string::npos)
        entry->attributes |= ATTR_SYSTEM;
    visit->entries.emplace_back(entry->name, entry->attributes);
}

void* RecTake(unsigned size) {
    if (Rec.reading && Rec.whileReading) Rec.whileReading(Rec.last);
    Rec.reading = false;
    return Rec.inner->take(size);
}
void RecRelease(void* block) { Rec.inner->release(block); }
int RecFindFirst(const char* pattern, PlatFind* find) {
    Visit visit;
    visit.pattern = pattern;
    visit.first = visit.pattern != Rec.last;
    Rec.last = visit.pattern;
    if (visit.first) usleep(Rec.pause);
    if (visit.first && Rec.beforeDirectory) Rec.beforeDirectory(visit.pattern);
    const size_t before = Counts().take_sizes.size();
    Rec.reading = visit.first;
    visit.reason = Rec.inner->find_first(pattern, find);
    Rec.reading = false;
    if (visit.first) {
        visit.takes.assign(Counts().take_sizes.begin() + before, Counts().take_sizes.end());
        if (visit.reason == PLAT_OK && find->handle) visit.block = malloc_usable_size(find->handle);
    }
    if (visit.reason == PLAT_OK) Mark(find, &visit);
    Rec.visits.push_back(visit);
    if (visit.reason == PLAT_OK) Rec.open[find] = Rec.visits.size() - 1;
    return visit.reason;
}
int RecFindNext(PlatFind* find) {
    int reason = Rec.inner->find_next(find);
    if (reason == PLAT_OK) Mark(find, &Rec.visits[Rec.open.at(find)]);
    return reason;
}
void RecFindClose(PlatFind* find) {
    Rec.open.erase(find);
    Rec.inner->find_close(find);
}
int RecGetAttributes(const char* path, unsigned* attributes) {
    return Rec.inner->get_attributes(path, attributes);
}
int RecOpenRead(const char* path, PlatFile* file) { return Rec.inner->open_read(path, file); }
int RecRead(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    return Rec.inner->read(file, buffer, size, got);
}
int RecSeek(PlatFile file, uint32_t offset) { return Rec.inner->seek(file, offset); }
void RecClose(PlatFile file) { Rec.inner->close(file); }
int RecLastError() { return Rec.inner->last_error(); }

PlatformLayer RecordingLayer = {RecTake,          RecRelease,  RecFindFirst, RecFindNext,
                                RecFindClose,     RecGetAttributes, RecOpenRead, RecRead,
                                RecSeek,          RecClose,    RecLastError,  0,
                                0,                0,           0,            0};

struct ScopedRecorder {
    ScopedRecorder() {
        Rec.inner = Platform;
        RecordingLayer.traits = Platform->traits;
        Platform = &RecordingLayer;
    }
    ~ScopedRecorder() { Platform = Rec.inner; }
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
};

// Names whose order folded differs from their order raw ("B" < "_u" < "a"
// raw, "a" < "B" < "_u" folded), three levels of them, a hidden directory,
// a link to a directory that the walk does not enter, to a file and to
// nothing, an empty directory,
// and a file or two everywhere else: more directories than the read-ahead
// holds listings at once.
class ReadAhead : public ::testing::Test {
protected:
    static TempTree* tree;
    static void SetUpTestSuite() {
        tree = new TempTree;
        const char* names[] = {"a", "B", "_u", "c1", "C0"};
        for (const char* x : names) {
            for (const char* y : names) {
                for (const char* z : names) {
                    std::string dir = std::string("one/") + x + "/" + y + "/" + z;
                    tree->File(dir + "/f.txt", "f");
                }
                tree->File(std::string("one/") + x + "/" + y + "/g.txt", "g");
            }
        }
        tree->File("one/.hidden/deep/h.txt", "h");
        tree->Dir("one/B/_u/empty");   // its reading fails as "not found": the walk reads it again
        tree->Link("one/a/link", tree->Path("one/B"));
        // Links whose type their directory leaves unknown, looked at by a
        // reader when it reads ahead: one to a file, one to nothing.
        tree->Link("one/B/a/file-link", tree->Path("one/B/a/g.txt"));
        tree->Link("one/B/a/dangling", tree->Path("one/B/a/nothing"));
        tree->File("two/x/y/z.txt", "z");
        tree->File("two/X/w.txt", "w");
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static std::string Top(const std::string& name) { return tree->Path(name) + PATH_SEPARATOR_TEXT; }
};
TempTree* ReadAhead::tree = nullptr;

const std::atomic<unsigned> Settled{0};   // no other thread copies the descriptor table

struct Route {
    const char* what;
    std::vector<std::string> tops;   // walked one after the other, each with all below it
    bool passSome;
};

// Microseconds the walk waits before each directory, in turn, while the
// readers serve fewer than half of them.
const useconds_t kPauses[] = {300, 3000, 30000};

// The engine's walk of the route's trees, listing every file; what it saw
// of each enumeration.
std::vector<Visit> Follow(const Route& route, useconds_t pause) {
    Rec.visits.clear();
    Rec.open.clear();
    Rec.last.clear();
    Rec.pause = pause;
    Rec.passSome = route.passSome;
    std::vector<std::string> texts;
    for (const std::string& top : route.tops) texts.push_back(top + ALL_FILES_PATTERN);
    std::vector<SpecValue> values;
    for (const std::string& text : texts) values.push_back({text.c_str(), 0, 0});
    RecordingSink recording;
    SearchSink sink = SinkFor(&recording);
    uint32_t count = 0;
    char errorText[ERROR_TEXT_SIZE] = "";
    int rc = RunSearchValues(&sink, values.data(), (int)values.size(), "", (SearchOptions)OPT_SUBDIRS,
                             &count, errorText);
    EXPECT_EQ(rc, 0) << errorText;
    EXPECT_GT(count, 0u);
    EXPECT_TRUE(Rec.open.empty());
    return Rec.visits;
}

// Whether the visit is a directory's first pass below the route's tops,
// where a listing may come read ahead.
bool BelowTop(const Route& route, const Visit& visit) {
    if (!visit.first) return false;
    for (const std::string& top : route.tops) {
        if (visit.pattern == top + ALL_FILES_PATTERN) return false;
    }
    return true;
}

TEST_F(ReadAhead, TheWalkGetsTheListingsItGetsWithoutItAndTheReadersServeMost) {
    const std::vector<Route> routes = {
        {"every subdirectory", {Top("one")}, false},
        {"some passed by", {Top("one")}, true},
        {"another tree, then the first again", {Top("one") + "B/", Top("two"), Top("one")}, true},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        const int descriptors = OpenDescriptors();
        ScopedFaultPlatform counting;
        ScopedRecorder recording;
        const std::vector<Visit> alone = Follow(route, 0);
        StartReadAhead(2, &Settled, 0);
        ASSERT_TRUE(ReadAheadRunning());
        // At full speed the walk overtakes the readers and reads some itself.
        const std::vector<Visit> racing = Follow(route, 0);
        EXPECT_TRUE(racing == alone);
        // With time for the readers between its directories, they serve most
        // of them; on a loaded machine that time may not be enough, so the
        // walk goes again with ten times as much before the count is judged.
        size_t served = 0, below = 0;
        for (useconds_t pause : kPauses) {
            const std::vector<Visit> ahead = Follow(route, pause);
            ASSERT_EQ(ahead.size(), alone.size());
            served = below = 0;
            for (size_t i = 0; i < alone.size(); i++) {
                EXPECT_TRUE(ahead[i] == alone[i]) << ahead[i].pattern;
                if (!BelowTop(route, alone[i])) continue;
                below++;
                // A listing read ahead comes as one block of its own size,
                // smaller than the one a reading starts with.
                if (ahead[i].takes.size() == 1 && !alone[i].takes.empty() &&
                    ahead[i].takes[0] < alone[i].takes[0])
                    served++;
            }
            if (served * 2 >= below) break;
        }
        StopReadAhead();
        EXPECT_GE(served * 2, below) << served << " of " << below << " served";
        EXPECT_EQ(Unbalanced(), "");
        EXPECT_LE(OpenDescriptors(), descriptors + 1);   // at most the kept listing's
    }
}

// Where the layer in use has the C heap's blocks, the walk takes the readers'
// own blocks as they are: every listing is held in a block as large as the
// walk's own reading of it takes, where a copy would be no larger than the
// listing. The C library may hand out a block up to one step of its own
// larger than asked (when what is left of a free one is too small to split),
// so the sizes agree to within that.
TEST_F(ReadAhead, OverTheHeapsOwnBlocksTheWalkTakesTheReadersBlocks) {
    const int descriptors = OpenDescriptors();
    ScopedRecorder recording;
    ASSERT_TRUE(Platform->traits & PLAT_HEAP_BLOCKS);
    Route route = {"every subdirectory", {Top("one")}, false};
    const std::vector<Visit> alone = Follow(route, 0);
    StartReadAhead(2, &Settled, 0);
    const std::vector<Visit> ahead = Follow(route, kPauses[0]);
    StopReadAhead();
    EXPECT_TRUE(ahead == alone);
    ASSERT_EQ(ahead.size(), alone.size());
    for (size_t i = 0; i < alone.size(); i++) {
        if (!alone[i].first || alone[i].reason != PLAT_OK) continue;
        EXPECT_GT(alone[i].block, 0u) << alone[i].pattern;
        const size_t MALLOC_STEP = 32;
        EXPECT_LT(ahead[i].block, alone[i].block + MALLOC_STEP) << ahead[i].pattern;
        EXPECT_LT(alone[i].block, ahead[i].block + MALLOC_STEP) << ahead[i].pattern;
    }
    EXPECT_LE(OpenDescriptors(), descriptors + 1);
}

// Readers held in their reads, as by a loaded machine, until the walk has
// gone past what they hold or a bound of time has passed.
struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> held;   // the directories the readers came to read
    bool released = false;
    std::string overtaken;           // the walk read it itself, the readers held behind it
};
Hold Held;
std::atomic<unsigned> Gate{0};
std::string Overtake;   // the directory the walk reads itself as the readers start
const auto kHoldBound = std::chrono::seconds(5);

void HoldReader(const char* text) {
    std::unique_lock<std::mutex> guard(Held.lock);
    Held.held.push_back(text);
    Held.changed.notify_all();
    // A bound passed lets every reader go: a walk that waits for a held
    // listing, which it should not, waits once.
    if (!Held.changed.wait_for(guard, kHoldBound, [] { return Held.released; })) Held.released = true;
}

// While the walk reads Overtake's listing itself, the readers start and
// take the next directories of the walk's order; the walk goes on once
// both are held in their reads.
void StartHeldReaders(const std::string& pattern) {
    if (pattern != Overtake + ALL_FILES_PATTERN || Gate.load() != 0) return;
    Gate.store(1);
    std::unique_lock<std::mutex> guard(Held.lock);
    Held.changed.wait_for(guard, kHoldBound, [] { return Held.held.size() >= 2; });
}

// Coming to a directory outside Overtake, the walk lets the readers go.
void ReleaseOutside(const std::string& pattern) {
    std::unique_lock<std::mutex> guard(Held.lock);
    if (Gate.load() != 0 && pattern.compare(0, Overtake.size(), Overtake) != 0) {
        Held.released = true;
        Held.changed.notify_all();
    }
    // The first directory below Overtake: the readers hold the later ones.
    if (Held.overtaken.empty() && pattern.size() > Overtake.size() + 2 &&
        pattern.compare(0, Overtake.size(), Overtake) == 0 && Held.held.size() >= 2 && !Held.released)
        Held.overtaken = pattern;
}

// The walk comes to the first subdirectory of a directory it read itself
// while both readers are held in reads of directories that come later: no
// reader has taken that subdirectory, and the least listing being read is
// another directory's. The walk reads it itself and gets, there and
// everywhere, exactly the listings it gets alone.
TEST_F(ReadAhead, AWalkThatOvertakesTheReadersReadsItselfWhatNoReaderHasTaken) {
    ScopedRecorder recording;
    Route route = {"every subdirectory", {Top("one")}, false};
    const std::vector<Visit> alone = Follow(route, 0);
    Overtake = Top("one") + "a" + PATH_SEPARATOR_TEXT;
    Gate.store(0);
    Held.held.clear();
    Held.released = false;
    Held.overtaken.clear();
    Rec.beforeDirectory = ReleaseOutside;
    Rec.whileReading = StartHeldReaders;
    ReadAheadBeforeRead = HoldReader;
    StartReadAhead(2, &Gate, 1);
    const std::vector<Visit> overtaking = Follow(route, 0);
    {
        std::unique_lock<std::mutex> guard(Held.lock);
        Held.released = true;
        Held.changed.notify_all();
    }
    StopReadAhead();
    ReadAheadBeforeRead = nullptr;
    Rec.beforeDirectory = nullptr;
    Rec.whileReading = nullptr;
    ASSERT_GE(Held.held.size(), 2u);
    // They took the walk's next directories after the one it read itself,
    // each held in its read first.
    std::vector<std::string> first(Held.held.begin(), Held.held.begin() + 2);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{Top("one") + "B" + PATH_SEPARATOR_TEXT,
                                               Top("one") + "C0" + PATH_SEPARATOR_TEXT}));
    EXPECT_EQ(Held.overtaken, Overtake + "a" + PATH_SEPARATOR_TEXT + ALL_FILES_PATTERN);
    EXPECT_TRUE(overtaking == alone);
}

}  // namespace
