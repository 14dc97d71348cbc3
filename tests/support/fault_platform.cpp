/*
 * Puts a table of wrappers in the place of Platform; each wrapper counts or checks its call, fails
 * it if the plan says so, and otherwise passes it to the saved real layer. What is taken enters a
 * live set and what is given back leaves it, and Unbalanced reports from those sets. Install
 * clears the plan, so faults are set after it; removal leaves counts and sets readable. The books
 * are shared by all threads, while the planted error belongs to the thread whose call failed.
 */
#include "support/fault_platform.h"

#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// Null while nothing is installed. The wrappers call through it unchecked, so no thread may still
// be inside one when the layer is removed.
const PlatformLayer* Real = nullptr;
PlatformFaults Plan;
PlatformCounts Tally;
std::set<void*> LiveBlocks;
std::set<PlatFind*> LiveFinds;
// A handle is a descriptor, and each scanning thread may have a descriptor
// table of its own: a file is known by its handle and the thread that holds it.
typedef std::pair<std::thread::id, PlatFile> FileKey;
FileKey Key(PlatFile file) { return FileKey(std::this_thread::get_id(), file); }
std::set<FileKey> LiveFiles;
std::map<FileKey, uint64_t> Positions;   // with phantom bytes: where each file stands
std::set<FileKey> FailingFiles;          // opened from Plan.fail_read_path

// Scans may run on several threads: the books are kept under one lock, which
// is never held across a call of the real layer (that may call back in).
std::mutex Books;
typedef std::lock_guard<std::mutex> Hold;

// What last_error tells on this thread after a planted failure (0: the
// real layer's own); a call that reaches the real layer clears it.
thread_local int PlantedError;
thread_local bool Planted;

// The n-th call of a kind fails when it is the planned one.
bool Fails(long* calls, long planned) {
    // Counting comes before the comparison, so calls number from 1: with 3 planned, the third call
    // fails and a retry, being the fourth, goes through. Callers hold Books, because the counter
    // and the plan are shared.
    ++*calls;
    bool fails = planned != 0 && *calls == planned;
    Planted = fails;
    PlantedError = Plan.system_error;
    return fails;
}

// Books held. Counts a give-back of `item`; false, and a misuse, when it
// was not held.
template <typename T>
bool GiveBack(std::set<T>* live, const T& item, long* gives, long* liveCount) {
    // The attempt is counted even when it proves a misuse, so gives can exceed takes.
    ++*gives;
    // On false the callers return without calling the real layer, so a block released twice
    // reaches it once.
    if (live->erase(item) == 0) {
        Tally.misuses++;
        return false;
    }
    *liveCount = (long)live->size();
    return true;
}

void* FaultTake(unsigned size) {
    {
        Hold hold(Books);
        Tally.take_sizes.push_back(size);
        if (Fails(&Tally.takes, Plan.fail_take)) return nullptr;
        if (Plan.refuse_take_size != 0 && size == Plan.refuse_take_size) return nullptr;
    }
    void* block = Real->take(size);
    Hold hold(Books);
    if (block) LiveBlocks.insert(block);
    Tally.live_blocks = (long)LiveBlocks.size();
    return block;
}

void FaultRelease(void* block) {
    {
        Hold hold(Books);
        // The block leaves the books before the real release. Once released, its address may be
        // handed to another thread at once, and erasing it afterwards would strike out the new
        // owner's entry.
        if (!GiveBack(&LiveBlocks, block, &Tally.releases, &Tally.live_blocks)) return;
    }
    Real->release(block);
}

int FaultFindFirst(const char* pattern, PlatFind* find) {
    {
        Hold hold(Books);
        if (Fails(&Tally.find_firsts, Plan.fail_find_first)) return Plan.find_first_reason;
    }
    int reason = Real->find_first(pattern, find);
    Hold hold(Books);
    // An enumeration is known by the address of the caller's PlatFind, so the same object must be
    // passed to find_next and find_close; a copy counts as a misuse.
    if (reason == PLAT_OK) LiveFinds.insert(find);
    Tally.live_finds = (long)LiveFinds.size();
    return reason;
}

int FaultFindNext(PlatFind* find) {
    {
        Hold hold(Books);
        // An unknown enumeration is only counted here and the call still goes on, unlike in
        // FaultFindClose, which stops it.
        if (LiveFinds.count(find) == 0) Tally.misuses++;
        if (Fails(&Tally.find_nexts, Plan.fail_find_next)) return Plan.find_next_reason;
    }
    return Real->find_next(find);
}

void FaultFindClose(PlatFind* find) {
    {
        Hold hold(Books);
        if (!GiveBack(&LiveFinds, find, &Tally.find_closes, &Tally.live_finds)) return;
    }
    Real->find_close(find);
}

// Not part of PlatformCounts, so the install has to zero it separately.
long AttributeCalls = 0;

int FaultGetAttributes(const char* path, unsigned* attributes) {
    {
        Hold hold(Books);
        if (Fails(&AttributeCalls, Plan.fail_get_attributes)) return PLAT_FAILED;
    }
    return Real->get_attributes(path, attributes);
}

int FaultOpenRead(const char* path, PlatFile* file) {
    {
        Hold hold(Books);
        if (Fails(&Tally.opens, Plan.fail_open)) return Plan.open_reason;
        // The path is compared as text, so another spelling of the same file does not match.
        if (!Plan.fail_open_path.empty() && Plan.fail_open_path == path) {
            // Fails has just cleared the flag but stored system_error, so setting the flag is
            // enough for last_error to tell it.
            Planted = true;
            return Plan.open_reason;
        }
    }
    // Called without Books held: the hook may use the wrapped layer itself, and locking a
    // std::mutex twice on one thread is not allowed.
    if (Plan.before_open) Plan.before_open(path);
    int reason = Real->open_read(path, file);
    Hold hold(Books);
    if (reason == PLAT_OK) {
        LiveFiles.insert(Key(*file));
        Positions[Key(*file)] = 0;
        if (!Plan.fail_read_path.empty() && Plan.fail_read_path == path) FailingFiles.insert(Key(*file));
    }
    Tally.live_files = (long)LiveFiles.size();
    return reason;
}

int FaultRead(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    uint64_t at;
    {
        Hold hold(Books);
        if (LiveFiles.count(Key(file)) == 0) Tally.misuses++;
        // Fails stands first so that every read is counted, over all files together, even one that
        // fails for its path.
        if (Fails(&Tally.reads, Plan.fail_read) || FailingFiles.count(Key(file)) != 0) {
            Planted = true;
            *got = 0;
            return PLAT_FAILED;
        }
        // Fails has already raised the count, so equality means this very call. PLAT_OK with no
        // bytes is how the end of a file is told.
        if (Plan.eof_read != 0 && Tally.reads == Plan.eof_read) {
            *got = 0;
            return PLAT_OK;
        }
        if (Plan.read_limit != 0 && size > Plan.read_limit) size = Plan.read_limit;
        at = Positions[Key(file)];
        if (Plan.fail_read_at != 0) {
            if (at >= Plan.fail_read_at) {
                Planted = true;
                *got = 0;
                return PLAT_FAILED;
            }
            // With fail_read_at 100 and reads of 64, the first gives 64 bytes, the second is cut
            // to 36 and the third, at 100, fails. The subtraction cannot wrap, as at is below the
            // limit here.
            if (size > Plan.fail_read_at - at) size = (unsigned)(Plan.fail_read_at - at);
        }
        if (at < Plan.phantom_bytes) {
            // A read never mixes phantom and real bytes: with 10 phantom bytes, a read of 64 at 4
            // gives 6 LFs, and the next one starts on the file's own text.
            if (size > Plan.phantom_bytes - at) size = (unsigned)(Plan.phantom_bytes - at);
            memset(buffer, '\n', size);
            Positions[Key(file)] = at + size;
            *got = size;
            return PLAT_OK;
        }
    }
    int reason = Real->read(file, buffer, size, got);
    Hold hold(Books);
    // Positions include the phantom bytes, the same scale fail_read_at uses; a failed read leaves
    // them alone.
    if (reason == PLAT_OK) Positions[Key(file)] = at + *got;
    return reason;
}

int FaultSeek(PlatFile file, uint32_t offset) {
    {
        Hold hold(Books);
        if (LiveFiles.count(Key(file)) == 0) Tally.misuses++;
        // Noted once, while still -1, and before the planned failure is tested, so a first seek
        // that fails counts too.
        if (Tally.reads_before_seek < 0) Tally.reads_before_seek = Tally.reads;
        if (Fails(&Tally.seeks, Plan.fail_seek)) return PLAT_FAILED;
        Positions[Key(file)] = offset;
    }
    // With 10 phantom bytes, a seek to 4 puts the real file at 0 with 6 LFs still to serve, and a
    // seek to 25 puts it at 15.
    if (offset < Plan.phantom_bytes) return Real->seek(file, 0);
    return Real->seek(file, (uint32_t)(offset - Plan.phantom_bytes));
}

void FaultClose(PlatFile file) {
    {
        Hold hold(Books);
        if (!GiveBack(&LiveFiles, Key(file), &Tally.closes, &Tally.live_files)) return;
        Positions.erase(Key(file));
        FailingFiles.erase(Key(file));
    }
    Real->close(file);
}

int FaultLastError() { return Planted ? PlantedError : Real->last_error(); }

std::set<void*> LiveViews;

void* FaultViewFile(PlatFile file, uint32_t least, uint32_t* size) {
    *size = 0;
    {
        Hold hold(Books);
        if (LiveFiles.count(Key(file)) == 0) Tally.misuses++;
        bool readFaults = Plan.fail_read != 0 || !Plan.fail_read_path.empty() || Plan.eof_read != 0 ||
                          Plan.fail_read_at != 0 || Plan.phantom_bytes != 0;
        // The real layer may have no view_file; a refusal gives null with the size already 0.
        if (Plan.refuse_views || readFaults || !Real->view_file) return nullptr;
        if (Plan.view_least != 0) least = Plan.view_least;
    }
    void* view = Real->view_file(file, least, size);
    if (!view) return nullptr;
    {
        Hold hold(Books);
        Tally.views++;
        LiveViews.insert(view);
        Tally.live_views = (long)LiveViews.size();
    }
    // The view is booked and the lock free by now, so the hook may call the layer.
    if (Plan.after_view) Plan.after_view(file);
    return view;
}

void FaultEndView(void* view, uint32_t size) {
    {
        Hold hold(Books);
        // PlatformCounts keeps no number of ended views, so GiveBack counts into a throwaway.
        long ends = 0;
        if (!GiveBack(&LiveViews, view, &ends, &Tally.live_views)) return;
    }
    Real->end_view(view, size);
}

int FaultViewLost() { return Real->view_lost ? Real->view_lost() : 0; }

void FaultViewReached(void* view, uint32_t size, uint32_t at, int hold_behind) {
    if (Real->view_reached) Real->view_reached(view, size, at, hold_behind);
}

// The entries are positional and must follow the order of PlatformLayer's members.
const PlatformLayer FaultLayer = {
    FaultTake,          FaultRelease,  FaultFindFirst, FaultFindNext, FaultFindClose,
    FaultGetAttributes, FaultOpenRead, FaultRead,      FaultSeek,     FaultClose,
    FaultLastError,     0,
    FaultViewFile,      FaultEndView,  FaultViewLost,  FaultViewReached,
};

}  // namespace

void InstallFaultPlatform() {
    // Saved only once: a second install without a removal would otherwise take FaultLayer for the
    // real layer, and each wrapper would call itself without end.
    if (!Real) Real = Platform;
    Platform = &FaultLayer;
    Plan = PlatformFaults();
    Tally = PlatformCounts();
    AttributeCalls = 0;
    LiveBlocks.clear();
    LiveFinds.clear();
    LiveFiles.clear();
    Positions.clear();
    FailingFiles.clear();
    LiveViews.clear();
}

void RemoveFaultPlatform() {
    if (!Real) return;
    // Leaked blocks would otherwise stay with the real layer; they stay
    // listed, so Unbalanced() still reports them.
    for (void* block : LiveBlocks) Real->release(block);
    Platform = Real;
    Real = nullptr;
}

PlatformFaults& Faults() { return Plan; }

const PlatformCounts& Counts() { return Tally; }

std::string Unbalanced() {
    std::string why;
    if (!LiveBlocks.empty()) why += std::to_string(LiveBlocks.size()) + " block(s) held; ";
    if (!LiveFiles.empty()) why += std::to_string(LiveFiles.size()) + " file(s) open; ";
    if (!LiveFinds.empty()) why += std::to_string(LiveFinds.size()) + " enumeration(s) open; ";
    if (!LiveViews.empty()) why += std::to_string(LiveViews.size()) + " view(s) held; ";
    if (Tally.misuses != 0) why += std::to_string(Tally.misuses) + " misuse(s); ";
    return why;
}
