// Matcher behaviour in both modes: file names against name patterns, and
// expressions over lines handed over by an in-memory file side that records
// every refill, save, restore and report.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "pattern/compiler.h"
#include "pattern/matcher.h"

namespace {

struct Pattern {
    PatternElement e[EXPR_CAPACITY];
    int count = 0;
    Pattern(const std::string& text, unsigned options) {
        const char* p = text.c_str();
        EXPECT_EQ(CompilePattern(&p, e, &count, EXPR_CAPACITY, options), 0) << text;
    }
    ~Pattern() { ReleasePattern(e, count); }
};

// ---- Name mode ----

int MatchFileName(const char* pattern, const char* name) {
    Pattern p(std::string(pattern) + ">", OPT_NAME_MATCH);
    char buffer[WALK_PATH_SIZE];
    strcpy(buffer, name);
    return MatchName(buffer, p.e, p.count, OPT_NAME_MATCH);
}

TEST(MatchName, WholeNameFromItsFirstCharacterAnyCase) {
    struct {
        const char* pattern;
        const char* name;
        int result;
    } cases[] = {
        {"*.txt", "Notes.TXT", 0},
        {"*.*", "README", RC_NO_MATCH},
        {"ab*", "xabc", RC_NO_MATCH},
        {"b*.txt", "ab.txt", RC_NO_MATCH},
        {"*.txt", "a.txt1", RC_NO_MATCH},
        {"*.txt", "a.txt", 0},
        {"*.txt", ".txt", 0},
        {"*.c", "a.c.c", 0},   // the retry moves .c to its second place
        {"*", "README", 0},
        {"*.*", "a.b", 0},
        {"README", "readme", 0},
        {"README", "README.md", RC_NO_MATCH},
        {"?", "a", 0},
        {"?", "ab", RC_NO_MATCH},
        {"a?[0-9]*", "ab1", 0},
        {"a?[0-9]*", "Ab1xyz", 0},
        {"a?[0-9]*", "ab", RC_NO_MATCH},
        {"a?[0-9]*", "abc", RC_NO_MATCH},
        {"[~.]*", ".profile", RC_NO_MATCH},
        {"[~.]*", "x.", 0},
        {"<*txt*", "atxtb", 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.pattern) + " vs " + tc.name);
        EXPECT_EQ(MatchFileName(tc.pattern, tc.name), tc.result);
    }
}

TEST(MatchName, LeavesTheCallersStringAsItWas) {
    Pattern txt("*.txt>", OPT_NAME_MATCH);
    const char* names[] = {"Notes.TXT", "README", "a.txt\n", "b\n"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        char buffer[32];
        memset(buffer, 'Z', sizeof buffer);
        size_t length = strlen(name);
        memcpy(buffer, name, length + 1);
        char before[32];
        memcpy(before, buffer, sizeof buffer);
        MatchNameByStates(buffer, txt.e, txt.count, OPT_NAME_MATCH);
        EXPECT_EQ(memcmp(buffer, before, length + 1), 0) << "text and terminator";
        bool had_lf = name[length - 1] == '\n';
        // The framing may leave a second terminator behind the first, nothing else.
        EXPECT_EQ(buffer[length + 1], had_lf ? 'Z' : '\0');
        EXPECT_EQ(memcmp(buffer + length + 2, before + length + 2, sizeof buffer - length - 2), 0);
        // The shortcut for such patterns frames nothing: not a byte changes.
        memcpy(buffer, before, sizeof buffer);
        MatchName(buffer, txt.e, txt.count, OPT_NAME_MATCH);
        EXPECT_EQ(memcmp(buffer, before, sizeof buffer), 0);
    }
    char with_lf[8] = "a.txt\n";
    EXPECT_EQ(MatchName(with_lf, txt.e, txt.count, OPT_NAME_MATCH), 0);
}

// "*" and "*" with a literal after it are answered without the state loop:
// every pattern, compiled and matched either way of case, gives the loop's
// answer on every name, those with a CR or an LF in them included. Some
// answers are also stated, so that both cannot be wrong together.
TEST(MatchName, ShortcutGivesTheStateLoopsAnswers) {
    const char* patterns[] = {"*", "**", "*.h", "*.H", "*h", "*H", "*.c", "*1", "*.", "*.tar.gz",
                              "*e.h", "*_", "*.h>", "h*", "?*", "*[ch]", "*.[ch]", "*?"};
    const char* names[] = {"a.h", "A.H", "x.h\r", "x.h\r\r", "x.h\ny", "x.y\na.h", "x.hh",
                           ".h", "h", "H", "", "a.c.c", "a.C", "\r", "\n", "x.h\n", "README",
                           "a.tar.gz.tar.gz", "a.TAR.GZ\r", "a.h\rb", "\xc3\xa9.h", "f000001.h",
                           "1", "_", "e.h"};
    for (unsigned compiled : {0u, (unsigned)OPT_CASE_SENSITIVE}) {
        for (const char* pattern : patterns) {
            Pattern p(std::string(pattern) + ">", OPT_NAME_MATCH | compiled);
            for (unsigned matched : {0u, (unsigned)OPT_CASE_SENSITIVE}) {
                for (const char* name : names) {
                    SCOPED_TRACE(std::string(pattern) + " vs \"" + name + "\" compiled " +
                                 std::to_string(compiled) + " matched " + std::to_string(matched));
                    char a[WALK_PATH_SIZE], b[WALK_PATH_SIZE];
                    strcpy(a, name);
                    strcpy(b, name);
                    unsigned options = OPT_NAME_MATCH | matched;
                    EXPECT_EQ(MatchName(a, p.e, p.count, options),
                              MatchNameByStates(b, p.e, p.count, options));
                }
            }
        }
    }
    struct {
        const char* pattern;
        const char* name;
        int result;
    } stated[] = {
        {"*", "", 0},          {"*", "x\ny", 0},        {"*.h", "x.h\r", 0},
        {"*.h", "x.h\r\r", RC_NO_MATCH},                {"*.h", "x.h\ny", 0},
        {"*.h", "x.y\na.h", RC_NO_MATCH},                {"*.H", "a.h", 0},
        {"*.h", "a.h\rb", RC_NO_MATCH},                  {"*.h", ".h", 0},
        {"*.h", "h", RC_NO_MATCH},                       {"*h", "H", 0},
    };
    for (const auto& tc : stated) {
        SCOPED_TRACE(std::string(tc.pattern) + " vs \"" + tc.name + "\"");
        EXPECT_EQ(MatchFileName(tc.pattern, tc.name), tc.result);
    }
}

// ---- File mode ----

// One matching line as the report saw it; offsets are within the report's line,
// or, for a match that crossed a line end, `start` is within the line where it began.
struct Seen {
    uint32_t line_number;
    std::string line;
    int start;
    int end;
    bool crossed;
    std::string begin_line;
};

// A file held as regions of complete lines: each fill hands over the next one.
struct MemoryFile {
    std::vector<std::string> regions;
    size_t next = 0;
    size_t current = 0;
    bool held = false;
    ReadState saved;
    size_t saved_next = 0;
    size_t saved_current = 0;
    std::string saved_line;
    int saved_start = 0;

    std::vector<size_t> fills;
    int saves = 0;
    int restores = 0;
    int done_calls = 0;
    std::vector<Seen> seen;
    int fail_fill_at = -1;
    int report_result = 0;
    int done_result = RC_NO_MATCH;
};

int Fill(void* context, ReadState* rs) {
    MemoryFile* f = (MemoryFile*)context;
    if ((int)f->fills.size() == f->fail_fill_at) return ERR_READ;
    if (f->next >= f->regions.size()) return RC_NO_MATCH;
    f->current = f->next++;
    std::string& region = f->regions[f->current];
    rs->buffer = (unsigned char*)&region[0];
    rs->text_end = rs->buffer + region.rfind('\n');
    rs->fill_count++;
    f->fills.push_back(f->current);
    return 0;
}

int Save(void* context, const ReadState* rs, const unsigned char* match_start) {
    MemoryFile* f = (MemoryFile*)context;
    f->saves++;
    if (!f->held) {
        f->held = true;
        f->saved = *rs;
        f->saved_next = f->next;
        f->saved_current = f->current;
        f->saved_line.assign((const char*)rs->line_start, (size_t)(rs->line_end - rs->line_start));
        f->saved_start = (int)(match_start - rs->line_start);
    }
    return 0;
}

int Restore(void* context, ReadState* rs) {
    MemoryFile* f = (MemoryFile*)context;
    if (f->held) {
        *rs = f->saved;
        f->next = f->saved_next;
        f->current = f->saved_current;
        f->held = false;
        f->restores++;
    }
    return 0;
}

int Report(void* context, const ReadState* rs, const MatchReport* m) {
    MemoryFile* f = (MemoryFile*)context;
    Seen s;
    s.line_number = m->line_number;
    s.line.assign((const char*)m->line_start, (size_t)(m->line_end - m->line_start));
    s.crossed = f->held;
    s.start = f->held ? f->saved_start : (int)(m->match_start - m->line_start);
    s.end = (int)(m->match_end - m->line_start);
    s.begin_line = f->held ? f->saved_line : s.line;
    EXPECT_EQ(m->line_start, rs->line_start);
    EXPECT_EQ(m->line_end, rs->line_end);
    f->seen.push_back(s);
    f->held = false;
    return f->report_result;
}

int Done(void* context, const ReadState*) {
    MemoryFile* f = (MemoryFile*)context;
    f->done_calls++;
    f->held = false;
    return f->done_result;
}

int Scan(MemoryFile* f, const std::string& expression, unsigned options) {
    Pattern p(expression, options & OPT_CASE_SENSITIVE);
    ReadState rs;
    memset(&rs, 0, sizeof rs);
    rs.line_number = 1;
    ScanSide side = {f, Fill, Save, Restore, Report, Done};
    return MatchText(p.e, p.count, options, &rs, &side);
}

struct Expect {
    uint32_t line_number;   // 0: not kept (no OPT_LINE_NUMBERS)
    std::string line;
    int start;
    int end;
    bool crossed;
};

struct TextCase {
    const char* expression;
    unsigned options;
    std::string text;
    std::vector<Expect> reports;
};

const unsigned LN = OPT_LINE_NUMBERS;
const unsigned ALL = OPT_ALL_LINES;
const unsigned CS = OPT_CASE_SENSITIVE;

TEST(MatchText, ReportsTheMatchesOfOneRegion) {
    const TextCase cases[] = {
        // The worked examples. The match of a?d starts where the retries moved a to.
        {"a?d", LN, "abxad abd\n", {{1, "abxad abd", 6, 9, false}}},
        {"<abc", LN, "xabc\nabcd\n", {{2, "abcd", 0, 3, false}}},
        {"abc>", LN, "xxabc\r\n", {{1, "xxabc\r", 2, 7, false}}},
        {"x>y", LN, "abx\nyz\n", {{2, "yz", 2, 1, true}}},
        // Case.
        {"ABC", LN | ALL, "xabcx\nxAbCx\nABC\n",
         {{1, "xabcx", 1, 4, false}, {2, "xAbCx", 1, 4, false}, {3, "ABC", 0, 3, false}}},
        {"ABC", LN | ALL | CS, "xabcx\nxAbCx\nABC\n", {{3, "ABC", 0, 3, false}}},
        {"aB", LN | ALL | CS, "ab\naB\n", {{2, "aB", 0, 2, false}}},
        // A class holding LF takes CR LF at the line's end, and may cross into the next line.
        {"c[^n]", LN, "abc\r\n", {{1, "abc\r", 2, 5, false}}},
        // A CR counts as part of the line end only right before the LF.
        {"c[^n]", LN, "c\rx\n", {}},
        {"abc>", LN, "abc\rx\n", {}},
        // A failed test retries the element searched last: b moves from 1 to 3.
        {"a*b?c", LN, "abxbyc\n", {{1, "abxbyc", 0, 6, false}}},
        {"[^n]x", LN, "ab\nxy\n", {{2, "xy", 2, 1, true}}},
        // '?' never takes the line end; the lines after an empty one are still tried.
        {"?", LN, "\n\nab\n", {{3, "ab", 0, 1, false}}},
        {"?", LN | ALL, "a\n\nb\n", {{1, "a", 0, 1, false}, {3, "b", 0, 1, false}}},
        // A gap stays within its line.
        {"a*b", LN, "a\nb\n", {}},
        {"a*b", LN, "a\nab\n", {{2, "ab", 0, 2, false}}},
        // The lone '*' matches every line, empty ones included.
        {"*", LN | ALL, "a\n\nb\n",
         {{1, "a", 0, 1, false}, {2, "", 0, 1, false}, {3, "b", 0, 1, false}}},
        // First matching line only, unless all lines are asked for.
        {"foo", LN, "foo\nfoo\n", {{1, "foo", 0, 3, false}}},
        {"foo", LN | ALL, "foo\nbar\nfoo\n", {{1, "foo", 0, 3, false}, {3, "foo", 0, 3, false}}},
        {"foo", LN, "aa\nbb\n\ncc\nfoo\n", {{5, "foo", 0, 3, false}}},
        // Without line numbers the hit's line is found by scanning back.
        {"foo", 0, "bar\n\nxfoo\n", {{0, "xfoo", 1, 4, false}}},
        {"o*o", ALL, "xoyo\nnone\noo\n", {{0, "xoyo", 1, 4, false}, {0, "oo", 0, 2, false}}},
        // A retry of '<' from the line's second byte finds nothing; the empty line matches.
        {"<>", LN, "ab\n\n", {{2, "", 0, 1, false}}},
        {"b>", LN, "bb\n", {{1, "bb", 1, 3, false}}},
        // A NUL from an escape matches a NUL byte in the text.
        {"a^0b", LN, std::string("ab\nxa\0b\n", 8), {{2, std::string("xa\0b", 4), 1, 4, false}}},
    };
    for (const TextCase& tc : cases) {
        SCOPED_TRACE(std::string(tc.expression) + " over \"" + tc.text + "\"");
        MemoryFile f;
        f.regions = {tc.text};
        EXPECT_EQ(Scan(&f, tc.expression, tc.options), RC_NO_MATCH);
        EXPECT_EQ(f.done_calls, 1);
        ASSERT_EQ(f.seen.size(), tc.reports.size());
        for (size_t i = 0; i < tc.reports.size(); i++) {
            SCOPED_TRACE(i);
            const Expect& want = tc.reports[i];
            const Seen& got = f.seen[i];
            if (want.line_number) {
                EXPECT_EQ(got.line_number, want.line_number);
            }
            EXPECT_EQ(got.line, want.line);
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.end, want.end);
            EXPECT_EQ(got.crossed, want.crossed);
        }
    }
}

TEST(MatchText, CrossingMatchReportsWhereItBeganAndEnded) {
    MemoryFile f;
    f.regions = {"abx\nyz\n"};
    Scan(&f, "x>y", LN);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].begin_line, "abx");
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.restores, 0);
}

TEST(MatchText, LineNumbersStayRightAcrossRegions) {
    MemoryFile f;
    // The first region has no hit and ends in an empty line.
    f.regions = {"a\n\n", "b\n\n", "x\nfoo\n"};
    Scan(&f, "foo", LN);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].line_number, 6u);
    EXPECT_EQ(f.fills, (std::vector<size_t>{0, 1, 2}));

    MemoryFile g;
    g.regions = {"foo\n\n", "\nfoo\n"};
    Scan(&g, "foo", LN | ALL);
    ASSERT_EQ(g.seen.size(), 2u);
    EXPECT_EQ(g.seen[0].line_number, 1u);
    EXPECT_EQ(g.seen[1].line_number, 4u);
}

TEST(MatchText, FailedAttemptIntoANewRegionResumesAfterItsFirstLine) {
    MemoryFile f;
    // x> crosses from region 0 into region 1, where y fails; the scan goes back
    // to region 0's state and goes on with the line after "ax", which is "zx".
    f.regions = {"ax\n", "zx\ny\n"};
    EXPECT_EQ(Scan(&f, "x>y", LN), RC_NO_MATCH);
    EXPECT_EQ(f.fills, (std::vector<size_t>{0, 1, 1}));
    EXPECT_EQ(f.restores, 1);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].line_number, 3u);
    EXPECT_EQ(f.seen[0].begin_line, "zx");
    EXPECT_EQ(f.seen[0].start, 1);
}

TEST(MatchText, FailedCrossingWithinARegionTriesEveryLaterLine) {
    MemoryFile f;
    f.regions = {"x\nx\nax\ny\n"};
    Scan(&f, "x>y", LN | ALL);
    EXPECT_EQ(f.restores, 2);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].line_number, 4u);
    EXPECT_EQ(f.seen[0].begin_line, "ax");
}

TEST(MatchText, EndOfFileWhileAnAttemptWaitsEndsTheScan) {
    MemoryFile f;
    f.regions = {"abx\n"};
    EXPECT_EQ(Scan(&f, "x>y", LN), RC_NO_MATCH);
    EXPECT_EQ(f.saves, 1);
    EXPECT_TRUE(f.seen.empty());
    EXPECT_EQ(f.done_calls, 1);
    EXPECT_FALSE(f.held);
}

TEST(MatchText, HookResultsEndTheScanUnchanged) {
    MemoryFile read_error;
    read_error.regions = {"a\n", "b\n"};
    read_error.fail_fill_at = 1;
    EXPECT_EQ(Scan(&read_error, "b", 0), ERR_READ);
    EXPECT_EQ(read_error.done_calls, 0);

    MemoryFile list_full;
    list_full.regions = {"a\na\n"};
    list_full.report_result = ERR_LIST_FULL;
    EXPECT_EQ(Scan(&list_full, "a", ALL), ERR_LIST_FULL);
    EXPECT_EQ(list_full.seen.size(), 1u);
    EXPECT_EQ(list_full.done_calls, 0);

    MemoryFile done_fails;
    done_fails.regions = {"a\n"};
    done_fails.done_result = ERR_LIST_FULL;
    EXPECT_EQ(Scan(&done_fails, "zzz", OPT_LIST_NONMATCHING), ERR_LIST_FULL);

    MemoryFile empty;
    EXPECT_EQ(Scan(&empty, "a", 0), RC_NO_MATCH);
    EXPECT_EQ(empty.done_calls, 1);
}

}  // namespace
