// The POSIX layer's directory read-ahead: a walk with readers beside it gets
// exactly the listings it gets without them, whichever way it goes through
// the tree (into every subdirectory, past some, into another tree, back over
// the same one); the readers serve most of them when they have time to; and
// once they stop, every block and descriptor is given back.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/edition.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"
#include "support/fault_platform.h"
#include "support/temp_tree.h"

namespace {

// One directory as the walk saw it: both passes' entries, the blocks its
// first pass took (when the counting layer is in place), and the size of the
// block that holds its listing.
struct Visit {
    std::string dir;
    int reason = PLAT_OK;
    std::vector<std::string> files, dirs;
    std::vector<unsigned> takes;
    size_t block = 0;
    bool operator==(const Visit& o) const {
        return dir == o.dir && reason == o.reason && files == o.files && dirs == o.dirs;
    }
};

// Decides whether the walk enters a subdirectory it lists.
typedef std::function<bool(const std::string& path)> Enter;

// The engine's way through a tree: a pass for the files, a second pass over
// the same directory for its subdirectories, each entered before the next is
// listed, hidden and system entries left out. `pause` stands for the scans.
void Walk(const std::string& dir, const Enter& enter, useconds_t pause, std::vector<Visit>* out) {
    usleep(pause);
    std::string pattern = dir + ALL_FILES_PATTERN;
    Visit visit;
    visit.dir = dir;
    PlatFind find;
    const size_t before = Counts().take_sizes.size();
    visit.reason = Platform->find_first(pattern.c_str(), &find);
    visit.takes.assign(Counts().take_sizes.begin() + before, Counts().take_sizes.end());
    if (visit.reason == PLAT_OK) {
        if (find.handle) visit.block = malloc_usable_size(find.handle);
        do {
            if (!(find.entry.attributes & (ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM)))
                visit.files.push_back(find.entry.name);
        } while (Platform->find_next(&find) == PLAT_OK);
        Platform->find_close(&find);
    }
    const bool listed = visit.reason == PLAT_OK && Platform->find_first(pattern.c_str(), &find) == PLAT_OK;
    if (listed) {
        do {
            unsigned a = find.entry.attributes;
            if ((a & ATTR_DIRECTORY) && !(a & (ATTR_HIDDEN | ATTR_SYSTEM)))
                visit.dirs.push_back(find.entry.name);
        } while (Platform->find_next(&find) == PLAT_OK);
    }
    out->push_back(visit);
    // Entered while the second pass is still open, as the engine does.
    for (const std::string& name : visit.dirs) {
        std::string path = dir + name + PATH_SEPARATOR_TEXT;
        if (enter(path)) Walk(path, enter, pause, out);
    }
    if (listed) Platform->find_close(&find);
}

// Names whose order folded differs from their order raw ("B" < "_u" < "a"
// raw, "a" < "B" < "_u" folded), three levels of them, a hidden directory
// and a link to a directory that the walk does not enter, an empty directory,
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

bool EnterAll(const std::string&) { return true; }
// Passes by every subdirectory whose name holds a "c" either way, with all below it.
bool EnterSome(const std::string& path) {
    size_t at = path.find_last_of(PATH_SEPARATOR, path.size() - 2);
    return path.find_first_of("cC", at) == std::string::npos;
}

struct Route {
    const char* what;
    std::vector<std::pair<std::string, Enter>> walks;   // one after the other, each from its top
};

// Whether `dir` is where one of the route's walks starts.
bool IsTop(const Route& route, const std::string& dir) {
    for (const auto& walk : route.walks) {
        if (walk.first == dir) return true;
    }
    return false;
}

// Microseconds the walk waits before each directory, in turn, while the
// readers serve fewer than half of them.
const useconds_t kPauses[] = {300, 3000, 30000};

std::vector<Visit> Follow(const Route& route, useconds_t pause) {
    std::vector<Visit> visits;
    for (const auto& walk : route.walks) Walk(walk.first, walk.second, pause, &visits);
    return visits;
}

TEST_F(ReadAhead, TheWalkGetsTheListingsItGetsWithoutItAndTheReadersServeMost) {
    const std::vector<Route> routes = {
        {"every subdirectory", {{Top("one"), EnterAll}}},
        {"some passed by", {{Top("one"), EnterSome}}},
        {"another tree, then the first again",
         {{Top("one") + "B/", EnterAll}, {Top("two"), EnterAll}, {Top("one"), EnterSome}}},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        const int descriptors = OpenDescriptors();
        ScopedFaultPlatform counting;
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
                EXPECT_TRUE(ahead[i] == alone[i]) << ahead[i].dir;
                if (IsTop(route, alone[i].dir)) continue;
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

// Without a layer around it, the walk takes the readers' own blocks as they
// are: every listing is held in a block as large as the walk's own reading of
// it takes, where a copy would be no larger than the listing. The C library
// may hand out a block up to one step of its own larger than asked (when
// what is left of a free one is too small to split), so the sizes agree to
// within that.
TEST_F(ReadAhead, WithoutALayerAroundItTheWalkTakesTheReadersBlocks) {
    const int descriptors = OpenDescriptors();
    Route route = {"every subdirectory", {{Top("one"), EnterAll}}};
    const std::vector<Visit> alone = Follow(route, 0);
    StartReadAhead(2, &Settled, 0);
    const std::vector<Visit> ahead = Follow(route, kPauses[0]);
    StopReadAhead();
    EXPECT_TRUE(ahead == alone);
    ASSERT_EQ(ahead.size(), alone.size());
    for (size_t i = 0; i < alone.size(); i++) {
        if (alone[i].reason != PLAT_OK) continue;
        EXPECT_GT(alone[i].block, 0u) << alone[i].dir;
        const size_t MALLOC_STEP = 32;
        EXPECT_LT(ahead[i].block, alone[i].block + MALLOC_STEP) << ahead[i].dir;
        EXPECT_LT(alone[i].block, ahead[i].block + MALLOC_STEP) << ahead[i].dir;
    }
    EXPECT_LE(OpenDescriptors(), descriptors + 1);
}

}  // namespace
