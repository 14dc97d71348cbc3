// The search run: how the specification text is cut into specifications, its
// limits and errors, and that every block is given back on every way out.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine/search_run.h"
#include "engine_harness.h"

namespace {

// The expected lists depend on these files exactly, so another file in the top directory would
// change several tests. "ta" occurs in beta and delta but not in alpha or gamma, and the blank in
// "my files" makes a quoted specification necessary.
class SearchRunTest : public InFixtureDir {
protected:
    void SetUp() override {
        tree.File("a.txt", "alpha\n");
        tree.File("b.txt", "beta\n");
        tree.File("d.log", "delta\n");
        tree.File("my files/c.txt", "gamma\n");
        tree.Dir("sub.d");
    }
};

TEST_F(SearchRunTest, SpecificationTextIsCutAtBlanksQuotesAndLeadingSemicolons) {
    struct Case {
        const char* specs;
        std::vector<std::string> lines;
        int rc;
    } cases[] = {
        {"a.txt b.txt", {"a.txt", "b.txt"}, 0},
        {"a.txt ;b.txt", {"a.txt", "b.txt"}, 0},
        {";;a.txt \t\n;b.txt  ", {"a.txt", "b.txt"}, 0},
        // A semicolon or tab inside a specification belongs to it.
        {"a.txt;b.txt", {"a.txt;b.txt:  ** Not found **"}, RC_NO_MATCH},
        {"a.txt; b.txt", {"a.txt;:  ** Not found **", "b.txt"}, 0},
        {"a.txt\tb.txt", {"a.txt\tb.txt:  ** Not found **"}, RC_NO_MATCH},
        {"\"my files/*.txt\" *.log", {"my files/c.txt", "d.log"}, 0},
        {"\"my files/c.txt", {"my files/c.txt"}, 0},
        // An empty specification names nothing: no record, no line.
        {"a.txt \"\" b.txt", {"a.txt", "b.txt"}, 0},
        {"a.txt \"", {"a.txt"}, 0},
        {"\"\"", {}, 0},
        {"  ; ;\t", {}, 0},
        // The result is the last walk's.
        {"none.txt a.txt", {"none.txt:  ** Not found **", "a.txt"}, 0},
        {"a.txt none.txt", {"a.txt", "none.txt:  ** Not found **"}, RC_NO_MATCH},
    };
    for (const Case& c : cases) {
        // An empty expression lists the files found without scanning them, so a line is just the
        // name and shows how the text was cut.
        SearchResult r = Search(Native(c.specs), "", 0);
        EXPECT_EQ(r.lines, Native(c.lines)) << c.specs;
        EXPECT_EQ(r.rc, c.rc) << c.specs;
        uint32_t listed = 0;
        // The count covers listed files but not marker lines: "a.txt none.txt" gives two lines and
        // a count of 1. The comparison adds 0 or 1 for each line.
        for (const std::string& line : r.lines) listed += line.find("**") == std::string::npos;
        EXPECT_EQ(r.count, listed) << c.specs;
    }
}

// Neither "my files" nor "sub.d" appears, since directories are not listed as files and
// OPT_SUBDIRS is off. In the second run a.txt leaves no line, because non-matching files are not
// asked for.
TEST_F(SearchRunTest, EmptySpecificationTextSearchesTheCurrentDirectory) {
    SearchResult listed = Search("", "", 0);
    EXPECT_EQ(listed.lines, (std::vector<std::string>{"a.txt", "b.txt", "d.log"}));
    EXPECT_EQ(listed.count, 3u);

    SearchResult scanned = Search("", "ta", OPT_LINE_NUMBERS);
    EXPECT_EQ(scanned.lines, (std::vector<std::string>{"b.txt:  [1]  beta", "d.log:  [1]  delta"}));
    EXPECT_EQ(scanned.count, 2u);
}

TEST_F(SearchRunTest, ThirtyTwoSpecificationsAreWalkedAThirtyThirdRefusesTheRun) {
    std::string specs;
    // Each name is followed by a blank, so the "b.txt" appended later becomes a specification of
    // its own. Repeating one name also shows that duplicates are walked again and not merged.
    for (int i = 0; i < MAX_FILE_SPECS; i++) specs += "a.txt ";
    SearchResult full = Search(specs, "", 0);
    EXPECT_EQ(full.rc, 0);
    EXPECT_EQ(full.lines, std::vector<std::string>(MAX_FILE_SPECS, "a.txt"));

    // The limit is checked before the first walk: the 32 valid specifications ahead of the extra
    // one leave no line and no count.
    SearchResult over = Search(specs + "b.txt", "", 0);
    EXPECT_EQ(over.rc, ERR_TOO_MANY_SPECS);
    EXPECT_TRUE(over.lines.empty());
    EXPECT_EQ(over.count, 0u);
    EXPECT_EQ(over.error, "");
}

TEST_F(SearchRunTest, CompileErrorsEndTheRunBeforeAnythingIsSearched) {
    // Carets pair up from the left: in "a*^^^" the first escapes the second and the third has
    // nothing to escape, while "a^^*" is complete. The row starting with "a.txt" shows that a bad
    // later specification also stops the good one before it.
    struct Case {
        std::string specs, expr;
        int rc;
    } cases[] = {
        {std::string(NAME_CAPACITY - 1, '?'), "", RC_NO_MATCH},   // with the end element: full
        {std::string(NAME_CAPACITY, '?'), "", ERR_EXPRESSION_TOO_LONG},
        {"a.txt " + std::string(NAME_CAPACITY, '?'), "", ERR_EXPRESSION_TOO_LONG},
        // A trailing caret would otherwise escape the end of the name.
        {"*^", "", ERR_EXPRESSION_INCOMPLETE},
        {"sub.d/a*^^^", "", ERR_EXPRESSION_INCOMPLETE},
        {"a^^*", "", RC_NO_MATCH},
        {"a.txt", "alpha^", ERR_EXPRESSION_INCOMPLETE},
        {"a.txt", "[]", ERR_INVALID_CLASS},
    };
    for (const Case& c : cases) {
        SearchResult r = Search(c.specs, c.expr, 0);
        EXPECT_EQ(r.rc, c.rc) << c.specs << " / " << c.expr;
        EXPECT_EQ(r.error, "") << c.specs;
        // Just the rows with a positive code must leave nothing behind. The RC_NO_MATCH rows
        // compiled and were walked, so they may have written a "Not found" line.
        if (c.rc > 0) {
            EXPECT_TRUE(r.lines.empty()) << c.specs;
            EXPECT_EQ(r.count, 0u) << c.specs;
        }
    }
}

// The fixture's walks and scans, taking blocks for the expression's string
// and class, the name patterns, directory lists, patterns and scan buffers.
const char* const kBusySpecs = "*.txt \"my files\" ?.log";
const char* const kBusyExpr = "[a-g]*ta";
// Together these give many kinds of line: headers with indented matches for beta and delta, and
// "No match" lines for alpha and gamma.
const unsigned kBusyOptions = OPT_SUBDIRS | OPT_ALL_LINES | OPT_LIST_NONMATCHING;

// The size test must come first, as std::equal would otherwise read past the end of a shorter
// whole.
bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_F(SearchRunTest, EachRefusedBlockEndsTheRunWithOutOfMemoryAndEverythingReleased) {
    SearchResult baseline = Search(kBusySpecs, kBusyExpr, kBusyOptions);
    ASSERT_EQ(baseline.rc, 0);
    // Guards the loop below, which would prove little if the run took few blocks.
    ASSERT_GT(baseline.tally.takes, 10);
    // Runs are repeatable, so refusing take k stops at the same point the baseline passed. Late
    // refusals come after some lines were written, hence a prefix is expected and not an empty
    // list. Search itself checks that everything was given back.
    for (long k = 1; k <= baseline.tally.takes; k++) {
        Knobs knobs;
        knobs.faults.fail_take = k;
        SearchResult r = Search(kBusySpecs, kBusyExpr, kBusyOptions, knobs);
        EXPECT_EQ(r.rc, ERR_OUT_OF_MEMORY) << "take " << k;
        EXPECT_TRUE(IsPrefix(r.lines, baseline.lines)) << "take " << k;
    }
}

TEST_F(SearchRunTest, AFullResultsListEndsTheRunAtEveryKindOfLine) {
    Knobs unreadable;
    unreadable.faults.fail_open = 2;   // one "Unavailable" line among them
    // The last specification finds nothing, which adds a "Not found" line and makes the baseline
    // end with RC_NO_MATCH.
    SearchResult baseline = Search(kBusySpecs + std::string(" none.*"), kBusyExpr,
                                   kBusyOptions, unreadable);
    ASSERT_EQ(baseline.rc, RC_NO_MATCH);
    for (long k = 0; k < (long)baseline.lines.size(); k++) {
        // Copying the knobs keeps the failed open in each run, so its lines match the baseline up
        // to the refusal.
        Knobs knobs = unreadable;
        // k stays below the number of lines, so one is always refused: the first when k is 0, the
        // last at the final k.
        knobs.accept_results = k;
        SearchResult r = Search(kBusySpecs + std::string(" none.*"), kBusyExpr, kBusyOptions,
                                knobs);
        EXPECT_EQ(r.rc, ERR_LIST_FULL) << "after " << k << " lines";
        EXPECT_EQ(r.lines, std::vector<std::string>(baseline.lines.begin(),
                                                     baseline.lines.begin() + k));
    }
    // The same check for plain listing, where the lines are bare names and one "Not found".
    SearchResult listing = Search("*.txt *.log none", "", 0);
    for (long k = 0; k < (long)listing.lines.size(); k++) {
        Knobs knobs;
        knobs.accept_results = k;
        EXPECT_EQ(Search("*.txt *.log none", "", 0, knobs).rc, ERR_LIST_FULL) << k;
    }
}

TEST_F(SearchRunTest, AStopAtAnyYieldWritesOneTerminatedLineLast) {
    // More than three chunks in one file make the scan yield partway through it, so stops fall
    // inside a file as well as between files.
    tree.File("my files/big.txt", std::string(3 * SCAN_CHUNK, 'e') + "ta\n");
    const unsigned optionSets[] = {kBusyOptions, kBusyOptions | OPT_FAST_RESPONSE};
    for (unsigned options : optionSets) {
        // The empty expression covers the yields of a run that lists files and scans none.
        for (const char* expr : {kBusyExpr, ""}) {
            SearchResult baseline = Search(kBusySpecs, expr, options);
            ASSERT_GT(baseline.yields, 2);
            for (long k = 1; k <= baseline.yields; k++) {
                Knobs knobs;
                knobs.stop_at_yield = k;
                SearchResult r = Search(kBusySpecs, expr, options, knobs);
                ASSERT_EQ(r.rc, RC_TERMINATED) << "yield " << k;
                // Must be an ASSERT, since back() on an empty vector is undefined.
                ASSERT_FALSE(r.lines.empty());
                EXPECT_EQ(r.lines.back(), "** Terminated **");
                // The baseline has no such line, so it is removed before the prefix comparison.
                r.lines.pop_back();
                EXPECT_TRUE(IsPrefix(r.lines, baseline.lines)) << "yield " << k;
                EXPECT_EQ(r.yields, k) << "no yield after the stop";
            }
        }
    }
}

// A sink that scans the selected files in the walk's place, as the threaded
// search's does: it keeps each path it is handed, and the scan of
// `fail_at` ends the run with `fail_rc`; its finish, when it has one, keeps
// the walk's result and gives the run's.
struct HandingSink {
    RecordingSink recording;
    SearchSink recorded = SinkFor(&recording);
    std::vector<std::string> handed;
    std::string fail_at;
    int fail_rc = 0;
    std::vector<int> finished;
    int finish_rc = 0;
};

int HandReport(void* context, const ResultValues* result) {
    const SearchSink& recorded = ((HandingSink*)context)->recorded;
    return recorded.report(recorded.context, result);
}

int HandYield(void* context, int mode) {
    const SearchSink& recorded = ((HandingSink*)context)->recorded;
    return recorded.yield(recorded.context, mode);
}

int HandScan(void* context, char* path, const PatternElement* elements, int count, unsigned options,
             uint32_t* found, char* errorText) {
    (void)options;
    (void)found;
    (void)errorText;
    HandingSink* sink = (HandingSink*)context;
    EXPECT_TRUE(elements != nullptr && count > 0) << "the run's expression goes with the file";
    sink->handed.push_back(path);
    return sink->fail_at == path ? sink->fail_rc : RC_NO_MATCH;
}

int HandFinish(void* context, int result, uint32_t* count, char* errorText) {
    (void)errorText;
    HandingSink* sink = (HandingSink*)context;
    sink->finished.push_back(result);
    *count = 7;
    return sink->finish_rc;
}

TEST_F(SearchRunTest, ASinkThatScansTheFilesItselfIsHandedEachSelectedFileInWalkOrder) {
    struct Case {
        const char* specs;
        bool scans;        // the sink has its scan_file
        bool finishes;     // and its finish
        const char* fail_at;
        std::vector<std::string> handed;
        std::vector<std::string> lines;   // the walk's own, and the scans' when the run scans
        std::vector<int> finished;
        int rc;
    } cases[] = {
        {"*.txt none.txt", true, false, "", {"a.txt", "b.txt"}, {"none.txt:  ** Not found **"}, {},
         RC_NO_MATCH},
        // The scan's error ends the run: the file after it is never handed over.
        {"*.txt *.log", true, false, "b.txt", {"a.txt", "b.txt"}, {}, {}, ERR_READ},
        // Finish sees the walk's result, and its own is the run's.
        {"*.txt none.txt", true, true, "", {"a.txt", "b.txt"}, {"none.txt:  ** Not found **"},
         {RC_NO_MATCH}, RC_STOP},
        {"*.txt *.log", true, true, "b.txt", {"a.txt", "b.txt"}, {}, {ERR_READ}, RC_STOP},
        // Without scan_file the run scans the files itself and never calls finish.
        {"*.txt", false, true, "", {}, {"a.txt:  alpha", "b.txt:  beta"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.specs) + (c.fail_at[0] ? " failing at " : "") + c.fail_at);
        HandingSink handing;
        handing.fail_at = c.fail_at;
        handing.fail_rc = ERR_READ;
        handing.finish_rc = RC_STOP;
        SearchSink sink = {HandReport, HandYield, c.scans ? HandScan : nullptr,
                           c.finishes ? HandFinish : nullptr, &handing};
        uint32_t count = 0;
        char errorText[ERROR_TEXT_SIZE] = "";
        int rc = RunSearch(&sink, c.specs, "a", (SearchOptions)0, &count, errorText);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(handing.handed, c.handed);
        EXPECT_EQ(handing.recording.results, c.lines);
        EXPECT_EQ(handing.finished, c.finished);
        // The walk still shows each file it hands over as the current one.
        EXPECT_EQ(handing.recording.labels.size(), c.scans ? c.handed.size() : 2u);
        EXPECT_EQ(count, c.finishes && c.scans ? 7u : c.scans ? 0u : 2u);
    }
}

TEST_F(SearchRunTest, ASpecificationTooLongForTheWalkFailsWithItsTextCut) {
    // Forty characters over what a walk path holds, tried as a plain name, as a directory before a
    // pattern and as a directory alone.
    std::string deep(PATH_CHARS_MAX + 40, 'q');
    for (const std::string& spec : {deep, Native(deep + "/*.txt"), Native(deep + "/")}) {
        SearchResult r = Search("a.txt " + spec + " b.txt", "", 0);
        EXPECT_EQ(r.rc, ERR_FILE_SEARCH_FAILED);
        // The length is judged when the walk reaches the specification, not up front, so a.txt is
        // already listed.
        EXPECT_EQ(r.lines, (std::vector<std::string>{"a.txt"})) << "later ones are not walked";
        // One byte of the error text is kept for the closing NUL.
        EXPECT_EQ(r.error, spec.substr(0, ERROR_TEXT_SIZE - 1));
    }
}

}  // namespace
