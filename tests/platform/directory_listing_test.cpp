// The POSIX layer's directory listings: the listing an enumeration closes is
// kept, so that the walk's second pass over the same directory need not read
// it again. These tests check that a kept listing serves only the very next
// enumeration of a directory that cannot have changed, that it then gives
// exactly what reading the directory again gives, and that everything taken
// for it is given back.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/edition.h"
#include "platform/platform.h"
#include "support/fault_platform.h"
#include "support/temp_tree.h"

namespace {

struct Listing {
    int reason = PLAT_OK;
    std::vector<std::string> entries;   // name, "/" for a directory, "(h)" hidden, "(s)" system
    std::vector<unsigned> takes;        // sizes of the blocks the first call took
};

std::string Describe(const PlatDirEntry& entry) {
    std::string text = entry.name;
    if (entry.attributes & ATTR_DIRECTORY) text += "/";
    if (entry.attributes & ATTR_HIDDEN) text += "(h)";
    if (entry.attributes & ATTR_SYSTEM) text += "(s)";
    return text;
}

// One whole enumeration of `dir` with ALL_FILES_PATTERN, as the walk makes it.
Listing Enumerate(const std::string& dir) {
    std::string pattern = dir + PATH_SEPARATOR_TEXT + ALL_FILES_PATTERN;
    if (dir.empty()) pattern = ALL_FILES_PATTERN;
    Listing out;
    PlatFind find;
    const size_t before = Counts().take_sizes.size();
    out.reason = Platform->find_first(pattern.c_str(), &find);
    out.takes.assign(Counts().take_sizes.begin() + before, Counts().take_sizes.end());
    if (out.reason != PLAT_OK) return out;
    do {
        out.entries.push_back(Describe(find.entry));
    } while (Platform->find_next(&find) == PLAT_OK);
    Platform->find_close(&find);
    return out;
}

// Read from the directory: the same blocks as a first reading took.
bool ReadAgain(const Listing& first, const Listing& later) { return later.takes == first.takes; }

// Served from the kept copy: one block, smaller than the one a reading starts with.
bool Copied(const Listing& first, const Listing& later) {
    return later.takes.size() == 1 && !first.takes.empty() && later.takes[0] < first.takes[0];
}

void Touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// The listing's order, by ASCII upper-case folding with ties broken by the
// raw bytes, for names that agree folded over their first eight bytes and
// more, that begin with one another, and that differ past the eighth byte
// only in case or only in a byte above ASCII.
TEST(DirectoryListing, NamesComeInFoldedOrderWhereverTheyFirstDiffer) {
    TempTree tree;
    const std::vector<std::string> sorted = {
        "A", "a", "ABCDEFGH", "abcdefgh", "ABCDEFGHIJ1", "abcdefghij2", "abcdefgh_",
        "abcdefgh\xE9", "abcdefgI", "Bz", "b[", "B_"};
    std::vector<std::string> made = sorted;
    std::reverse(made.begin(), made.end());
    for (const std::string& name : made) tree.File("d/" + name, "");
    EXPECT_EQ(Enumerate(tree.Path("d")).entries, sorted);
}

// Within the first eight bytes too, at each place: the bytes next to the
// letters of either case ('@', '[', '`', '{') are no letters and keep their
// value, and so do those above ASCII; names shorter than eight come before
// the longer ones they begin. With names enough for a large listing's way of
// sorting, among them runs that agree over their first eight or sixteen
// bytes folded, or more, and differ after them, or only in case.
TEST(DirectoryListing, FoldingTakesOnlyLettersAtEachOfTheFirstEightBytes) {
    TempTree tree;
    const std::string edges = "@AZ[`az{~\x7f\x80\xC1\xE1\xFA";
    std::vector<std::string> names;
    for (unsigned at = 0; at < 8; at++) {
        for (char c : edges) {
            std::string name = std::string(at, 'm') + c + "k";
            names.push_back(name);
            names.push_back(name.substr(0, at + 1));
        }
    }
    for (int i = 0; i < 40; i++) {
        std::string tail = std::to_string(i * 7 % 40);
        for (const char* head : {"SameHead", "samehead", "SAMEHEAD"}) {
            names.push_back(head + tail);
            names.push_back(head + ("_" + tail));
        }
    }
    // Heads in common past sixteen bytes, and names that end where another goes on.
    for (const char* head : {"0123456789abcdef", "0123456789ABCDEF", "0123456789abcdeF"}) {
        for (const char* tail : {"", "x", "X", "xyz", "_", "0123456789abcdefQ", "0123456789abcdef"})
            names.push_back(std::string(head) + tail);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> sorted = names;
    auto folded = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; };
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); i++) {
            if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]);
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    for (const std::string& name : names) tree.File("d/" + name, "");
    EXPECT_EQ(Enumerate(tree.Path("d")).entries, sorted);
}

// A directory changed a moment ago may change again within the same step of
// its file system's clock without its times showing it: it is read each time.
TEST(DirectoryListing, ADirectoryChangedAMomentAgoIsReadEachTime) {
    ScopedFaultPlatform faults;
    TempTree tree;
    tree.File("d/a.txt", "a");
    Listing first = Enumerate(tree.Path("d"));
    ASSERT_EQ(first.reason, PLAT_OK);
    EXPECT_EQ(first.entries, (std::vector<std::string>{"a.txt"}));
    Listing unchanged = Enumerate(tree.Path("d"));
    EXPECT_EQ(unchanged.entries, first.entries);
    EXPECT_TRUE(ReadAgain(first, unchanged));
    tree.File("d/b.txt", "b");
    tree.Dir("d/sub");
    Listing second = Enumerate(tree.Path("d"));
    EXPECT_EQ(second.entries, (std::vector<std::string>{"a.txt", "b.txt", "sub/"}));
    EXPECT_TRUE(ReadAgain(first, second));
    EXPECT_EQ(Unbalanced(), "");
}

// A directory below one whose listing is open is opened from that one's
// descriptor; every spelling of its path must still name what the path names.
TEST(DirectoryListing, ADirectoryBelowAnOpenListingIsTheOneItsPathNames) {
    ScopedFaultPlatform faults;
    TempTree tree;
    tree.File("d/sub/in-sub", "");
    tree.File("d/sub2/in-sub2", "");
    tree.File("top-level", "");
    ASSERT_EQ(tree.Root()[0], PATH_SEPARATOR);
    const std::string d = tree.Path("d");
    const struct {
        std::string below;   // the directory's path, from the open one's
        std::vector<std::string> entries;
    } cases[] = {
        {d + "/sub", {"in-sub"}},
        {d + "//sub", {"in-sub"}},
        {d + "/./sub", {"in-sub"}},
        {d + "/sub/../sub2", {"in-sub2"}},
        {d + "/..", {"d/", "top-level"}},
    };
    for (const auto& c : cases) {
        std::string pattern = d + PATH_SEPARATOR_TEXT + ALL_FILES_PATTERN;
        PlatFind outer;
        ASSERT_EQ(Platform->find_first(pattern.c_str(), &outer), PLAT_OK);
        Listing inner = Enumerate(Native(c.below));
        EXPECT_EQ(inner.reason, PLAT_OK) << c.below;
        EXPECT_EQ(inner.entries, c.entries) << c.below;
        Platform->find_close(&outer);
    }
    EXPECT_EQ(Unbalanced(), "");
}

// Directories whose times lie this far back count as settled: further than
// the layer's own margin for file systems that keep times in coarse steps.
enum { SETTLED_SECONDS = 5 };

// One tree of settled directories for the whole suite, so it waits once.
class SettledDirs : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static std::string Dir(const std::string& name) { return tree->Path(name); }

    static TempTree* tree;
    ScopedFaultPlatform faults;
};

TempTree* SettledDirs::tree = nullptr;

// Every entry type: plain files whose names tie when folded, a hidden file, a
// subdirectory, a FIFO and a link to a directory (both system entries).
const std::vector<std::string> Settled = {".hidden(h)", "A.txt",     "a.TXT", "b.txt",
                                          "fifo(s)",    "link/(s)", "sub/"};

void MakeSettledDir(TempTree* tree, const std::string& name) {
    for (const char* file : {"b.txt", "A.txt", "a.TXT", ".hidden"}) tree->File(name + "/" + file, "");
    tree->Dir(name + "/sub");
    ASSERT_TRUE(tree->Fifo(name + "/fifo"));
    ASSERT_TRUE(tree->Link(name + "/link", "sub"));
}

// Names too many to keep: more than the 64 KiB of the kept copy, each short
// enough for the 16-bit profile's entry names.
std::vector<std::string> ManyNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 1200; i++) {
        char head[8];
        snprintf(head, sizeof head, "%04d", i);
        names.push_back(std::string(head) + std::string(56, 'n'));
    }
    return names;
}

// What may happen between two enumerations of a settled directory, and
// whether the second may then come from the kept copy.
struct Between {
    const char* what;
    void (*change)(const std::string& dir);
    bool copied;
    std::vector<std::string> after;
};

void Nothing(const std::string&) {}

void AddEntry(const std::string& dir) { Touch(dir + "/c.txt"); }

void RemoveEntry(const std::string& dir) { ASSERT_EQ(unlink((dir + "/b.txt").c_str()), 0); }

void RenameEntry(const std::string& dir) {
    ASSERT_EQ(rename((dir + "/b.txt").c_str(), (dir + "/c.txt").c_str()), 0);
}

// The modification time put back as it was: only the change time tells.
void AddEntryAndPutTimesBack(const std::string& dir) {
    struct stat info;
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    Touch(dir + "/c.txt");
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// Another settled directory, of other names, moved into its place.
std::string Spare;
void ReplaceDirectory(const std::string& dir) {
    ASSERT_EQ(rename(dir.c_str(), (dir + ".gone").c_str()), 0);
    ASSERT_EQ(rename(Spare.c_str(), dir.c_str()), 0);
}

// Another directory enumerated in between drops the kept listing.
std::string Other;
void EnumerateAnother(const std::string&) {
    EXPECT_EQ(Enumerate(Other).entries, (std::vector<std::string>{"x"}));
}

const std::vector<Between>& Cases() {
    static const std::vector<Between> cases = {
        {"nothing", Nothing, true, Settled},
        {"an entry added", AddEntry, false,
         {".hidden(h)", "A.txt", "a.TXT", "b.txt", "c.txt", "fifo(s)", "link/(s)", "sub/"}},
        {"an entry removed", RemoveEntry, false,
         {".hidden(h)", "A.txt", "a.TXT", "fifo(s)", "link/(s)", "sub/"}},
        {"an entry renamed", RenameEntry, false,
         {".hidden(h)", "A.txt", "a.TXT", "c.txt", "fifo(s)", "link/(s)", "sub/"}},
        {"an entry added, times put back", AddEntryAndPutTimesBack, false,
         {".hidden(h)", "A.txt", "a.TXT", "b.txt", "c.txt", "fifo(s)", "link/(s)", "sub/"}},
        {"the directory replaced", ReplaceDirectory, false, {"y"}},
        {"another directory listed", EnumerateAnother, false, Settled},
    };
    return cases;
}

// The layer itself, whose blocks are the C heap's, keeps the listing's own
// block and hands it on: each enumeration gives what reading the directory
// gives, the one after a change and the one after that included.
TEST_F(SettledDirs, TheLayersOwnKeptBlockGivesWhatReadingGives) {
    RemoveFaultPlatform();
    ASSERT_TRUE(Platform->traits & PLAT_HEAP_BLOCKS);
    const std::string spareOfTheCopies = Spare;
    Spare = Dir("spare-p");
    for (size_t i = 0; i < Cases().size(); i++) {
        const Between& c = Cases()[i];
        std::string dir = Dir("p" + std::to_string(i));
        Listing first = Enumerate(dir);
        ASSERT_EQ(first.reason, PLAT_OK) << c.what;
        EXPECT_EQ(first.entries, Settled) << c.what;
        c.change(dir);
        for (int again = 0; again < 2; again++) {
            Listing later = Enumerate(dir);
            ASSERT_EQ(later.reason, PLAT_OK) << c.what;
            EXPECT_EQ(later.entries, c.after) << c.what << " " << again;
        }
    }
    Spare = spareOfTheCopies;
    InstallFaultPlatform();
}

// A chain of directories deeper than the layer holds descriptors for:
// deep/l1/l2/.../l39, each holding the next, the last a file.
enum { DEEP_LEVELS = 40 };
std::string DeepDir(int level) {
    std::string path = "deep";
    for (int i = 1; i <= level; i++) path += "/l" + std::to_string(i);
    return path;
}

void SettledDirs::SetUpTestSuite() {
    tree = new TempTree;
    std::vector<std::string> names = {"spare", "other", "cwd-a", "cwd-b", "no-room", "many"};
    tree->File(DeepDir(DEEP_LEVELS - 1) + "/leaf.txt", "");
    for (int level = 0; level < DEEP_LEVELS; level++) names.push_back(DeepDir(level));
    for (size_t i = 0; i < Cases().size(); i++) {
        for (const char* set : {"d", "p"}) {
            names.push_back(set + std::to_string(i));
            MakeSettledDir(tree, names.back());
        }
    }
    names.push_back("spare-p");
    tree->File("spare-p/y", "");
    MakeSettledDir(tree, "no-room");
    tree->File("spare/y", "");
    tree->File("other/x", "");
    tree->File("cwd-a/in-a", "");
    tree->File("cwd-b/in-b", "");
    for (const std::string& name : ManyNames()) tree->File("many/" + name, "");
    Spare = Dir("spare");
    Other = Dir("other");

    time_t latest = 0;
    for (const std::string& name : names) {
        struct stat info;
        ASSERT_EQ(stat(Dir(name).c_str(), &info), 0) << name;
        if (info.st_mtime > latest) latest = info.st_mtime;
        if (info.st_ctime > latest) latest = info.st_ctime;
    }
    while (time(0) < latest + SETTLED_SECONDS) sleep(1);
}

TEST_F(SettledDirs, AKeptListingIsCopiedOnlyWhileNothingInTheDirectoryChanges) {
    for (size_t i = 0; i < Cases().size(); i++) {
        const Between& c = Cases()[i];
        std::string dir = Dir("d" + std::to_string(i));
        Listing first = Enumerate(dir);
        ASSERT_EQ(first.reason, PLAT_OK) << c.what;
        EXPECT_EQ(first.entries, Settled) << c.what;
        c.change(dir);
        Listing second = Enumerate(dir);
        ASSERT_EQ(second.reason, PLAT_OK) << c.what;
        EXPECT_EQ(second.entries, c.after) << c.what;
        EXPECT_EQ(Copied(first, second), c.copied) << c.what;
        if (c.copied) {
            // A copy serves one enumeration: the next one reads the directory.
            Listing third = Enumerate(dir);
            EXPECT_EQ(third.entries, c.after) << c.what;
            EXPECT_TRUE(ReadAgain(first, third)) << c.what;
        } else {
            EXPECT_TRUE(ReadAgain(first, second)) << c.what;
        }
        EXPECT_EQ(Unbalanced(), "") << c.what;
    }
}

TEST_F(SettledDirs, TheSameRelativePrefixInAnotherCurrentDirectoryNamesThatDirectory) {
    Listing first, second;
    {
        ScopedCwd cwd(Dir("cwd-a"));
        first = Enumerate("");
    }
    {
        ScopedCwd cwd(Dir("cwd-b"));
        second = Enumerate("");
    }
    EXPECT_EQ(first.entries, (std::vector<std::string>{"in-a"}));
    EXPECT_EQ(second.entries, (std::vector<std::string>{"in-b"}));
    EXPECT_TRUE(ReadAgain(first, second));
    EXPECT_EQ(Unbalanced(), "");
}

TEST_F(SettledDirs, NoRoomForTheCopyIsOutOfMemoryAndTheDirectoryIsReadAfterwards) {
    std::string dir = Dir("no-room");
    Listing first = Enumerate(dir);
    ASSERT_EQ(first.entries, Settled);
    Faults().fail_take = Counts().takes + 1;
    Listing refused = Enumerate(dir);
    EXPECT_EQ(refused.reason, PLAT_NO_MEMORY);
    EXPECT_EQ(Unbalanced(), "");
    Listing after = Enumerate(dir);
    EXPECT_EQ(after.entries, Settled);
    EXPECT_TRUE(ReadAgain(first, after));
    EXPECT_EQ(Unbalanced(), "");
}

// Every open listing keeps its directory's descriptor, and those nested
// deeper than the layer holds are opened from the deepest held one. Once
// all are closed, at most the kept listing's descriptor stays open.
TEST_F(SettledDirs, NestedListingsGiveBackTheirDescriptors) {
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    std::vector<PlatFind> finds(DEEP_LEVELS);
    for (int level = 0; level < DEEP_LEVELS; level++) {
        std::string pattern = Dir(DeepDir(level)) + PATH_SEPARATOR_TEXT + ALL_FILES_PATTERN;
        ASSERT_EQ(Platform->find_first(pattern.c_str(), &finds[level]), PLAT_OK) << level;
        std::string next = level + 1 < DEEP_LEVELS ? "l" + std::to_string(level + 1) + "/" : "leaf.txt";
        EXPECT_EQ(Describe(finds[level].entry), next) << level;
    }
    for (int level = DEEP_LEVELS; level-- > 0;) Platform->find_close(&finds[level]);
    EXPECT_LE(OpenDescriptors(), before + 1);
    EXPECT_EQ(Enumerate(Other).entries, (std::vector<std::string>{"x"}));
    EXPECT_LE(OpenDescriptors(), before + 1);
    EXPECT_EQ(Unbalanced(), "");
}

// A listing far larger than a reading's first block is kept as well: the
// second enumeration takes one block for the copy where the reading grew
// its block several times.
TEST_F(SettledDirs, ALargeListingIsKeptForTheNextEnumerationToo) {
    std::string dir = Dir("many");
    Listing first = Enumerate(dir);
    EXPECT_EQ(first.entries, ManyNames());
    Listing second = Enumerate(dir);
    EXPECT_EQ(second.entries, ManyNames());
    EXPECT_GT(first.takes.size(), 2u);
    EXPECT_EQ(second.takes.size(), 1u);
    Listing other = Enumerate(Other);
    Listing third = Enumerate(dir);
    EXPECT_EQ(third.entries, ManyNames());
    EXPECT_TRUE(ReadAgain(first, third));
    EXPECT_EQ(Unbalanced(), "");
}

}  // namespace
