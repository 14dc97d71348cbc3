/*
 * Each comparison compiles one pattern with the real compiler and with the model, runs both
 * results where matching is asked for, and returns a text about the first difference found.
 * CompareCompile swaps a counting heap into PatternMemory to check that blocks balance, while
 * CompareName and CompareLines compile through CompileReal with the heap already set. CompareLines
 * drives MatchText through the Whole callbacks, which share one WholeText and collect matches as
 * offsets that can be set against the model's. Compiled elements go to ReleasePattern even after a
 * failed compile, since those finished before the error may own blocks.
 */
#include "reference/compare_real.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pattern/compiler.h"
#include "pattern/matcher.h"

namespace {

// The heap callbacks get no context argument, so the tallies are shared here; CompareCompile
// zeroes them first, and only one comparison may run at a time.
long Taken = 0, Released = 0;
void* CountingTake(unsigned size) {
    Taken++;
    return malloc(size ? size : 1);
}
void CountingRelease(void* block) {
    if (block) Released++;
    free(block);
}
const PatternHeap CountingHeap = {CountingTake, CountingRelease};

std::string Num(long v) { return std::to_string(v); }

// The order matters: kind decides which accessor may be read, and equal lengths must be known
// before memcmp reads the text.
std::string CompareElement(const PatternElement& real, const RefElement& ref, int index) {
    std::string at = "element " + Num(index) + ": ";
    if (real.kind != ref.kind) return at + "kind " + Num(real.kind) + " want " + Num(ref.kind);
    if (real.length != ref.length)
        return at + "length " + Num(real.length) + " want " + Num(ref.length);
    if (real.gap != ref.gap) return at + "gap " + Num(real.gap) + " want " + Num(ref.gap);
    if ((ref.kind == EK_CHAR || ref.kind == EK_STRING) && real.fold != ref.fold)
        return at + "fold " + Num(real.fold) + " want " + Num(ref.fold);
    // The cast keeps bytes above 127 positive: 0xE9 is 233 here, but -23 as a signed char.
    if (ref.kind == EK_CHAR && ElementChar(&real) != (unsigned char)ref.text[0])
        return at + "char " + Num(ElementChar(&real)) + " want " + Num((unsigned char)ref.text[0]);
    if (ref.kind == EK_STRING) {
        const unsigned char* t = ElementText(&real);
        if (!t) return at + "no text";
        if (memcmp(t, ref.text.data(), ref.text.size()) != 0 || t[ref.text.size()] != 0)
            return at + "text differs";
    }
    if (ref.kind == EK_CLASS) {
        const unsigned char* table = ElementTable(&real);
        if (!table) return at + "no table";
        for (int c = 0; c < 256; c++)
            if ((table[c] != 0) != (ref.table[c] != 0))
                return at + "class entry " + Num(c) + " is " + Num(table[c]);
    }
    return "";
}

// A ScanSide over one region holding the whole text; the saved position is a
// plain copy, since the region never changes.
struct WholeText {
    std::string* text;
    int filled;
    // Set from the first save until a restore or report; WholeReport also reads it as the sign
    // that the match crossed a line.
    int held;
    ReadState saved;
    std::vector<RefMatch> matches;
    const unsigned char* saved_match_start;
    const unsigned char* saved_line_start;
    const unsigned char* saved_line_end;
};

int WholeFill(void* context, ReadState* rs) {
    WholeText* w = (WholeText*)context;
    // The region is handed out once. Empty text is refused too, because text_end points at the
    // last byte and there is none.
    if (w->filled || w->text->empty()) return RC_NO_MATCH;
    w->filled = 1;
    rs->buffer = (unsigned char*)&(*w->text)[0];
    rs->text_end = rs->buffer + w->text->size() - 1;
    rs->tail_carry = 0;
    return 0;
}
int WholeSave(void* context, const ReadState* rs, const unsigned char* match_start) {
    WholeText* w = (WholeText*)context;
    // Further saves in the same attempt are ignored, so a restore returns to the first crossing
    // even after several lines.
    if (!w->held) {
        w->held = 1;
        w->saved = *rs;
        w->saved_match_start = match_start;
        w->saved_line_start = rs->line_start;
        w->saved_line_end = rs->line_end;
    }
    return 0;
}
int WholeRestore(void* context, ReadState* rs) {
    WholeText* w = (WholeText*)context;
    if (w->held) {
        *rs = w->saved;
        w->held = 0;
    }
    return 0;
}
int WholeReport(void* context, const ReadState*, const MatchReport* m) {
    WholeText* w = (WholeText*)context;
    const unsigned char* base = (const unsigned char*)w->text->data();
    RefMatch r;
    r.match_start = (size_t)(m->match_start - base);
    r.match_end = (size_t)(m->match_end - base);
    r.line_start = (size_t)(m->line_start - base);
    r.line_end = (size_t)(m->line_end - base);
    r.line_number = m->line_number;
    r.crossed = w->held != 0;
    r.context_match_offset = 0;
    w->matches.push_back(r);
    // Dropping the saved state here keeps the next match from being taken as crossed.
    w->held = 0;
    return 0;
}
int WholeDone(void*, const ReadState*) { return RC_NO_MATCH; }

}  // namespace

int CompileReal(const std::string& pattern, PatternElement* elements, int capacity,
                unsigned options, int* count) {
    // An empty pattern is expected to leave the count alone, so it is zeroed here and callers can
    // pass it to ReleasePattern after a failure.
    const char* text = pattern.c_str();
    *count = 0;
    return CompilePattern(&text, elements, count, capacity, options);
}

std::string CompareCompile(const std::string& pattern, int capacity, unsigned options) {
    RefPattern ref = RefCompile(pattern, capacity, options);
    // One spare record behind the capacity, filled with a mark, catches a write past it.
    std::vector<PatternElement> elements((size_t)capacity + 1);
    memset(&elements[0], 0xA5, elements.size() * sizeof(PatternElement));
    PatternElement guard = elements[(size_t)capacity];
    const PatternHeap* before = PatternMemory;
    PatternMemory = &CountingHeap;
    Taken = Released = 0;
    const char* text = pattern.c_str();
    int count = -7;
    int rc = CompilePattern(&text, &elements[0], &count, capacity, options);
    std::string why;
    // The result code comes first because the later tests depend on it, and the count's range is
    // proved before it is used as an index below.
    if (rc != ref.error) why = "result " + Num(rc) + " want " + Num(ref.error);
    else if (rc == ERR_NO_EXPRESSION && count != -7) why = "count changed on an empty pattern";
    else if (rc != ERR_NO_EXPRESSION && (count < 0 || count > capacity))
        why = "count " + Num(count) + " outside 0.." + Num(capacity);
    else if (rc != ERR_NO_EXPRESSION && count != (int)ref.elements.size())
        why = "count " + Num(count) + " want " + Num((long)ref.elements.size());
    else if (rc == 0 && text != pattern.c_str() + pattern.size())
        why = "text not left at the terminator";
    else if (rc != 0 && text != pattern.c_str())
        why = "text moved on a failure";
    else if (memcmp(&guard, &elements[(size_t)capacity], sizeof guard) != 0)
        why = "record behind the capacity written";
    // Elements finished before an error are compared too: "a[b" fails in the class, yet both sides
    // must hold the one element for a.
    if (why.empty() && rc != ERR_NO_EXPRESSION)
        for (int i = 0; i < count && why.empty(); i++)
            why = CompareElement(elements[(size_t)i], ref.elements[(size_t)i], i);
    // Release comes after the comparison, which reads the blocks, and is skipped for a count that
    // would lead outside the array.
    if (rc != ERR_NO_EXPRESSION && count >= 0 && count <= capacity)
        ReleasePattern(&elements[0], count);
    if (why.empty() && Taken != Released)
        why = "blocks taken " + Num(Taken) + ", released " + Num(Released);
    // The old heap returns only after ReleasePattern, so blocks go back through the heap that gave
    // them.
    PatternMemory = before;
    return why;
}

std::string CompareName(const std::string& pattern, const std::string& name, unsigned options) {
    PatternElement elements[NAME_CAPACITY];
    int count = 0;
    if (CompileReal(pattern, elements, NAME_CAPACITY, options | OPT_NAME_MATCH, &count) != 0) {
        ReleasePattern(elements, count);
        return "";
    }
    RefPattern ref = RefCompile(pattern, NAME_CAPACITY, options | OPT_NAME_MATCH);
    // Exactly the room the matcher may use: the name, its terminator, one more byte.
    std::vector<char> buffer(name.size() + 2, '\0');
    for (size_t i = 0; i < name.size(); i++) buffer[i] = name[i];
    std::vector<char> copy = buffer;
    int rc = MatchName(&buffer[0], elements, count, options | OPT_NAME_MATCH);
    bool want = RefMatchName(ref, name, options | OPT_NAME_MATCH);
    ReleasePattern(elements, count);
    if (rc != 0 && rc != RC_NO_MATCH) return "result " + Num(rc);
    if ((rc == 0) != want) return std::string("name ") + (want ? "should match" : "should not match");
    // The terminator is compared as well, but not the spare byte: for "ab" three of the four bytes
    // must be unchanged.
    if (memcmp(&buffer[0], &copy[0], name.size() + 1) != 0) return "name changed by the call";
    return "";
}

std::string CompareLines(const std::string& pattern, const std::string& text, unsigned options) {
    PatternElement* elements = new PatternElement[EXPR_CAPACITY];
    int count = 0;
    // Only the case option is passed to the compilers; leaving OPT_NAME_MATCH out lets the first
    // element start anywhere on a line.
    unsigned compile_options = options & OPT_CASE_SENSITIVE;
    if (CompileReal(pattern, elements, EXPR_CAPACITY, compile_options, &count) != 0) {
        ReleasePattern(elements, count);
        delete[] elements;
        return "";
    }
    RefPattern ref = RefCompile(pattern, EXPR_CAPACITY, compile_options);
    std::string lines = RefScanLines(text);
    std::vector<RefMatch> want = RefMatchLines(ref, lines, options);

    std::string region = lines;
    WholeText w;
    w.text = &region;
    w.filled = 0;
    w.held = 0;
    ScanSide side = {&w, WholeFill, WholeSave, WholeRestore, WholeReport, WholeDone};
    ReadState rs;
    memset(&rs, 0, sizeof rs);
    rs.line_number = 1;
    int rc = MatchText(elements, count, options & ~(unsigned)OPT_NAME_MATCH, &rs, &side);
    ReleasePattern(elements, count);
    delete[] elements;

    // RC_NO_MATCH is the expected end even when matches were reported; those are in w.matches.
    if (rc != RC_NO_MATCH) return "result " + Num(rc);
    if (w.matches.size() != want.size())
        return "matches " + Num((long)w.matches.size()) + " want " + Num((long)want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const RefMatch& a = w.matches[i];
        const RefMatch& b = want[i];
        std::string at = "match " + Num((long)i) + ": ";
        if (a.match_start != b.match_start)
            return at + "start " + Num((long)a.match_start) + " want " + Num((long)b.match_start);
        if (a.match_end != b.match_end)
            return at + "end " + Num((long)a.match_end) + " want " + Num((long)b.match_end);
        if (a.line_start != b.line_start || a.line_end != b.line_end) return at + "line differs";
        if (a.crossed != b.crossed) return at + "crossing differs";
        if ((options & OPT_LINE_NUMBERS) && a.line_number != b.line_number)
            return at + "line number " + Num(a.line_number) + " want " + Num(b.line_number);
    }
    return "";
}
