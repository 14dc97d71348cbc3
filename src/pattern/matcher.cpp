// Pattern matcher: one loop over the fourteen states that frame lines and
// match elements, shared by name mode (a file name framed as one line) and
// file mode (lines handed over by a ScanSide). Only one retry point exists:
// that of the element most recently located by a search. The matcher
// allocates nothing; in name mode the only write to the caller's string is
// the framing LF, which is taken back on every way out.
#include "pattern/matcher.h"

#include <string.h>

#include "pattern/scan.h"

namespace {

enum MatchState {
    MS_OPEN,
    MS_FILL,
    MS_NEXT_LINE,
    MS_LINE,
    MS_FIRST_SEARCH,
    MS_FOUND,
    MS_ADVANCE,
    MS_TEST,
    MS_SEARCH,
    MS_TEST_FAILED,
    MS_ATTEMPT_FAILED,
    MS_CROSS_LINE,
    MS_MATCHED,
    MS_FILE_DONE,
    MS_END
};

// The first LF from `from` on; the region always ends in one at `text_end`.
unsigned char* LineEndFrom(unsigned char* from, unsigned char* text_end) {
    if (from > text_end) return text_end;
    return (unsigned char*)memchr(from, '\n', (size_t)(text_end - from) + 1);
}

// An expression that begins with `<` and a literal right after it: every
// line that does not begin with that literal fails its attempt at once and
// touches nothing (no crossing, no report), so the first search may pass over
// such lines together. The literal's own scan must accept exactly what its
// test in place accepts, which holds for what the compiler makes (no LF in
// the run, a folded first character in lower case); anything else keeps the
// line-by-line way.
int IsAnchoredLiteral(const PatternElement* elements, int count, int case_sensitive) {
    if (count < 2 || elements[0].kind != EK_LINE_START || elements[1].gap != 0) return 0;
    const PatternElement* literal = &elements[1];
    int folded = !case_sensitive && literal->fold;
    unsigned char first;
    if (literal->kind == EK_CHAR) {
        first = ElementChar(literal);
        if (first == '\n') return 0;
        return !(folded && IsAsciiUpper(first));
    }
    if (literal->kind != EK_STRING || literal->length < 2) return 0;
    const unsigned char* text = ElementText(literal);
    if (memchr(text, '\n', (size_t)literal->length)) return 0;
    first = text[0];
    if (folded) return !IsAsciiUpper(first);
    // Exact first-character scan, folded compare: they agree only without a letter.
    return case_sensitive || !IsAsciiLetter(first);
}

// The first line, from the line that begins at `from` on, whose first bytes
// are `literal`; null when no line up to text_end has them.
unsigned char* NextAnchoredLine(unsigned char* from, unsigned char* text_end,
                                const PatternElement* literal, CompareFn compare,
                                int case_sensitive) {
    unsigned char* at = from;
    while (at <= text_end) {
        unsigned char* hit = (unsigned char*)FindElement(at, text_end, at, text_end, literal,
                                                         compare, case_sensitive);
        if (!hit) return 0;
        if (hit == at || hit[-1] == '\n') return hit;
        // Not at a line start: go on with the next line (text_end is an LF).
        at = LineEndFrom(hit, text_end) + 1;
    }
    return 0;
}

// One-byte elements that never take an LF: a character other than LF, or a
// class without LF (so its CR LF rule never applies).
int IsPlainByteTest(const PatternElement* element) {
    if (element->kind == EK_CHAR) return ElementChar(element) != '\n';
    if (element->kind == EK_CLASS) return ElementTable(element)['\n'] == 0;
    return 0;
}

// An expression whose first element and the elements right after it (no gap)
// each test one byte and never take an LF: an attempt that fails within that
// run fails on its line without a trace and the next place tried is the first
// element's next hit, so the first search may pass over such places at once.
// The number of those following elements; 0 when the shape does not hold.
int ByteRunLength(const PatternElement* elements, int count) {
    if (count < 2 || !IsPlainByteTest(&elements[0])) return 0;
    int n = 0;
    while (1 + n < count && elements[1 + n].gap == 0 && IsPlainByteTest(&elements[1 + n])) n++;
    return n;
}

// The first hit of the first element, from `from` on, where the `run`
// elements after it pass too; null for none up to text_end. The run stops at
// the LF that ends the hit's line at the latest, since none of it takes one.
unsigned char* NextByteRun(unsigned char* from, unsigned char* text_end,
                           const PatternElement* elements, int run, CompareFn compare,
                           int case_sensitive) {
    unsigned char* at = from;
#if !defined(TRAWLEX_REAL_16)
    // Many places at once where the processor allows; the loop below then
    // finishes the stretch that the wide scan leaves.
    const unsigned char* found;
    at = (unsigned char*)FindByteRunStart(from, text_end, elements, run + 1, case_sensitive,
                                          &found);
    if (found) return (unsigned char*)found;
#endif
    while (at <= text_end) {
        unsigned char* hit = (unsigned char*)FindElement(at, text_end, at, text_end, &elements[0],
                                                         compare, case_sensitive);
        if (!hit) return 0;
        int k = 1;
        while (k <= run && ByteElementPasses(&elements[k], hit[k], case_sensitive)) k++;
        if (k > run) return hit;
        at = hit + 1;
    }
    return 0;
}

// The start of the line that holds `at`: the byte after the nearest LF
// before it, not below `buffer`.
unsigned char* LineStartOf(unsigned char* at, unsigned char* buffer) {
    unsigned char* p = at;
    while (p > buffer && p[-1] != '\n') p--;
    return p;
}

// Tests `element` in place at rs->pos; on success moves pos past what it covers.
int TestInPlace(const PatternElement* element, ReadState* rs, CompareFn compare,
                int case_sensitive) {
    unsigned char* pos = rs->pos;
    unsigned char* line_end = rs->line_end;
    switch (element->kind) {
    case EK_CHAR:
    case EK_CLASS:
        if (ByteElementPasses(element, *pos, case_sensitive)) {
            rs->pos = pos + 1;
            return 1;
        }
        // A class that holds LF takes the CR LF pair as the line end.
        if (element->kind == EK_CLASS && *pos == '\r' && pos + 1 == line_end &&
            ElementTable(element)['\n']) {
            rs->pos = pos + 2;
            return 1;
        }
        return 0;
    case EK_STRING:
        if ((line_end - pos) + 1 < element->length) return 0;
        if (compare(pos, ElementText(element), element->length) != 0) return 0;
        rs->pos = pos + element->length;
        return 1;
    case EK_ANY_CHAR:
        if (pos == line_end) return 0;
        rs->pos = pos + 1;
        return 1;
    case EK_ANYTHING:
        rs->pos = pos + 1;
        return 1;
    case EK_LINE_START:
        return pos == rs->line_start;
    case EK_LINE_END:
        if (pos == line_end) {
            rs->pos = pos + 1;
            return 1;
        }
        if (pos + 1 == line_end && *pos == '\r') {
            rs->pos = pos + 2;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// What a run decides once: the mode, the options it reads, and the first
// search's shortcut, if any.
struct MatchPlan {
    int name_mode;
    int case_sensitive;
    int line_numbers;
    int all_lines;
    CompareFn compare;
    int anchored;   // the first search looks for lines that begin with elements[1]
    int byte_run;   // the first search tests this many elements after the first at once
};

MatchPlan PlanRun(const PatternElement* elements, int count, unsigned options, int name_mode) {
    MatchPlan plan;
    plan.name_mode = name_mode;
    plan.case_sensitive = (options & OPT_CASE_SENSITIVE) != 0;
    plan.line_numbers = (options & (OPT_LINE_NUMBERS | OPT_COUNT_LINES)) != 0;
    plan.all_lines = (options & OPT_ALL_LINES) != 0;
    plan.compare = plan.case_sensitive ? CompareExact : CompareFolded;
    plan.anchored = !name_mode && IsAnchoredLiteral(elements, count, plan.case_sensitive);
    plan.byte_run = name_mode ? 0 : ByteRunLength(elements, count);
    return plan;
}

// The one retry point of an attempt: the element most recently located by a
// search, to be looked for again one byte further on. No position: none.
struct RetryPoint {
    unsigned char* pos;
    EdInt element;
};

// Ends the run with `rc` as its result.
MatchState Stop(int rc, int* result) {
    *result = rc;
    return MS_END;
}

// The name as the region's one line: it ends at its own last LF, or at one
// written over its terminator (with a new terminator after it), which the
// caller takes back by the pointer returned; null when none was written.
unsigned char* FrameName(char* name, ReadState* rs) {
    unsigned char* text = (unsigned char*)name;
    size_t length = strlen(name);
    rs->buffer = text;
    if (length > 0 && text[length - 1] == '\n') {
        rs->text_end = text + length - 1;
        return 0;
    }
    text[length] = '\n';
    text[length + 1] = 0;
    rs->text_end = text + length;
    return text + length;
}

// A fresh region, from the name or from the file side; the scan then starts
// at its first line.
MatchState FillRegion(const MatchPlan* plan, const ScanSide* side, ReadState* rs, char* name,
                      unsigned char** added_lf, int* result) {
    if (plan->name_mode) {
        *added_lf = FrameName(name, rs);
    } else {
        int rc = side->fill(side->context, rs);
        if (rc == RC_NO_MATCH) return MS_FILE_DONE;
        if (rc != 0) return Stop(rc, result);
    }
    rs->pos = rs->buffer;
    rs->line_start = rs->buffer;
    return MS_LINE;
}

// The line after the current one, or a refill after the region's last.
MatchState NextLine(ReadState* rs) {
    rs->line_number++;
    rs->line_start = rs->line_end + 1;
    return rs->line_start <= rs->text_end ? MS_LINE : MS_FILL;
}

// An attempt on the line at rs->line_start: a first element with a gap is
// searched for across the region (file mode); anything else is tested from
// the line's start, where the match then begins.
MatchState StartLine(const MatchPlan* plan, ReadState* rs, const PatternElement* element,
                     unsigned char** match_start) {
    rs->pos = rs->line_start;
    rs->line_end = LineEndFrom(rs->pos, rs->text_end);
    if (!plan->name_mode && rs->element == 0 && element->gap) return MS_FIRST_SEARCH;
    if (rs->element == 0) *match_start = rs->pos;
    return MS_TEST;
}

// Where the first element can begin, from rs->pos (a line's start) to the
// region's end, by the plan's shortcut or by its own scan.
unsigned char* FindFirstElement(const MatchPlan* plan, const PatternElement* elements,
                                ReadState* rs) {
    if (plan->anchored) {
        // The element < is found at the first line that begins with the literal.
        return NextAnchoredLine(rs->pos, rs->text_end, &elements[1], plan->compare,
                                plan->case_sensitive);
    }
    if (plan->byte_run > 0) {
        return NextByteRun(rs->pos, rs->text_end, elements, plan->byte_run, plan->compare,
                           plan->case_sensitive);
    }
    return (unsigned char*)FindElement(rs->pos, rs->text_end, rs->line_start, rs->line_end,
                                       &elements[0], plan->compare, plan->case_sensitive);
}

// The first search across the region. The lines passed over are counted in
// bulk, and only when numbers are shown: all of the region's when there is
// no hit (the count stays right for the next region's first line), else up
// to the hit, whose line becomes the current one. The current line's LF lies
// before a hit beyond it, so the look back for its line's start stops there
// at the latest.
unsigned char* FirstSearch(const MatchPlan* plan, const PatternElement* elements,
                           ReadState* rs) {
    unsigned char* hit = FindFirstElement(plan, elements, rs);
    if (!hit) {
        if (plan->line_numbers) rs->line_number += CountLineEnds(rs->pos, rs->text_end);
        return 0;
    }
    if (hit > rs->line_end) {
        if (plan->line_numbers) rs->line_number += CountLineEnds(rs->pos, hit - 1);
        rs->line_start = LineStartOf(hit, rs->buffer);
        rs->line_end = LineEndFrom(hit, rs->text_end);
    }
    return hit;
}

// After a failed test: the last search's element again, one byte on, unless
// the test failed at the line's end or there is no retry point (taken once).
int TakeRetry(ReadState* rs, RetryPoint* retry) {
    if (rs->pos == rs->line_end || !retry->pos) return 0;
    rs->pos = retry->pos;
    rs->element = retry->element;
    retry->pos = 0;
    return 1;
}

int ReportMatch(const ScanSide* side, const ReadState* rs, unsigned char* match_start) {
    MatchReport report;
    report.match_start = match_start;
    report.match_end = rs->pos;
    report.line_start = rs->line_start;
    report.line_end = rs->line_end;
    report.line_number = rs->line_number;
    return side->report(side->context, rs, &report);
}

// The state loop. `side` null means name mode, with `name` the string to frame;
// otherwise file mode over the region the side fills into rs.
int RunStates(const PatternElement* elements, int count, unsigned options, ReadState* rs,
              const ScanSide* side, char* name) {
    const MatchPlan plan = PlanRun(elements, count, options, side == 0);
    RetryPoint retry = {0, 0};
    unsigned char* match_start = 0;
    unsigned char* hit = 0;
    unsigned char* added_lf = 0;   // the framing LF written over the name's terminator
    int result = RC_NO_MATCH;
    int rc = 0;
    MatchState state = plan.name_mode ? MS_OPEN : MS_FILL;

    while (state != MS_END) {
        const PatternElement* element = &elements[rs->element];
        switch (state) {
        case MS_OPEN:
            // File mode arrives with ReadState set up by the file side, which also opened the file.
            rs->line_number = 1;
            rs->front_carry = 0;
            rs->tail_carry = 0;
            rs->element = 0;
            state = MS_FILL;
            break;

        case MS_FILL:
            state = FillRegion(&plan, side, rs, name, &added_lf, &result);
            break;

        case MS_NEXT_LINE:
            if (plan.name_mode) {
                state = Stop(RC_NO_MATCH, &result);
                break;
            }
            retry.pos = 0;
            state = NextLine(rs);
            break;

        case MS_LINE:
            state = StartLine(&plan, rs, element, &match_start);
            break;

        case MS_FIRST_SEARCH:
            hit = FirstSearch(&plan, elements, rs);
            state = hit ? MS_FOUND : MS_FILL;
            break;

        case MS_FOUND:
            retry.pos = hit + 1;
            retry.element = rs->element;
            // A retry that moves the first element moves the match with it.
            if (rs->element == 0) match_start = hit;
            rs->pos = hit + element->length;
            state = MS_ADVANCE;
            break;

        case MS_ADVANCE:
            rs->element++;
            if (rs->element >= count) state = MS_MATCHED;
            else if (rs->pos > rs->line_end) state = MS_CROSS_LINE;
            else state = MS_TEST;
            break;

        case MS_TEST:
            if (element->gap) state = MS_SEARCH;
            else if (TestInPlace(element, rs, plan.compare, plan.case_sensitive)) state = MS_ADVANCE;
            else state = MS_TEST_FAILED;
            break;

        case MS_SEARCH:
            hit = (unsigned char*)FindElement(rs->pos, rs->line_end, rs->line_start, rs->line_end,
                                              element, plan.compare, plan.case_sensitive);
            state = hit ? MS_FOUND : MS_ATTEMPT_FAILED;
            break;

        case MS_TEST_FAILED:
            state = TakeRetry(rs, &retry) ? MS_SEARCH : MS_ATTEMPT_FAILED;
            break;

        case MS_ATTEMPT_FAILED:
            rc = plan.name_mode ? 0 : side->restore(side->context, rs);
            if (rc != 0) {
                state = Stop(rc, &result);
                break;
            }
            rs->element = 0;
            state = MS_NEXT_LINE;
            break;

        case MS_CROSS_LINE:
            if (plan.name_mode) {
                state = Stop(RC_NO_MATCH, &result);
                break;
            }
            rc = side->save(side->context, rs, match_start);
            state = rc != 0 ? Stop(rc, &result) : MS_NEXT_LINE;
            break;

        case MS_MATCHED:
            if (plan.name_mode) {
                state = Stop(0, &result);
                break;
            }
            rc = ReportMatch(side, rs, match_start);
            if (rc != 0) {
                state = Stop(rc, &result);
                break;
            }
            if (plan.all_lines) {
                rs->element = 0;
                state = MS_NEXT_LINE;
            } else {
                state = MS_FILE_DONE;
            }
            break;

        case MS_FILE_DONE:
            state = Stop(side->done(side->context, rs), &result);
            break;

        case MS_END:
            break;
        }
    }

    if (added_lf) *added_lf = 0;
    return result;
}

#if !defined(TRAWLEX_REAL_16)
// The scan's rule for a literal's first character `c` on the byte `b`: in a
// folded search a lower-case letter takes either case, and an upper-case one
// (which the compiler never makes) takes none.
int FirstByteTaken(unsigned char c, unsigned char b, int folded) {
    if (!folded) return b == c;
    if (IsAsciiUpper(c)) return 0;
    return b == c || (IsAsciiLower(c) && b == UpperByte(c));
}

// What a name pattern gives when it is "*" or "*" and a literal, the shapes
// of most specifications, without the state loop; QUICK_NONE for any other
// shape. The answers are the loop's own. A line end after a gap is found at
// the name's first line end, so "*" takes every name. A literal after a gap
// is tried at each of its hits in the name's first line, and the line end
// after it passes where the literal ends at the line's end, or just before a
// CR there: so the name matches when its first line ends with the literal,
// with or without a CR after it. A literal with a CR or an LF in it keeps the loop.
enum { QUICK_NONE = 1 };

int QuickNameMatch(const char* name, const PatternElement* elements, int count,
                   unsigned options) {
    if (count == 1 && elements[0].kind == EK_LINE_END && elements[0].gap) return 0;
    if (count != 2 || !elements[0].gap || elements[1].kind != EK_LINE_END || elements[1].gap)
        return QUICK_NONE;
    const PatternElement* literal = &elements[0];
    const unsigned char* text;
    unsigned char single;
    EdInt n;
    if (literal->kind == EK_CHAR) {
        single = ElementChar(literal);
        text = &single;
        n = 1;
    } else if (literal->kind == EK_STRING && literal->length >= 2) {
        text = ElementText(literal);
        n = literal->length;
    } else {
        return QUICK_NONE;
    }
    if (memchr(text, '\n', (size_t)n) || memchr(text, '\r', (size_t)n)) return QUICK_NONE;
    int case_sensitive = (options & OPT_CASE_SENSITIVE) != 0;
    int folded = !case_sensitive && literal->fold;
    CompareFn compare = case_sensitive ? CompareExact : CompareFolded;
    const unsigned char* line = (const unsigned char*)name;
    size_t length = strlen(name);
    const unsigned char* lf = (const unsigned char*)memchr(line, '\n', length);
    if (lf) length = (size_t)(lf - line);
    for (int cr = 0; cr < 2; cr++) {
        if (cr) {
            if (length == 0 || line[length - 1] != '\r') break;
            length--;
        }
        if (length < (size_t)n) break;
        const unsigned char* at = line + length - n;
        if (!FirstByteTaken(text[0], at[0], folded)) continue;
        if (n == 1 || compare(at, text, n) == 0) return 0;
    }
    return RC_NO_MATCH;
}

#endif

}  // namespace

int MatchName(char* name, const PatternElement* elements, int count, unsigned options) {
    if (!name || !elements || count < 1) return RC_NO_MATCH;
#if !defined(TRAWLEX_REAL_16)
    // The 16-bit program's code room counts for more than its listing's speed.
    int quick = QuickNameMatch(name, elements, count, options);
    if (quick != QUICK_NONE) return quick;
#endif
    return MatchNameByStates(name, elements, count, options);
}

int MatchNameByStates(char* name, const PatternElement* elements, int count, unsigned options) {
    if (!name || !elements || count < 1) return RC_NO_MATCH;
    ReadState rs;
    memset(&rs, 0, sizeof rs);
    return RunStates(elements, count, options | OPT_NAME_MATCH, &rs, 0, name);
}

int MatchText(const PatternElement* elements, int count, unsigned options, ReadState* rs,
              const ScanSide* side) {
    if (!elements || count < 1 || !rs || !side) return RC_NO_MATCH;
    rs->element = 0;
    return RunStates(elements, count, options & ~(unsigned)OPT_NAME_MATCH, rs, side, 0);
}
