// The directory walk: which entries it selects, in which order, the
// not-found rules, directory specifications and relative prefixes, hidden and
// special entries, fitting to width, paths too long for the walk, and yields.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine_harness.h"

namespace {

typedef std::vector<std::string> Lines;

class WalkTest : public InFixtureDir {
protected:
    void SetUp() override {
        tree.File("b.txt", "b\n");
        tree.File("a.txt", "a\n");
        tree.File("_u.txt", "u\n");
        tree.File("ab.txt", "ab\n");
        tree.File("a.txt1", "a1\n");
        tree.File("sub2/z.txt", "z\n");
        tree.File("sub2/dup.txt/in.log", "in\n");   // a directory named like the files
        tree.File("Sub1/y.txt", "y\n");
        tree.File("Sub1/a.txt", "a\n");
        tree.File("Sub1/deep/x.txt", "x\n");
        tree.Dir("empty");
    }
};

TEST_F(WalkTest, FilesComeInFoldedNameOrderBeforeEachSubtreeDepthFirst) {
    SearchResult r = Search("*.txt", "", OPT_SUBDIRS);
    EXPECT_EQ(r.lines, Native(Lines{"a.txt", "ab.txt", "b.txt", "_u.txt", "Sub1/a.txt", "Sub1/y.txt",
                                    "Sub1/deep/x.txt", "sub2/z.txt"}));
    EXPECT_EQ(r.count, 8u);
    // Without an expression the label names each directory as it is entered.
    EXPECT_EQ(r.labels, Native(Lines{"empty", "Sub1", "Sub1/deep", "sub2", "sub2/dup.txt"}));

    SearchResult scanned = Search("*.txt", "[xyz]", OPT_SUBDIRS);
    EXPECT_EQ(scanned.lines, Native(Lines{"Sub1/y.txt:  y", "Sub1/deep/x.txt:  x",
                                          "sub2/z.txt:  z"}));
    EXPECT_EQ(scanned.count, 3u);
    // With one, it names each file before its scan.
    EXPECT_EQ(scanned.labels, Native(Lines{"a.txt", "ab.txt", "b.txt", "_u.txt", "Sub1/a.txt", "Sub1/y.txt", "Sub1/deep/x.txt",
                                           "sub2/z.txt"}));
}

TEST_F(WalkTest, NamesAndNotFoundRules) {
    struct Case {
        const char* specs;
        const char* expr;
        unsigned options;
        Lines lines;
        int rc;
    } cases[] = {
        // Name patterns ignore case and cover the whole name.
        {"*.TXT", "", 0, {"a.txt", "ab.txt", "b.txt", "_u.txt"}, 0},
        {"b*.txt", "", 0, {"b.txt"}, 0},
        {"*.txt?", "", 0, {"a.txt1"}, 0},
        {"*.zzz", "", 0, {"*.zzz:  ** Not found **"}, RC_NO_MATCH},
        {"*.zzz", "", OPT_SUBDIRS, {"*.zzz:  ** Not found **"}, RC_NO_MATCH},
        {"nodir/*.txt", "", OPT_SUBDIRS, {"nodir/*.txt:  ** Not found **"}, RC_NO_MATCH},
        // Found anywhere in the tree: no not-found line.
        {"x.txt", "", 0, {"x.txt:  ** Not found **"}, RC_NO_MATCH},
        {"x.txt", "", OPT_SUBDIRS, {"Sub1/deep/x.txt"}, 0},
        {"a.txt", "", OPT_SUBDIRS, {"a.txt", "Sub1/a.txt"}, 0},
        // A subdirectory holding a directory of that very name: its files are walked.
        {"dup.txt", "", OPT_SUBDIRS, {"sub2/dup.txt/in.log"}, 0},
        // Passing the name test is finding, whatever the text says.
        {"*.txt", "nowhere", OPT_SUBDIRS, {}, 0},
        {"Sub1/*.txt", "nowhere", OPT_LIST_NONMATCHING,
         {"Sub1/a.txt:  ** No match **", "Sub1/y.txt:  ** No match **"}, 0},
        {"empty", "", OPT_SUBDIRS, {"empty:  ** Not found **"}, RC_NO_MATCH},
    };
    for (const Case& c : cases) {
        SearchResult r = Search(Native(c.specs), c.expr, c.options);
        EXPECT_EQ(r.lines, Native(c.lines)) << c.specs;
        EXPECT_EQ(r.rc, c.rc) << c.specs;
    }
}

TEST_F(WalkTest, DirectorySpecificationsAndRelativePrefixesAreListedAsWritten) {
    struct Case {
        const char* cwd;
        const char* spec;
        unsigned options;
        Lines lines;
    } cases[] = {
        {"", "Sub1", 0, {"Sub1/a.txt", "Sub1/y.txt"}},
        {"", "Sub1/", 0, {"Sub1/a.txt", "Sub1/y.txt"}},
        {"", "Sub1", OPT_SUBDIRS, {"Sub1/a.txt", "Sub1/y.txt", "Sub1/deep/x.txt"}},
        {"", "Sub1/", OPT_SUBDIRS, {"Sub1/a.txt", "Sub1/y.txt", "Sub1/deep/x.txt"}},
        {"", "./Sub1/*.txt", 0, {"./Sub1/a.txt", "./Sub1/y.txt"}},
        {"", "sub2", OPT_SUBDIRS, {"sub2/z.txt", "sub2/dup.txt/in.log"}},
        {"Sub1", ".", 0, {"./a.txt", "./y.txt"}},
        {"Sub1", "./", OPT_SUBDIRS, {"./a.txt", "./y.txt", "./deep/x.txt"}},
        {"Sub1", "../b*.txt", 0, {"../b.txt"}},
        {"Sub1", "..", 0, {"../a.txt", "../a.txt1", "../ab.txt", "../b.txt", "../_u.txt"}},
        {"Sub1/deep", "../../sub2/z.txt", 0, {"../../sub2/z.txt"}},
        {"Sub1/deep", "../*.txt", OPT_SUBDIRS, {"../a.txt", "../y.txt", "../deep/x.txt"}},
    };
    for (const Case& c : cases) {
        ScopedCwd inside(tree.Path(c.cwd));
        SearchResult r = Search(Native(c.spec), "", c.options);
        EXPECT_EQ(r.lines, Native(c.lines)) << c.cwd << " : " << c.spec;
        EXPECT_EQ(r.rc, 0) << c.spec;
    }
}

// Each level of a directory specification walks below its own subdirectory,
// whatever the system says of it: when the look at the subdirectory fails,
// as when it has just become a file, its files are lost but the walk neither
// returns to the parent's directory nor leaves the subtree.
TEST_F(WalkTest, ASubdirectoryWhoseLookFailsIsStillTheOnlyPlaceItsLevelWalks) {
    Knobs knobs;
    knobs.faults.fail_get_attributes = 2;   // the first is the specification's own
    SearchResult r = Search("Sub1", "", OPT_SUBDIRS, knobs);
    EXPECT_EQ(r.lines, Native(Lines{"Sub1/a.txt", "Sub1/y.txt"}));
    EXPECT_EQ(r.labels, Native(Lines{"Sub1/deep"}));
    EXPECT_EQ(r.rc, 0);

    tree.File("Sub1/deep/deeper/w.txt", "w\n");
    SearchResult below = Search("Sub1", "", OPT_SUBDIRS, knobs);
    EXPECT_EQ(below.lines, Native(Lines{"Sub1/a.txt", "Sub1/y.txt", "Sub1/deep/deeper/w.txt"}));
    EXPECT_EQ(below.labels, Native(Lines{"Sub1/deep", "Sub1/deep/deeper"}));
}

TEST_F(WalkTest, AnAbsoluteDirectoryIsListedUnderItsOwnPath) {
    SearchResult r = Search(tree.Path("Sub1"), "", 0);
    EXPECT_EQ(r.lines, (Lines{tree.Path("Sub1/a.txt"), tree.Path("Sub1/y.txt")}));
}

#if !defined(TRAWLEX_POSIX)
TEST_F(WalkTest, ABareDriveNamesTheCurrentDirectoryOfThatDrive) {
    // The fixture directory is the current one, on the drive of its path.
    const std::string drive = tree.Root().substr(0, 2);
    ASSERT_EQ(drive[1], ':') << tree.Root();
    SearchResult listed = Search(drive, "", 0);
    EXPECT_EQ(listed.lines, (Lines{drive + "a.txt", drive + "a.txt1", drive + "ab.txt",
                                   drive + "b.txt", drive + "_u.txt"}));
    EXPECT_EQ(listed.rc, 0);
    SearchResult scanned = Search(drive, "[xyz]", OPT_SUBDIRS);
    EXPECT_EQ(scanned.lines, (Lines{drive + "Sub1\\y.txt:  y", drive + "Sub1\\deep\\x.txt:  x",
                                 drive + "sub2\\z.txt:  z"}));
}
#endif

TEST_F(WalkTest, HiddenEntriesAreNeverListedScannedOrEnteredUnlessNamedAsDirectory) {
#if defined(TRAWLEX_POSIX)
    const std::string hiddenFile = ".secret.txt", hiddenDir = ".hdir";
#else
    const std::string hiddenFile = "secret.txt", hiddenDir = "hdir";
#endif
    tree.File(hiddenFile, "x\n");
    tree.File(hiddenDir + "/in.txt", "x\n");
    tree.MarkHidden(hiddenFile);
    tree.MarkHidden(hiddenDir);

    EXPECT_EQ(Search("*", "x", OPT_SUBDIRS).lines, Native(Lines{"Sub1/deep/x.txt:  x"}));
    EXPECT_EQ(Search(hiddenFile, "", 0).lines, (Lines{hiddenFile + ":  ** Not found **"}));
    EXPECT_EQ(Search(Native(hiddenDir + "/in.txt"), "", 0).lines, Native(Lines{hiddenDir + "/in.txt"}));
    EXPECT_EQ(Search(hiddenDir, "", 0).lines, Native(Lines{hiddenDir + "/in.txt"}));
}

#if defined(TRAWLEX_POSIX)
TEST_F(WalkTest, SpecialFilesAreNeverOpenedAndLinkedDirectoriesNeverEntered) {
    ASSERT_TRUE(tree.Fifo("pipe.txt"));   // opening it would hang the walk
    ASSERT_TRUE(tree.Link("ldir", "Sub1"));
    ASSERT_TRUE(tree.Link("lfile.txt", "b.txt"));
    ASSERT_TRUE(tree.Link("dead.txt", "nowhere"));
    struct Case {
        const char* spec;
        const char* expr;
        unsigned options;
        Lines lines;
    } cases[] = {
        {"*.txt", "", 0, {"a.txt", "ab.txt", "b.txt", "lfile.txt", "_u.txt"}},
        {"*", "[bxy]", OPT_SUBDIRS,
         {"ab.txt:  ab", "b.txt:  b", "lfile.txt:  b", "Sub1/y.txt:  y", "Sub1/deep/x.txt:  x"}},
        // Named directly, a FIFO is unavailable: never opened, and the failure says why.
        {"pipe.txt", "", 0, {"pipe.txt:  ** Unavailable **"}},
        {"dead.txt", "", 0, {"dead.txt:  ** Not found **"}},
        // A link named in the specification is walked like what it points to.
        {"ldir", "", 0, {"ldir/a.txt", "ldir/y.txt"}},
        {"ldir/*.txt", "", OPT_SUBDIRS, {"ldir/a.txt", "ldir/y.txt", "ldir/deep/x.txt"}},
    };
    for (const Case& c : cases) {
        SearchResult r = Search(c.spec, c.expr, c.options);
        EXPECT_EQ(r.lines, c.lines) << c.spec;
        bool special = std::string(c.spec) == "pipe.txt";
        EXPECT_EQ(r.failures.size(), special ? 1u : 0u) << c.spec;
        if (special) {
            EXPECT_EQ(r.failures[0].failure, FAIL_NOT_REGULAR);
        }
    }
}

TEST_F(WalkTest, NamesThatDifferOnlyInCaseComeInByteOrder) {
    tree.File("A.txt", "A\n");
    tree.File("B.txt", "B\n");
    EXPECT_EQ(Search("*.txt", "", 0).lines, (Lines{"A.txt", "a.txt", "ab.txt", "B.txt", "b.txt", "_u.txt"}));
}
#endif

#if !defined(TRAWLEX_POSIX) && !defined(TRAWLEX_PROFILE_16)
// NUL, CON, COM1, AUX and a name such as nul.txt open a device in every
// directory; the system even lists them as files. Such a device is never
// read (a serial port would wait for data): it is unavailable, and the
// failure says what it is, whichever the system answers first.
TEST_F(WalkTest, DeviceNamesAreNeverRead) {
    for (const char* name : {"NUL", "nul.txt", "COM1", "AUX", "CON"}) {
        SCOPED_TRACE(name);
        SearchResult r = Search(name, "x", OPT_LIST_NONMATCHING);
        EXPECT_EQ(r.rc, 0);
        // The system may give the device's own name for the one asked ("nul" for nul.txt).
        ASSERT_EQ(r.lines.size(), 1u);
        const std::string suffix = ":  ** Unavailable **";
        EXPECT_EQ(r.lines[0].substr(r.lines[0].size() - suffix.size()), suffix) << r.lines[0];
        ASSERT_EQ(r.failures.size(), 1u);
        int failure = r.failures[0].failure;
        EXPECT_TRUE(failure == FAIL_CHANGED || failure == FAIL_OPEN) << failure;
        EXPECT_EQ(r.tally.reads, 0);
    }
}
#endif

TEST_F(WalkTest, PathsAndLabelsAreFittedToTheirWidths) {
    // Paths of 78 and 79 characters: whole, and the first 32, "...." and the last 43.
    const std::string dir(40, 'd');
    const std::string name78 = std::string(78 - 41 - 4, 'm') + ".txt";
    const std::string name79 = std::string(79 - 41 - 4, 'n') + ".txt";
    tree.File(dir + "/" + name78, "hit\n");
    tree.File(dir + "/" + name79, "hit\n");
    const std::string path78 = Native(dir + "/" + name78), path79 = Native(dir + "/" + name79);
    ASSERT_EQ(path78.size(), 78u);

    SearchResult listed = Search(dir, "", 0);
    EXPECT_EQ(listed.lines, (Lines{path78, path79.substr(0, 32) + "...." + path79.substr(36)}));

    SearchResult scanned = Search(dir, "hit", OPT_LIST_NONMATCHING);
    // A match line fits the path alone; the separator and the text follow it.
    EXPECT_EQ(scanned.lines, (Lines{path78 + ":  hit", Fitted(path79) + ":  hit"}));
    EXPECT_EQ(scanned.labels, (Lines{path78.substr(0, 16) + "...." + path78.substr(78 - 20),
                                     path79.substr(0, 16) + "...." + path79.substr(79 - 20)}));

    SearchResult all = Search(dir, "hit", OPT_ALL_LINES);
    EXPECT_EQ(all.lines, (Lines{path78 + ":", "  hit", Fitted(path79) + ":", "  hit"}));

    // Lines with a suffix are fitted as a whole, the suffix included.
    SearchResult none = Search(dir, "miss", OPT_LIST_NONMATCHING);
    EXPECT_EQ(none.lines, (Lines{Fitted(path78 + ":  ** No match **"),
                                 Fitted(path79 + ":  ** No match **")}));
    EXPECT_EQ(none.lines[0].size(), 79u);
    EXPECT_EQ(none.lines[0].substr(79 - 17), ":  ** No match **");

    Knobs locked;
    locked.faults.fail_open = 1;
    EXPECT_EQ(Search(dir, "hit", 0, locked).lines,
              (Lines{Fitted(path78 + ":  ** Unavailable **"), Fitted(path79) + ":  hit"}));

    const std::string spec60(60, 'w'), spec61(61, 'w');
    EXPECT_EQ(Search(spec60, "", 0).lines, (Lines{spec60 + ":  ** Not found **"}));
    EXPECT_EQ(Search(spec61, "", 0).lines,
              (Lines{spec61.substr(0, 32) + "...." + (spec61 + ":  ** Not found **").substr(36)}));
}

TEST_F(WalkTest, EntriesTooLongForTheWalkAreListedUnavailableAndNotEntered) {
    // A prefix that fits, entries whose paths just fit or do not. Names stay
    // within what a file system holds (255 bytes), so a long prefix nests.
    const unsigned room = PATH_CHARS_MAX < 200 ? PATH_CHARS_MAX / 2 : 100;
    std::string dir;
    while (dir.size() < PATH_CHARS_MAX - 1 - room) {
        if (!dir.empty()) dir += "/";
        dir += std::string(std::min<size_t>(200, PATH_CHARS_MAX - 1 - room - dir.size()), 'p');
    }
    const std::string fits = "f" + std::string(room - 1, 'a');
    const std::string unfit = "g" + std::string(room, 'b');
    const std::string subdir = "h" + std::string(room - 1, 'c');   // fits, but no child does
    tree.File(dir + "/" + fits, "hit\n");
    tree.File(dir + "/" + unfit, "hit\n");
    tree.File(dir + "/" + subdir + "/x", "hit\n");
    const std::string prefix = Native(dir + "/");

    SearchResult listed = Search(dir, "", OPT_SUBDIRS);
    EXPECT_EQ(listed.lines, (Lines{Fitted(prefix + fits), Fitted(prefix + unfit + ":  ** Unavailable **"),
                                   Fitted(prefix + subdir + ":  ** Unavailable **")}));
    EXPECT_EQ(listed.count, 1u);
    EXPECT_EQ(listed.rc, 0);

    SearchResult scanned = Search(dir, "hit", OPT_SUBDIRS);
    EXPECT_EQ(scanned.lines, (Lines{Fitted(prefix + fits) + ":  hit",
                                    Fitted(prefix + unfit + ":  ** Unavailable **"),
                                    Fitted(prefix + subdir + ":  ** Unavailable **")}));
    EXPECT_EQ(scanned.count, 1u);
}

TEST_F(WalkTest, YieldsComeAfterFilesOnlyWithAnExpressionOrFastResponseAndOncePerLevel) {
    // The tree has 6 levels; "*.txt" selects 8 files, 3 of which hold an x, y or z.
    struct Case {
        const char* expr;
        unsigned options;
        long yields;
        long line_yields;   // of them, one after each line a scan added
    } cases[] = {
        {"", OPT_SUBDIRS, 6, 0},
        {"", OPT_SUBDIRS | OPT_FAST_RESPONSE, 6 + 8, 0},
        {"q", OPT_SUBDIRS, 6 + 8, 0},
        {"q", OPT_SUBDIRS | OPT_FAST_RESPONSE, 6 + 8 + 8, 0},   // and one per chunk read
        {"[xyz]", OPT_SUBDIRS, 6 + 8 + 3, 3},
    };
    for (const Case& c : cases) {
        SearchResult r = Search("*.txt", c.expr, c.options);
        EXPECT_EQ(r.yields, c.yields) << c.expr << c.options;
        EXPECT_EQ(r.line_yields, c.line_yields) << c.expr << c.options;
    }
}

// A listing that fails is one line, the directory and ":  ** Unavailable **",
// with the failure, its pattern and the system's reason for the shell, and
// the walk goes on; a directory gone between its parent's listing and its
// own is such a failure too. Only running out of memory ends the run.
TEST_F(WalkTest, AFailedListingIsALineAndTheWalkGoesOn) {
    const int kDenied = 13;   // what the system said, passed on as it is
    struct Case {
        long call;   // the find-first that fails: 1 Sub1's files, 2 its subdirectories, 3 deep's files
        int reason;
        unsigned options;
        int rc;
        Lines lines;
        const char* failed;   // the directory reported, or null
    } cases[] = {
        {1, PLAT_ACCESS_DENIED, OPT_SUBDIRS, RC_NO_MATCH, {"Sub1:  ** Unavailable **"}, "Sub1"},
        {2, PLAT_FAILED, OPT_SUBDIRS, 0, {"Sub1/a.txt", "Sub1/y.txt", "Sub1:  ** Unavailable **"}, "Sub1"},
        {3, PLAT_ACCESS_DENIED, OPT_SUBDIRS, 0,
         {"Sub1/a.txt", "Sub1/y.txt", "Sub1/deep:  ** Unavailable **"}, "Sub1/deep"},
        {3, PLAT_PATH_NOT_FOUND, OPT_SUBDIRS, 0,
         {"Sub1/a.txt", "Sub1/y.txt", "Sub1/deep:  ** Unavailable **"}, "Sub1/deep"},
        {1, PLAT_PATH_NOT_FOUND, 0, RC_NO_MATCH, {"Sub1/*.txt:  ** Not found **"}, nullptr},
        {1, PLAT_FILE_NOT_FOUND, 0, RC_NO_MATCH, {"Sub1/*.txt:  ** Not found **"}, nullptr},
        // the directory pass still finds deep/x.txt
        {1, PLAT_NO_MORE_FILES, OPT_SUBDIRS, 0, {"Sub1/deep/x.txt"}, nullptr},
        {1, PLAT_NO_MEMORY, 0, ERR_OUT_OF_MEMORY, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.call) + "/" + std::to_string(c.reason));
        Knobs knobs;
        knobs.faults.fail_find_first = c.call;
        knobs.faults.find_first_reason = c.reason;
        knobs.faults.system_error = kDenied;
        SearchResult r = Search(Native("Sub1/*.txt"), "", c.options, knobs);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.lines, Native(c.lines));
        std::vector<RecordedFailure> failed;
        if (c.failed) failed.push_back(RecordedFailure{FAIL_LISTING, Native(c.failed), kDenied});
        EXPECT_EQ(r.failures, failed);
    }
}

}  // namespace
