// The model is only worth comparing against if it is right itself: these hold
// it to the worked examples of the pattern language and the report.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "reference/reference_matcher.h"

namespace {

// Flattens a compiled pattern into one string, so that a single comparison checks the error and
// every completed element. An element gives its kind, gap, fold and length, the text only for
// EK_CHAR and EK_STRING, and the member count only for EK_CLASS: "abc" becomes "err=0 [1 g1 f1 l3
// 'abc']".
std::string Describe(const RefPattern& p) {
    std::string out = "err=" + std::to_string(p.error);
    for (const RefElement& e : p.elements) {
        out += " [" + std::to_string(e.kind) + " g" + std::to_string(e.gap) + " f" +
               std::to_string(e.fold) + " l" + std::to_string(e.length);
        if (e.kind == EK_CHAR || e.kind == EK_STRING) out += " '" + e.text + "'";
        if (e.kind == EK_CLASS) {
            int n = 0;
            // The sum is the member count only while table entries are 0 or 1. It doesn't tell
            // which bytes are in the class: case-sensitive "[a]" and "[b]" would read the same.
            for (int c = 0; c < 256; c++) n += e.table[c];
            out += " n" + std::to_string(n);
        }
        out += "]";
    }
    return out;
}

// `expected` is in Describe's format. On an error it also lists the elements completed before the
// faulty place, as "a]" does with its 'a'.
struct CompileCase {
    const char* pattern;
    unsigned options;
    const char* expected;
};

TEST(ReferenceCompile, WorkedExamplesAndErrors) {
    const unsigned N = OPT_NAME_MATCH, C = OPT_CASE_SENSITIVE;
    // Escapes give a byte code modulo 256, so ^321 is 65, 'A'. The code may also act as an
    // operator: ^42 is a '*', and ^93 closes its class, leaving it empty (error 13), while "[^]]"
    // holds a literal ']'. Without C a class takes both cases, so "[~a-z]" keeps 256 - 52 = 204
    // bytes. In "[a-d-h]" the second '-' goes on from d, giving the 8 letters a to h. The first
    // element has gap 1, except in name mode, where it needs a '*' before it.
    const CompileCase cases[] = {
        {"abc", 0, "err=0 [1 g1 f1 l3 'abc']"},
        {"Hello*World", 0, "err=0 [1 g1 f1 l5 'hello'] [1 g1 f1 l5 'world']"},
        {"<a?b", 0, "err=0 [5 g1 f0 l0] [0 g0 f1 l1 'a'] [3 g0 f0 l1] [0 g0 f1 l1 'b']"},
        {"[a-z~]x", C, "err=0 [2 g1 f0 l1 n27] [0 g0 f0 l1 'x']"},
        {"[~0-9]", 0, "err=0 [2 g1 f0 l1 n246]"},
        {"^*^^>", 0, "err=0 [1 g1 f0 l2 '*^'] [6 g0 f0 l1]"},
        {"*", 0, "err=0 [4 g0 f0 l1]"},
        {"**", 0, "err=0 [4 g0 f0 l1]"},
        {"a*", 0, "err=0 [0 g1 f1 l1 'a']"},
        {"*.txt>", N, "err=0 [1 g1 f1 l4 '.txt'] [6 g0 f0 l1]"},
        {"a?[0-9]*>", N, "err=0 [0 g0 f1 l1 'a'] [3 g0 f0 l1] [2 g0 f0 l1 n10] [6 g1 f0 l1]"},
        {"123", 0, "err=0 [1 g1 f0 l3 '123']"},
        {"Hello", C, "err=0 [1 g1 f0 l5 'Hello']"},
        {"^65", 0, "err=0 [0 g1 f1 l1 'a']"},
        {"^x41", C, "err=0 [0 g1 f0 l1 'A']"},
        {"^321", C, "err=0 [0 g1 f0 l1 'A']"},
        {"^X41", C, "err=0 [1 g1 f0 l3 'X41']"},
        {"^42", 0, "err=0 [4 g0 f0 l1]"},
        {"a^nb", 0, "err=0 [0 g1 f1 l1 'a'] [6 g0 f0 l1] [0 g0 f1 l1 'b']"},
        {"a^10b", 0, "err=0 [0 g1 f1 l1 'a'] [6 g0 f0 l1] [0 g0 f1 l1 'b']"},
        {"<>", 0, "err=0 [5 g1 f0 l0] [6 g0 f0 l1]"},
        {"[a]", 0, "err=0 [2 g1 f0 l1 n2]"},
        {"[a]", C, "err=0 [2 g1 f0 l1 n1]"},
        {"[~a-z]", 0, "err=0 [2 g1 f0 l1 n204]"},
        {"[a-d-h]", C, "err=0 [2 g1 f0 l1 n8]"},
        {"[^]]", C, "err=0 [2 g1 f0 l1 n1]"},
        {"[^93]", C, "err=13"},
        {"", 0, "err=5"},
        {"^", 0, "err=8"},
        {"ab^", 0, "err=8"},
        {"^xg", 0, "err=9"},
        {"]", 0, "err=12"},
        {"a]", 0, "err=12 [0 g1 f1 l1 'a']"},
        {"[]", 0, "err=13"},
        {"[~]", 0, "err=13"},
        {"[-a]", 0, "err=13"},
        {"[a-]", 0, "err=13"},
        {"[a--b]", 0, "err=13"},
        {"x[abc", 0, "err=13 [0 g1 f1 l1 'x']"},
    };
    for (const CompileCase& c : cases) {
        EXPECT_EQ(Describe(RefCompile(c.pattern, EXPR_CAPACITY, c.options)), c.expected)
            << c.pattern;
    }
    // A code-0 escape is a literal NUL, and the pattern goes on after it.
    RefPattern nul = RefCompile("a^0b^x100z", EXPR_CAPACITY, OPT_CASE_SENSITIVE);
    ASSERT_EQ(nul.error, 0);
    ASSERT_EQ(nul.elements.size(), 1u);
    // The length 5 is needed because the literal alone would stop at its first NUL. The second NUL
    // comes from ^x100, which is 256 and wraps to 0.
    EXPECT_EQ(nul.elements[0].text, std::string("a\0b\0z", 5));
}

// Each limit is tried at its last good value and one past it: 1023 bytes in a literal run, 256
// elements in an expression and 64 in a name pattern.
TEST(ReferenceCompile, Limits) {
    EXPECT_EQ(RefCompile(std::string(1023, 'q'), EXPR_CAPACITY, 0).error, 0);
    EXPECT_EQ(RefCompile(std::string(1024, 'q'), EXPR_CAPACITY, 0).error, ERR_STRING_TOO_LONG);
    EXPECT_EQ(RefCompile(std::string(256, '?'), EXPR_CAPACITY, 0).error, 0);
    RefPattern over = RefCompile(std::string(257, '?'), EXPR_CAPACITY, 0);
    EXPECT_EQ(over.error, ERR_EXPRESSION_TOO_LONG);
    EXPECT_EQ(over.elements.size(), 256u);
    // A trailing '*' takes no element of its own after another element, so it still fits when all
    // 256 are used.
    EXPECT_EQ(RefCompile(std::string(256, '?') + "*", EXPR_CAPACITY, 0).error, 0);
    // The '>' counts as an element: 63 + 1 fills the name capacity, 64 + 1 overflows it.
    EXPECT_EQ(RefCompile(std::string(63, '?') + ">", NAME_CAPACITY, OPT_NAME_MATCH).error, 0);
    EXPECT_EQ(RefCompile(std::string(64, '?') + ">", NAME_CAPACITY, OPT_NAME_MATCH).error,
              ERR_EXPRESSION_TOO_LONG);
}

struct NameCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// A name pattern is held to the start of the name unless it opens with '*', so "b*.txt>" fails on
// "ab.txt". In "a?[0-9]*>" the '?' takes the b of "ab7.c", the class takes the 7 and the '*'
// passes over ".c".
TEST(ReferenceMatch, Names) {
    const NameCase cases[] = {
        {"*.txt>", "Notes.TXT", true}, {"*.*>", "README", false}, {"ab*>", "xabc", false},
        {"b*.txt>", "ab.txt", false},  {"*.txt>", "a.txt1", false}, {"*.TXT>", "a.txt", true},
        {"a?[0-9]*>", "ab7.c", true},  {"a?[0-9]*>", "abc", false},
    };
    for (const NameCase& c : cases) {
        RefPattern p = RefCompile(c.pattern, NAME_CAPACITY, OPT_NAME_MATCH);
        ASSERT_EQ(p.error, 0) << c.pattern;
        EXPECT_EQ(RefMatchName(p, c.name, OPT_NAME_MATCH), c.matches) << c.pattern << " " << c.name;
    }
}

// `text` is a std::string so that a case can hold a NUL, and `options` steer only the scan, as the
// test compiles every pattern with options 0.
struct FileCase {
    const char* pattern;
    std::string text;
    unsigned options;
    std::vector<std::string> lines;
};

TEST(ReferenceMatch, FileExamples) {
    const unsigned A = OPT_ALL_LINES, L = OPT_LINE_NUMBERS, M = OPT_LIST_NONMATCHING;
    // A match that crosses a line end shows the line it started in but carries the number of the
    // line it ended in: "x>y" on "abx\nyz\n" gives "[2]  abx". With A the path stands on a line of
    // its own and the matches follow, indented.
    const FileCase cases[] = {
        {"a?d", "abxad abd\n", L, {"f:  [1]  abxad abd"}},
        {"<abc", "xabc\nabcd\n", L, {"f:  [2]  abcd"}},
        {"abc>", "xxabc\r\n", 0, {"f:  xxabc"}},
        {"x>y", "abx\nyz\n", L, {"f:  [2]  abx"}},
        {"a*b", "a\nb\n", M, {"f:  ** No match **"}},
        {"*", "one\n\nthree", A | L, {"f:", "  [1]  one", "  [2]  ", "  [3]  three"}},
        {"?", "\n\nx\n", L, {"f:  [3]  x"}},
        {"[^n]", "ab\r\n", 0, {"f:  ab"}},
        {"b", std::string("a\0b\n", 4), 0, {"f:  a\x01" "b"}},
        {"z", "", M, {"f:  ** No match **"}},
        // The crossing attempt fails in the last line: nothing is reported.
        {"c>d", "abc\nxx", M, {"f:  ** No match **"}},
        // A crossing attempt that fails resumes with the line after its start line.
        {"a>b", "a\na\nb\n", A | L, {"f:", "  [3]  a"}},
    };
    for (const FileCase& c : cases) {
        RefPattern p = RefCompile(c.pattern, EXPR_CAPACITY, 0);
        ASSERT_EQ(p.error, 0) << c.pattern;
        uint32_t found = 0;
        EXPECT_EQ(RefScanFile(p, "f", c.text, c.options, &found), c.lines) << c.pattern;
    }
}

TEST(ReferenceMatch, WindowAroundTheMatch) {
    std::string line(300, '.');
    line.replace(200, 3, "XYZ");
    RefPattern p = RefCompile("XYZ", EXPR_CAPACITY, OPT_CASE_SENSITIVE);
    uint32_t found = 0;
    std::vector<std::string> lines = RefScanFile(p, "f", line + "\n", OPT_CASE_SENSITIVE, &found);
    ASSERT_EQ(lines.size(), 1u);
    // The window is 128 bytes wide with the match in its middle: (128 - 3) / 2 = 62 bytes go
    // before offset 200, so it starts at 138 and leaves 63 after the match. Four dots mark each
    // side where the line goes on.
    EXPECT_EQ(lines[0], "f:  ...." + line.substr(138, 128) + "....");
    EXPECT_EQ(found, 1u);
}

TEST(ReferenceScanLines, ChunkCuts) {
    // A line longer than the look-back at the end of a full chunk is cut there.
    std::string longline(40000, 'a');
    std::vector<size_t> cuts;
    std::string s = RefScanLines(longline + "\nb", &cuts);
    // Three LFs are seen here: the forced one at 32768, the file's own after the other 7232 bytes,
    // and a forced one after "b". Only the first cuts a line, so `cuts` holds just that.
    EXPECT_EQ(s, std::string(32768, 'a') + "\n" + std::string(40000 - 32768, 'a') + "\nb\n");
    EXPECT_EQ(cuts, std::vector<size_t>{32768});   // the LF that no line of the file has
    // An LF within the last 2049 bytes of the chunk keeps the next line whole.
    std::string near = std::string(32768 - 2049, 'x') + "\n" + std::string(4000, 'y') + "\n";
    // The LF is at offset 30719, the first of the chunk's last 2049 bytes, so the chunk ends
    // behind it and the y line starts the next one.
    EXPECT_EQ(RefScanLines(near), near);
    std::string far = std::string(32768 - 2050, 'x') + "\n" + std::string(4000, 'y') + "\n";
    // One byte earlier the LF is out of reach. The chunk then holds 32768 - 30719 = 2049 of the y
    // bytes and is cut after them, which leaves 1951 for the next line.
    EXPECT_EQ(RefScanLines(far), std::string(32768 - 2050, 'x') + "\n" + std::string(2049, 'y') +
                                     "\n" + std::string(4000 - 2049, 'y') + "\n");
    // An empty file has no line at all, so no LF is forced.
    EXPECT_EQ(RefScanLines(""), "");
    EXPECT_EQ(RefScanLines("a\r"), "a\r\n");
}

}  // namespace
