// Compiler behaviour: the elements each pattern yields, every error with the
// count and text pointer it leaves, class membership, and block ownership on
// failure (through a counting heap installed as PatternMemory).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "pattern/compiler.h"

namespace {

// One expected element, checked field by field. In the tables, gap is 1 on the first element of a
// plain pattern and on one that follows a '*', but 0 on the element a lone '*' yields. fold is 1
// only for a literal that holds an ASCII letter and is compiled without case sensitivity; classes
// keep 0 because both cases are entered in their table.
struct Want {
    int kind;
    int length;
    int gap;
    int fold;
    std::string data;   // EK_CHAR: the character; EK_STRING: the text; EK_CLASS: its members
};

// Both ends are included. The counter is an int, so a hi of 255 still ends the loop, which a char
// counter could not promise.
std::string Range(int lo, int hi) {
    std::string s;
    for (int c = lo; c <= hi; c++) s += (char)c;
    return s;
}

// Builds the complement in ascending code order, the same order Members uses, so the two strings
// can be compared directly.
std::string AllExcept(const std::string& left_out) {
    std::string s;
    for (int c = 0; c < 256; c++) {
        if (left_out.find((char)c) == std::string::npos) s += (char)c;
    }
    return s;
}

// Members of a class table in code order; only 0 and 1 are valid entries.
std::string Members(const PatternElement& e) {
    // The string comes out sorted by code and without duplicates, whatever the order in the
    // pattern: "[?*]" gives "*?", since '*' is 42 and '?' is 63. A bad entry is reported without
    // stopping the scan.
    std::string s;
    const unsigned char* table = ElementTable(&e);
    for (int c = 0; c < 256; c++) {
        EXPECT_TRUE(table[c] == 0 || table[c] == 1) << "entry " << c;
        if (table[c]) s += (char)c;
    }
    return s;
}

// Brings the payload of each kind to one string form for comparison with Want::data. Text is
// copied by its length, not up to a terminator, so "a^0b" keeps its three characters including the
// code 0. Kinds without a payload give an empty string.
std::string DataOf(const PatternElement& e) {
    switch (e.kind) {
    case EK_CHAR: return std::string(1, (char)ElementChar(&e));
    case EK_STRING: return std::string((const char*)ElementText(&e), (size_t)e.length);
    case EK_CLASS: return Members(e);
    default: return "";
    }
}

std::string Show(const std::string& s) {
    std::string out;
    // The unsigned loop variable matters: with a signed char, 0xC9 would be negative and c >> 4
    // would index before the digit string. As it is, 0xC9 prints as \xc9.
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            out += (char)c;
        } else {
            out += "\\x";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        }
    }
    return out;
}

// Everything one compile leaves behind. Only the first count elements are meaningful, and blocks
// they own stay allocated until ReleasePattern is called on them.
struct Compiled {
    int result;
    int count;
    PatternElement elements[EXPR_CAPACITY];
    const char* text_after;
};

void CompileInto(Compiled* c, const std::string& pattern, unsigned options,
                 int capacity = EXPR_CAPACITY) {
    // An impossible count, so a compile that never sets it fails the comparison instead of passing
    // on a leftover value, notably where 0 is expected.
    c->count = -7;
    // The pointer goes into the caller's string. A test that reads text_after must therefore keep
    // that string in a variable; one that passes a literal gets a temporary that is gone when the
    // call returns.
    c->text_after = pattern.c_str();
    c->result = CompilePattern(&c->text_after, c->elements, &c->count, capacity, options);
}

// The pattern is a plain C string, so it cannot hold a code 0 itself; cases that need one write it
// as an escape such as ^0.
struct ElementsCase {
    const char* pattern;
    unsigned options;
    std::vector<Want> want;
};

// With this option the first element gets gap 0 unless a '*' precedes it: "a" expects gap 0 here
// and gap 1 without the option.
const unsigned NAME = OPT_NAME_MATCH;
const unsigned CS = OPT_CASE_SENSITIVE;

// Numeric escapes are decoded first and then treated like the typed character, whereas ^ before a
// metacharacter makes it literal: "^42" is '*' and yields EK_ANYTHING, but "^*" is the character
// '*'. Likewise "[a^45c]" is the range a to c, as 45 is '-'. Values wrap modulo 256: 321 - 256 =
// 65, 'A', folded to "a". In "[X-c]" the range covers X to c, and the case twins add A to C and x
// to z.
std::vector<ElementsCase> ElementsCases() {
    return {
        // The worked examples; names are given with their appended '>'.
        {"abc", 0, {{EK_STRING, 3, 1, 1, "abc"}}},
        {"Hello*World", 0, {{EK_STRING, 5, 1, 1, "hello"}, {EK_STRING, 5, 1, 1, "world"}}},
        {"<a?b", 0,
         {{EK_LINE_START, 0, 1, 0, ""}, {EK_CHAR, 1, 0, 1, "a"}, {EK_ANY_CHAR, 1, 0, 0, ""},
          {EK_CHAR, 1, 0, 1, "b"}}},
        {"[a-z~]x", CS, {{EK_CLASS, 1, 1, 0, Range('a', 'z') + "~"}, {EK_CHAR, 1, 0, 0, "x"}}},
        {"[~0-9]", 0, {{EK_CLASS, 1, 1, 0, AllExcept(Range('0', '9'))}}},
        {"^*^^>", 0, {{EK_STRING, 2, 1, 0, "*^"}, {EK_LINE_END, 1, 0, 0, ""}}},
        {"a^tb", 0, {{EK_STRING, 3, 1, 1, "a\tb"}}},
        {"*", 0, {{EK_ANYTHING, 1, 0, 0, ""}}},
        {"*.txt>", NAME, {{EK_STRING, 4, 1, 1, ".txt"}, {EK_LINE_END, 1, 0, 0, ""}}},
        {"a?[0-9]*>", NAME,
         {{EK_CHAR, 1, 0, 1, "a"}, {EK_ANY_CHAR, 1, 0, 0, ""}, {EK_CLASS, 1, 0, 0, Range('0', '9')},
          {EK_LINE_END, 1, 1, 0, ""}}},
        // Literals and gaps.
        {"   ", 0, {{EK_STRING, 3, 1, 0, "   "}}},
        {"a", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"ab", 0, {{EK_STRING, 2, 1, 1, "ab"}}},
        {"**", 0, {{EK_ANYTHING, 1, 0, 0, ""}}},
        {"a*", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"*a", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"a", NAME, {{EK_CHAR, 1, 0, 1, "a"}}},
        {"*a", NAME, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"Hello", CS, {{EK_STRING, 5, 1, 0, "Hello"}}},
        {"123", 0, {{EK_STRING, 3, 1, 0, "123"}}},
        {"\xC9\xE9", 0, {{EK_STRING, 2, 1, 0, "\xC9\xE9"}}},
        {"<>", 0, {{EK_LINE_START, 0, 1, 0, ""}, {EK_LINE_END, 1, 0, 0, ""}}},
        {"a^nb", 0, {{EK_CHAR, 1, 1, 1, "a"}, {EK_LINE_END, 1, 0, 0, ""}, {EK_CHAR, 1, 0, 1, "b"}}},
        {"a\nb", 0, {{EK_CHAR, 1, 1, 1, "a"}, {EK_LINE_END, 1, 0, 0, ""}, {EK_CHAR, 1, 0, 1, "b"}}},
        // An LF stays the line end even behind a plain escape.
        {"a^\nb", 0, {{EK_CHAR, 1, 1, 1, "a"}, {EK_LINE_END, 1, 0, 0, ""}, {EK_CHAR, 1, 0, 1, "b"}}},
        // Escapes.
        {"^^", 0, {{EK_CHAR, 1, 1, 0, "^"}}},
        {"^*", 0, {{EK_CHAR, 1, 1, 0, "*"}}},
        {"^N", CS, {{EK_CHAR, 1, 1, 0, "N"}}},
        {"^X41", CS, {{EK_STRING, 3, 1, 0, "X41"}}},
        {"^65", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"^x41", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"^321", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"^x41", CS, {{EK_CHAR, 1, 1, 0, "A"}}},
        {"^r^t", 0, {{EK_STRING, 2, 1, 0, "\r\t"}}},
        {"^xfF1", 0, {{EK_CHAR, 1, 1, 0, "\xF1"}}},
        // Numbers of any length, taken modulo 256 (10^20 - 1 is 255 modulo 256).
        {"^99999999999999999999", 0, {{EK_CHAR, 1, 1, 0, "\xFF"}}},
        {"^0000000000000000000065b", 0, {{EK_STRING, 2, 1, 1, "ab"}}},
        {"^x123456789abcdef0123456789abcdef41", 0, {{EK_CHAR, 1, 1, 1, "a"}}},
        {"^42", 0, {{EK_ANYTHING, 1, 0, 0, ""}}},
        {"a^42b", 0, {{EK_CHAR, 1, 1, 1, "a"}, {EK_CHAR, 1, 1, 1, "b"}}},
        {"^62", 0, {{EK_LINE_END, 1, 1, 0, ""}}},
        {"^10", 0, {{EK_LINE_END, 1, 1, 0, ""}}},
        {"^n", 0, {{EK_LINE_END, 1, 1, 0, ""}}},
        {"^91a]", 0, {{EK_CLASS, 1, 1, 0, "Aa"}}},
        {"^94n", 0, {{EK_STRING, 2, 1, 1, "^n"}}},   // a produced ^ begins no escape
        {"^x3c^x3e", 0, {{EK_LINE_START, 0, 1, 0, ""}, {EK_LINE_END, 1, 0, 0, ""}}},
        // A code 0 from an escape is a character; the pattern ends only at its terminator.
        {"a^0b", 0, {{EK_STRING, 3, 1, 1, std::string("a\0b", 3)}}},
        {"^256", 0, {{EK_CHAR, 1, 1, 0, std::string(1, '\0')}}},
        {"^x100?", 0, {{EK_CHAR, 1, 1, 0, std::string(1, '\0')}, {EK_ANY_CHAR, 1, 0, 0, ""}}},
        {"[^0a]", CS, {{EK_CLASS, 1, 1, 0, std::string("\0a", 2)}}},
        // Classes.
        {"[z-a]", CS, {{EK_CLASS, 1, 1, 0, Range('a', 'z')}}},
        {"[a-d-h]", CS, {{EK_CLASS, 1, 1, 0, Range('a', 'h')}}},
        {"[aa]", CS, {{EK_CLASS, 1, 1, 0, "a"}}},
        {"[a~]", CS, {{EK_CLASS, 1, 1, 0, "a~"}}},
        {"[~a]", CS, {{EK_CLASS, 1, 1, 0, AllExcept("a")}}},
        {"[~~a]", CS, {{EK_CLASS, 1, 1, 0, AllExcept("a")}}},
        {"[^~a]", CS, {{EK_CLASS, 1, 1, 0, "a~"}}},
        {"[^]]", CS, {{EK_CLASS, 1, 1, 0, "]"}}},
        {"[^-]", CS, {{EK_CLASS, 1, 1, 0, "-"}}},
        {"[[]", CS, {{EK_CLASS, 1, 1, 0, "["}}},
        {"[?*]", CS, {{EK_CLASS, 1, 1, 0, "*?"}}},
        {"[<>^n]", CS, {{EK_CLASS, 1, 1, 0, "\n<>"}}},
        {"[\n]", CS, {{EK_CLASS, 1, 1, 0, "\n"}}},
        // Entries already at the member value are left alone, not flipped back.
        {"[ca-e]", CS, {{EK_CLASS, 1, 1, 0, Range('a', 'e')}}},
        {"[~a-cb]", CS, {{EK_CLASS, 1, 1, 0, AllExcept("abc")}}},
        {"[A-z]", 0, {{EK_CLASS, 1, 1, 0, Range('A', 'z')}}},
        {"[~A-z]", 0, {{EK_CLASS, 1, 1, 0, AllExcept(Range('A', 'z'))}}},
        {"[a^93", CS, {{EK_CLASS, 1, 1, 0, "a"}}},
        {"[a^45c]", CS, {{EK_CLASS, 1, 1, 0, "abc"}}},
        {"[^126a]", CS, {{EK_CLASS, 1, 1, 0, AllExcept("a")}}},
        {"[a]", CS, {{EK_CLASS, 1, 1, 0, "a"}}},
        {"[a]", 0, {{EK_CLASS, 1, 1, 0, "Aa"}}},
        {"[A]", 0, {{EK_CLASS, 1, 1, 0, "Aa"}}},
        {"[aA]", 0, {{EK_CLASS, 1, 1, 0, "Aa"}}},
        {"[0-9]", 0, {{EK_CLASS, 1, 1, 0, Range('0', '9')}}},
        {"[~a-z]", 0, {{EK_CLASS, 1, 1, 0, AllExcept(Range('A', 'Z') + Range('a', 'z'))}}},
        {"[X-c]", 0, {{EK_CLASS, 1, 1, 0, Range('A', 'C') + Range('X', 'c') + Range('x', 'z')}}},
        {"[\xC9]", 0, {{EK_CLASS, 1, 1, 0, "\xC9"}}},
    };
}

TEST(CompilePattern, YieldsTheElementsOfEachPattern) {
    for (const ElementsCase& tc : ElementsCases()) {
        SCOPED_TRACE(Show(tc.pattern));
        Compiled c;
        // One named copy serves both the compile and the pointer check below, which compares
        // addresses and so needs the same buffer.
        std::string pattern = tc.pattern;
        CompileInto(&c, pattern, tc.options);
        // Fatal, since after a failure the elements compared below need not exist.
        ASSERT_EQ(c.result, 0);
        EXPECT_EQ(c.text_after, pattern.c_str() + pattern.size()) << "text rests on the terminator";
        // Fatal as well: the loop indexes the compiled elements by the expected size and would
        // read unset ones if the counts differed.
        ASSERT_EQ(c.count, (int)tc.want.size());
        for (size_t i = 0; i < tc.want.size(); i++) {
            SCOPED_TRACE(i);
            const PatternElement& e = c.elements[i];
            EXPECT_EQ(e.kind, tc.want[i].kind);
            EXPECT_EQ(e.length, tc.want[i].length);
            EXPECT_EQ(e.gap, tc.want[i].gap);
            EXPECT_EQ(e.fold, tc.want[i].fold);
            // Both sides go through Show, so a mismatch in control or high codes prints readably.
            EXPECT_EQ(Show(DataOf(e)), Show(tc.want[i].data));
        }
        ReleasePattern(c.elements, c.count);
    }
}

TEST(CompilePattern, StoredTextIsTerminatedAfterItsLength) {
    Compiled c;
    // Three characters are stored: 'x', code 0 and 'y'. The terminator is thus at index 3, and the
    // inner 0 at index 1 must not be mistaken for it.
    CompileInto(&c, "x^0y", 0);
    ASSERT_EQ(c.result, 0);
    // The kind is settled first because ElementText is meaningful only for an element that holds
    // text.
    ASSERT_EQ(c.elements[0].kind, EK_STRING);
    EXPECT_EQ(ElementText(&c.elements[0])[3], 0);
    ReleasePattern(c.elements, c.count);
}

// One failing compile. Capacity varies per case because some faults appear only when the element
// array is full.
struct ErrorCase {
    const char* pattern;
    int capacity;
    int result;
    int count;   // completed elements left in *count
};

TEST(CompilePattern, ReportsEachErrorAndLeavesTheTextPointer) {
    // The two lengths straddle the limit on a literal run: 1023 characters are accepted and 1024
    // refused.
    const std::string run1023(1023, 'q');
    const std::string run1024(1024, 'q');
    const ErrorCase cases[] = {
        {"^", EXPR_CAPACITY, ERR_EXPRESSION_INCOMPLETE, 0},
        {"ab^", EXPR_CAPACITY, ERR_EXPRESSION_INCOMPLETE, 0},
        {"a?^", EXPR_CAPACITY, ERR_EXPRESSION_INCOMPLETE, 2},
        {"[a^", EXPR_CAPACITY, ERR_EXPRESSION_INCOMPLETE, 0},
        {"^xg", EXPR_CAPACITY, ERR_INVALID_HEX, 0},
        {"?^x", EXPR_CAPACITY, ERR_INVALID_HEX, 1},
        {"]", EXPR_CAPACITY, ERR_NO_CLASS_OPEN, 0},
        {"a]", EXPR_CAPACITY, ERR_NO_CLASS_OPEN, 1},
        {"^93", EXPR_CAPACITY, ERR_NO_CLASS_OPEN, 0},
        {"[]", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"[~]", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"[-a]", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"[a-]", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"[a--b]", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"[abc", EXPR_CAPACITY, ERR_INVALID_CLASS, 0},
        {"x[a", EXPR_CAPACITY, ERR_INVALID_CLASS, 1},
        {"???", 2, ERR_EXPRESSION_TOO_LONG, 2},
        {"ab?cd", 2, ERR_EXPRESSION_TOO_LONG, 2},
        {"a?[b]", 2, ERR_EXPRESSION_TOO_LONG, 2},
        // A fault in the element being built is found before the capacity test;
        // a run ended by a metacharacter is committed before that character is handled.
        {"??[]", 2, ERR_INVALID_CLASS, 2},
        {"??ab^", 2, ERR_EXPRESSION_INCOMPLETE, 2},
        {"??ab]", 2, ERR_EXPRESSION_TOO_LONG, 2},
        // The first error in reading order wins.
        {"]^", EXPR_CAPACITY, ERR_NO_CLASS_OPEN, 0},
        {"[^x]", EXPR_CAPACITY, ERR_INVALID_HEX, 0},
        {"*", 0, ERR_EXPRESSION_TOO_LONG, 0},
    };
    for (const ErrorCase& tc : cases) {
        SCOPED_TRACE(Show(tc.pattern));
        Compiled c;
        std::string pattern = tc.pattern;
        CompileInto(&c, pattern, 0, tc.capacity);
        EXPECT_EQ(c.result, tc.result);
        EXPECT_EQ(c.count, tc.count);
        EXPECT_EQ(c.text_after, pattern.c_str()) << "failure leaves the text pointer";
        // Elements completed before the error belong to the caller, who must release them even
        // though the compile failed.
        ReleasePattern(c.elements, c.count);
    }
    // Long literal runs: the limit is on one run, not on the pattern.
    Compiled c;
    CompileInto(&c, run1023, 0);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.elements[0].length, MAX_LITERAL);
    // The same Compiled is used again below, and the next compile overwrites its elements, so
    // their blocks have to be given back first.
    ReleasePattern(c.elements, c.count);
    CompileInto(&c, run1024, 0);
    EXPECT_EQ(c.result, ERR_STRING_TOO_LONG);
    EXPECT_EQ(c.count, 0);
    // The one completed element is the '?', which owns no block, so nothing needs releasing before
    // the next compile.
    CompileInto(&c, "?" + run1024, 0);
    EXPECT_EQ(c.result, ERR_STRING_TOO_LONG);
    EXPECT_EQ(c.count, 1);
    // 2047 characters in all, accepted because the '?' splits them into two runs of 1023, giving
    // three elements.
    CompileInto(&c, run1023 + "?" + run1023, 0);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.count, 3);
    ReleasePattern(c.elements, c.count);
}

TEST(CompilePattern, EmptyPatternLeavesCountAsItWas) {
    PatternElement e[1];
    int count = 42;
    const char* text = "";
    // Unlike the errors above, which store the number of completed elements, this one returns
    // without touching count.
    EXPECT_EQ(CompilePattern(&text, e, &count, 1, 0), ERR_NO_EXPRESSION);
    EXPECT_EQ(count, 42);
}

TEST(CompilePattern, FillsExactlyItsCapacity) {
    // The smallest array and the two capacities named by the library's constants.
    for (int capacity : {1, (int)NAME_CAPACITY, (int)EXPR_CAPACITY}) {
        SCOPED_TRACE(capacity);
        // One slot more than the compiler is told about; it holds the guard.
        std::vector<PatternElement> e((size_t)capacity + 1);
        const PatternElement guard = {99, 99, 99, 99, 99};
        e[(size_t)capacity] = guard;
        // A '?' takes no block, so these elements can be compiled over repeatedly without a
        // release in between.
        std::string full(capacity, '?');
        int count = 0;
        const char* text = full.c_str();
        EXPECT_EQ(CompilePattern(&text, e.data(), &count, capacity, 0), 0);
        EXPECT_EQ(count, capacity);
        // A trailing '*' completes nothing, so it still fits.
        std::string starred = full + "*";
        // The pointer has to be set anew for each compile, since the successful one before left it
        // on the terminator of its own string.
        text = starred.c_str();
        EXPECT_EQ(CompilePattern(&text, e.data(), &count, capacity, 0), 0);
        std::string over = full + "?";
        text = over.c_str();
        EXPECT_EQ(CompilePattern(&text, e.data(), &count, capacity, 0), ERR_EXPRESSION_TOO_LONG);
        EXPECT_EQ(count, capacity);
        EXPECT_EQ(e[(size_t)capacity].kind, 99) << "nothing written past the capacity";
    }
}

// The steps build on each other: each expected set includes what earlier steps left. 'q' without
// case sensitivity sets Q and q, 'Q' clears both again, and the two case-sensitive steps then set
// them one at a time. '[' and '{' differ by 32 just as letter twins do, as do 0xC9 and 0xE9, yet
// each flips alone because only ASCII letters have twins.
TEST(ToggleClassMember, FlipsALetterWithItsTwinUnlessCaseSensitive) {
    unsigned char table[CLASS_TABLE_SIZE] = {0};
    // The element's data is the address of the local table. The table is not a heap block, so this
    // element must never reach ReleasePattern.
    PatternElement e = {EK_CLASS, 1, 0, 0, (ElementData)(uintptr_t)table};
    struct {
        unsigned character;
        int case_sensitive;
        std::string members_after;
    } steps[] = {
        {'q', 0, "Qq"},   {'Q', 0, ""},      {'Q', 1, "Q"},   {'q', 1, "Qq"},
        {'[', 0, "Q[q"},  {'{', 0, "Q[q{"},  {0xC9, 0, std::string("Q[q{\xC9")},
        {0xE9, 1, "Q[q{\xC9\xE9"},
    };
    for (const auto& step : steps) {
        ToggleClassMember(&e, step.character, step.case_sensitive);
        EXPECT_EQ(Show(Members(e)), Show(step.members_after)) << "after " << step.character;
    }
}

// A heap that counts blocks and can be told to refuse one.
struct CountingHeap {
    // Blocks actually handed out. A refused request is not included, so a balanced run ends with
    // released equal to taken even when a refusal was forced.
    static int taken;
    static int released;
    static int refuse_at;   // take number (from 1) that fails; 0 for none
    // Requests made, granted or not; refuse_at is compared with this number.
    static int takes;
    static void* Take(unsigned size) {
        takes++;
        if (refuse_at != 0 && takes == refuse_at) return nullptr;
        taken++;
        return malloc(size);
    }
    static void Release(void* block) {
        // Counts calls, not blocks: releasing a null pointer or the same block twice would also
        // raise it and upset the comparison with taken.
        released++;
        free(block);
    }
};
int CountingHeap::taken, CountingHeap::released, CountingHeap::refuse_at, CountingHeap::takes;
// The heap interface is a pair of plain function pointers without a context argument, which is why
// the counters are static.
const PatternHeap CountingPatternHeap = {CountingHeap::Take, CountingHeap::Release};

// Swaps the global PatternMemory for the counting heap during each test. Blocks taken in a test
// must be released before it ends, while the heap they came from is still installed.
class CompileBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = PatternMemory;
        PatternMemory = &CountingPatternHeap;
        CountingHeap::taken = CountingHeap::released = CountingHeap::takes = 0;
        // The counters outlive a test, so a refusal set by an earlier one would otherwise strike
        // here.
        CountingHeap::refuse_at = 0;
    }
    // Runs after a fatal assertion too, so later tests get the previous heap back in any case.
    void TearDown() override { PatternMemory = saved_; }
    const PatternHeap* saved_ = nullptr;
};

TEST_F(CompileBlocks, SingleCharactersAndMetacharactersTakeNothing) {
    Compiled c;
    CompileInto(&c, "a?<>*b", 0);
    ASSERT_EQ(c.result, 0);
    // Checks requests rather than granted blocks, so even an attempt would show. A single
    // character is kept in the element itself.
    EXPECT_EQ(CountingHeap::takes, 0);
}

TEST_F(CompileBlocks, FailedCompileLeaksNothingOnceCompletedElementsAreReleased) {
    const std::string long_run = "ab[cd]" + std::string(1024, 'z');
    // Paired by index with the capacities below; the two arrays must stay the same length and
    // order. "ab[cd]?ef" fails only because its capacity is 3 and "ef" would be the fourth
    // element. The last entry points into long_run, which must outlive the loop.
    const char* failing[] = {
        "ab[cd]ef^",  "ab[cd]ef^xz", "ab[cd]ef]", "ab[cd]ef[x-]", "ab[cd]ef[xy",
        "ab[cd]?ef",  "ab[cd][ef]",  "ab[cd]ef",  long_run.c_str(),
    };
    const int capacities[] = {EXPR_CAPACITY, EXPR_CAPACITY, EXPR_CAPACITY, EXPR_CAPACITY,
                              EXPR_CAPACITY, 3,             2,             2,
                              EXPR_CAPACITY};
    for (size_t i = 0; i < sizeof failing / sizeof failing[0]; i++) {
        SCOPED_TRACE(failing[i]);
        CountingHeap::taken = CountingHeap::released = 0;
        Compiled c;
        CompileInto(&c, failing[i], 0, capacities[i]);
        EXPECT_GT(c.result, 0);
        ReleasePattern(c.elements, c.count);
        // Rules out an empty success: without any block taken, the equality below would hold
        // trivially.
        EXPECT_GT(CountingHeap::taken, 0);
        // ReleasePattern sees only the completed elements, so a block taken for the unfinished one
        // must have been given back by the compile itself.
        EXPECT_EQ(CountingHeap::released, CountingHeap::taken);
    }
}

TEST_F(CompileBlocks, RefusedBlockIsOutOfMemoryWithTheCompletedElements) {
    // Blocks are taken for "ab", [cd], "ef" and [g], in that order.
    const std::string pattern = "ab[cd]ef?[g]";
    // Indexed by refuse - 1. The last step is from 2 to 4, not 3: once "ef" has its block, the '?'
    // completes without needing one, and only then does [g] ask for the fourth.
    const int completed_before[] = {0, 1, 2, 4};
    for (int refuse = 1; refuse <= 4; refuse++) {
        SCOPED_TRACE(refuse);
        // takes must restart as well, because refuse_at counts requests from the start of this
        // compile.
        CountingHeap::taken = CountingHeap::released = CountingHeap::takes = 0;
        CountingHeap::refuse_at = refuse;
        Compiled c;
        CompileInto(&c, pattern, 0);
        EXPECT_EQ(c.result, ERR_OUT_OF_MEMORY);
        EXPECT_EQ(c.count, completed_before[refuse - 1]);
        EXPECT_EQ(c.text_after, pattern.c_str());
        ReleasePattern(c.elements, c.count);
        EXPECT_EQ(CountingHeap::released, CountingHeap::taken);
    }
}

TEST_F(CompileBlocks, ReleasePatternGivesBackEveryBlockOnce) {
    Compiled c;
    CompileInto(&c, "ab[cd]?ef", 0);
    ASSERT_EQ(c.result, 0);
    // One block each for "ab", [cd] and "ef"; the '?' needs none.
    EXPECT_EQ(CountingHeap::taken, 3);
    ReleasePattern(c.elements, c.count);
    // The second call gets the same elements and count. The total stays at 3 only if the first
    // call left the elements without blocks to release.
    ReleasePattern(c.elements, c.count);
    EXPECT_EQ(CountingHeap::released, 3);
}

}  // namespace
