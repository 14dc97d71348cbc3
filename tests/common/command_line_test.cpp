#include <gtest/gtest.h>

#include <string>

#include "common/command_line.h"

namespace {

struct Parsed {
    int rc;
    int overflow;
    SearchOptions options;
    std::string specs;
    std::string expression;
    std::string error;
};

Parsed Parse(const std::string& line, const char* switches, SearchOptions initial = 0) {
    char specs[TEXT_BUFFER_SIZE];
    char expression[TEXT_BUFFER_SIZE];
    char error[ERROR_TEXT_SIZE];
    CommandLineOutputs out = {specs, sizeof specs, expression, sizeof expression, error, sizeof error};
    Parsed p;
    p.options = initial;
    p.overflow = -1;
    p.rc = ParseCommandLine(line.c_str(), &out, &p.options, switches, &p.overflow);
    p.specs = specs;
    p.expression = expression;
    p.error = error;
    return p;
}

struct Case {
    const char* line;
    const char* switches;
    int rc;
    const char* specs;
    const char* expression;
    SearchOptions options;
    const char* error;
};

const char* const DIALOG = "/-";
const char* const CONSOLE = "-";

const Case kCases[] = {
    // Empty and blank lines leave everything empty.
    {"", DIALOG, 0, "", "", 0, ""},
    {" \t;; ", DIALOG, 0, "", "", 0, ""},
    // The first value token is the expression, even when it looks like a name.
    {"*.txt", DIALOG, 0, "", "*.txt", 0, ""},
    {"main src\\a.c src\\b.c", DIALOG, 0, "src\\a.c src\\b.c", "main", 0, ""},
    {";main", DIALOG, 0, "", "main", 0, ""},
    // F makes value tokens specifications; T makes the next one the expression.
    {"/f a b", DIALOG, 0, "a b", "", 0, ""},
    {"-F a -t e b", DIALOG, 0, "a b", "e", 0, ""},
    {"abc /t x", DIALOG, 2, "", "abc", 0, ""},
    {"abc /t", DIALOG, 0, "", "abc", 0, ""},
    {"\"\" x /t y", DIALOG, 2, "x", "", 0, ""},
    // Grouped letters in either case; only bits are set.
    {"/sng", DIALOG, 0, "", "", OPT_SUBDIRS | OPT_LINE_NUMBERS | OPT_GO, ""},
    {"-A -c /M -N /r -S -g -a", DIALOG, 0, "", "",
     OPT_ALL_LINES | OPT_CASE_SENSITIVE | OPT_LIST_NONMATCHING | OPT_LINE_NUMBERS |
         OPT_FAST_RESPONSE | OPT_SUBDIRS | OPT_GO,
     ""},
    // A bad letter names itself and the character before it; earlier effects stay.
    {"/x", DIALOG, 1, "", "", 0, "/x"},
    {"/sx", DIALOG, 1, "", "", OPT_SUBDIRS, "sx"},
    {"/s;n", DIALOG, 1, "", "", OPT_SUBDIRS, "s;"},
    {"-s-n", DIALOG, 1, "", "", OPT_SUBDIRS, "s-"},
    {"-s x -q", CONSOLE, 1, "", "x", OPT_SUBDIRS, "-q"},
    {"/n\"", DIALOG, 1, "", "", OPT_LINE_NUMBERS, "n\""},
    // A lone switch character is ignored.
    {"/ x -", DIALOG, 0, "", "x", 0, ""},
    // The console opens switches with "-" only: "/" begins a path.
    {"include /usr/include -n", CONSOLE, 0, "/usr/include", "include", OPT_LINE_NUMBERS, ""},
    {"/f a", CONSOLE, 0, "a", "/f", 0, ""},
    // Quoted expressions lose their quotes and do not disturb what follows.
    {"\"a b\" c d", DIALOG, 0, "c d", "a b", 0, ""},
    {"\"a b\"c", DIALOG, 0, "c", "a b", 0, ""},
    {"\"\" x", DIALOG, 0, "x", "", 0, ""},
    {"\"abc def", DIALOG, 0, "", "abc def", 0, ""},
    {"\"a^\"b\" c", DIALOG, 0, "c", "a^\"b", 0, ""},
    // Only a blank ends an unquoted expression; carets stay in the text.
    {"a\tb;c d", DIALOG, 0, "d", "a\tb;c", 0, ""},
    {"a^ b c", DIALOG, 0, "c", "a^ b", 0, ""},
    {"ab^", DIALOG, 0, "", "ab^", 0, ""},
    {"^-x f", DIALOG, 0, "f", "^-x", 0, ""},
    // Quoted specifications keep their quotes.
    {"x \"my files\\*.txt\" *.log", DIALOG, 0, "\"my files\\*.txt\" *.log", "x", 0, ""},
    {"x \"a\"\"b\"", DIALOG, 0, "\"a\" \"b\"", "x", 0, ""},
    {"x \"abc", DIALOG, 0, "\"abc", "x", 0, ""},
    {"x \"a^\" b\" c", DIALOG, 0, "\"a^\" b\" c", "x", 0, ""},
    // An empty quoted specification is dropped, but a later one still gets its blank.
    {"x \"\" y", DIALOG, 0, " y", "x", 0, ""},
    {"x \"\"", DIALOG, 0, "", "x", 0, ""},
    {"x \"", DIALOG, 0, "", "x", 0, ""},
    {"x a \"\" b", DIALOG, 0, "a b", "x", 0, ""},
    // Semicolons separate only where a token would begin.
    {"x a;b ;c; d", DIALOG, 0, "a;b c; d", "x", 0, ""},
    // A caret before a blank keeps the blank in the specification.
    {"x my^ file next", DIALOG, 0, "my^ file next", "x", 0, ""},
};

TEST(ParseCommandLine, EdgeCases) {
    for (const Case& c : kCases) {
        Parsed p = Parse(c.line, c.switches);
        SCOPED_TRACE(std::string("line: [") + c.line + "] switches: " + c.switches);
        EXPECT_EQ(p.rc, c.rc);
        EXPECT_EQ(p.specs, c.specs);
        EXPECT_EQ(p.expression, c.expression);
        EXPECT_EQ(p.options, c.options);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.overflow, 0);
    }
}

TEST(ParseCommandLine, MergesIntoOptionsAndEmptiesStaleOutputs) {
    char specs[16] = "old specs";
    char expression[16] = "old expression";
    char error[8] = "old";
    CommandLineOutputs out = {specs, sizeof specs, expression, sizeof expression, error, sizeof error};
    SearchOptions options = OPT_NESTED | OPT_ALL_LINES;
    EXPECT_EQ(ParseCommandLine("-s", &out, &options, DIALOG, nullptr), 0);
    EXPECT_EQ(options, (SearchOptions)(OPT_NESTED | OPT_ALL_LINES | OPT_SUBDIRS));
    EXPECT_STREQ(specs, "");
    EXPECT_STREQ(expression, "");
    EXPECT_STREQ(error, "");
}

TEST(ParseCommandLine, ThirtyTwoSpecificationsFitAndTheThirtyThirdFails) {
    std::string line = "x";
    for (int i = 0; i < MAX_FILE_SPECS - 1; i++) line += " f";
    line += " \"\"";  // a dropped specification counts too
    Parsed ok = Parse(line, DIALOG);
    EXPECT_EQ(ok.rc, 0);
    EXPECT_EQ(ok.specs.size(), (size_t)(2 * (MAX_FILE_SPECS - 1) - 1));

    Parsed over = Parse(line + " g", DIALOG);
    EXPECT_EQ(over.rc, ERR_TOO_MANY_SPECS);
    EXPECT_EQ(over.error, "");
    EXPECT_EQ(over.specs, ok.specs);
}

// Buffers with guard bytes behind their stated size.
struct Guarded {
    char bytes[TEXT_BUFFER_SIZE + 8];
    unsigned size;
    void Init(unsigned s) {
        size = s;
        for (char& b : bytes) b = '#';
    }
    bool GuardIntact() const {
        for (unsigned i = size; i < sizeof bytes; i++) {
            if (bytes[i] != '#') return false;
        }
        return true;
    }
};

TEST(ParseCommandLine, NeverWritesPastAnOutputAndReportsTheCut) {
    struct CapCase {
        std::string line;
        unsigned specSize, exprSize, errorSize;
        int rc;
        const char* specs;
        const char* expression;
        const char* error;
        int overflow;
    } cases[] = {
        {"abcdef", 8, 4, 3, 0, "", "abc", "", 1},
        {"abc", 8, 4, 3, 0, "", "abc", "", 0},
        {"x 12345 678", 8, 4, 3, 0, "12345 6", "x", "", 1},
        {"x 123 567", 8, 4, 3, 0, "123 567", "x", "", 0},
        {"x 1234567 \"\" a", 8, 4, 3, 0, "1234567", "x", "", 1},
        {"/q", 8, 4, 2, 1, "", "", "/", 1},
        {"/q", 8, 4, 1, 1, "", "", "", 1},
        // Output longer than the input: blanks put between quoted specifications.
        {"x \"a\"\"b\"\"c\"\"d\"\"e\"", 16, 4, 3, 0, "\"a\" \"b\" \"c\" \"d\"", "x", "", 1},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.line);
        Guarded specs, expression, error;
        specs.Init(c.specSize);
        expression.Init(c.exprSize);
        error.Init(c.errorSize);
        CommandLineOutputs out = {specs.bytes, specs.size, expression.bytes, expression.size,
                                  error.bytes, error.size};
        SearchOptions options = 0;
        int overflow = -1;
        EXPECT_EQ(ParseCommandLine(c.line.c_str(), &out, &options, DIALOG, &overflow), c.rc);
        EXPECT_STREQ(specs.bytes, c.specs);
        EXPECT_STREQ(expression.bytes, c.expression);
        EXPECT_STREQ(error.bytes, c.error);
        EXPECT_EQ(overflow, c.overflow);
        EXPECT_TRUE(specs.GuardIntact());
        EXPECT_TRUE(expression.GuardIntact());
        EXPECT_TRUE(error.GuardIntact());
    }
}

TEST(ParseCommandLine, FullSizeTextsFitTheirBuffersExactly) {
    std::string longest(TEXT_BUFFER_SIZE - 1, 'e');
    Parsed fits = Parse(longest + " " + std::string(TEXT_BUFFER_SIZE - 1, 's'), CONSOLE);
    EXPECT_EQ(fits.overflow, 0);
    EXPECT_EQ(fits.expression, longest);
    EXPECT_EQ(fits.specs.size(), (size_t)(TEXT_BUFFER_SIZE - 1));

    Parsed cut = Parse("e -f " + std::string(TEXT_BUFFER_SIZE - 2, 's') + " t", CONSOLE);
    EXPECT_EQ(cut.rc, 0);
    EXPECT_EQ(cut.overflow, 1);
    EXPECT_EQ(cut.specs.size(), (size_t)(TEXT_BUFFER_SIZE - 1));
}

}  // namespace
