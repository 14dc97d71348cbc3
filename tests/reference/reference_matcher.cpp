/*
 * Turns pattern text into a list of elements and interprets that list directly over text held in
 * one string, a line at a time. RefCompile draws tokens from ReadToken and gives each element a
 * gap flag: 1 means it may be searched for further along the line, 0 means it must match where the
 * previous one ended. RunAttempt walks the elements from one line's start, using Search for the
 * first kind and TestAt for the second. RefScanFile chains RefScanLines, RefMatchLines and
 * RefWindow, so match offsets index the rebuilt text, not the file. Each line handed to an attempt
 * must end in an LF.
 */
#include "reference/reference_matcher.h"

#include <string.h>

#include "common/trawlex.h"

namespace {

// ---- Pattern text -> tokens ----------------------------------------------

struct Token {
    int error;       // 8 or 9 when the escape is malformed
    bool at_end;
    bool literal;    // made literal by a plain escape
    unsigned char code;
    size_t next;     // index after the token
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }
// A byte that is no ASCII letter is its own twin, so a class can set both entries without testing
// for a letter first.
unsigned char Twin(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return (unsigned char)(c + 32);
    if (c >= 'a' && c <= 'z') return (unsigned char)(c - 32);
    return c;
}

// Reads one plain byte or one caret escape at i. Numeric and ^n, ^r, ^t escapes leave literal
// false, so a decoded metacharacter still acts as one: ^42 gives code 42 and works as '*', while
// ^* is a plain star. On an error or at the end, next stays at i.
Token ReadToken(const std::string& p, size_t i) {
    Token t = {0, false, false, 0, i};
    if (i >= p.size()) {
        t.at_end = true;
        return t;
    }
    unsigned char c = (unsigned char)p[i];
    if (c != '^') {
        t.code = c;
        t.next = i + 1;
        return t;
    }
    if (i + 1 >= p.size()) {
        t.error = ERR_EXPRESSION_INCOMPLETE;
        return t;
    }
    unsigned char e = (unsigned char)p[i + 1];
    size_t j = i + 2;
    if (e == 'n') {
        t.code = 10;
    } else if (e == 'r') {
        t.code = 13;
    } else if (e == 't') {
        t.code = 9;
    } else if (e == 'x') {
        unsigned value = 0;
        size_t digits = 0;
        // Takes as many hex digits as follow, so a letter meant as text can be swallowed: ^x41b is
        // 0x41b, reduced to 0x1b.
        while (j < p.size() && HexValue((unsigned char)p[j]) >= 0) {
            // Reducing at each step leaves the same low byte as reducing the whole number, and a
            // long digit run cannot overflow.
            value = (value * 16 + (unsigned)HexValue((unsigned char)p[j])) % 256;
            j++;
            digits++;
        }
        if (digits == 0) {
            t.error = ERR_INVALID_HEX;
            return t;
        }
        t.code = (unsigned char)value;
    } else if (IsDigit(e)) {
        unsigned value = 0;
        // There is no prefix letter here, so reading goes back to the first digit. ^300 runs 3,
        // 30, 300 and ends as 44.
        j = i + 1;
        while (j < p.size() && IsDigit((unsigned char)p[j])) {
            value = (value * 10 + (unsigned)(p[j] - '0')) % 256;
            j++;
        }
        t.code = (unsigned char)value;
    } else {
        t.code = e;
        t.literal = true;
    }
    t.next = j;
    return t;
}

bool IsMeta(const Token& t) {
    if (t.at_end) return false;
    // Tested before the literal flag, so an LF ends a literal run however it was written. That is
    // why no string element holds one.
    if (t.code == 10) return true;
    // strchr also finds the terminating NUL, so code 0 has to be excluded first to remain an
    // ordinary character.
    return !t.literal && t.code != 0 && strchr("*?<>[]", t.code) != nullptr;
}
// LF has no special role inside a class, so [^n] simply gains LF as a member.
bool IsClassSyntax(const Token& t, char c) { return !t.at_end && !t.literal && t.code == (unsigned char)c; }

RefElement NewElement(int kind, int length, int gap) {
    RefElement e;
    e.kind = kind;
    e.length = length;
    e.gap = gap;
    e.fold = 0;
    memset(e.table, 0, sizeof e.table);
    return e;
}

// ---- Matching one line ------------------------------------------------------

struct Line {
    size_t start, end;   // end: index of the LF
};

bool Equal(unsigned char text, unsigned char pattern, bool folded) {
    return folded ? Lower(text) == Lower(pattern) : text == pattern;
}

bool CharHit(const RefElement& e, unsigned char b, bool cs) {
    unsigned char c = (unsigned char)e.text[0];
    return Equal(b, c, !cs && e.fold);
}

// Reads e.length bytes without a bounds check; both callers first make sure that many bytes remain
// up to and including the LF.
bool StringAt(const RefElement& e, const std::string& s, size_t p, bool cs) {
    for (int k = 0; k < e.length; k++)
        if (!Equal((unsigned char)s[p + k], (unsigned char)e.text[k], !cs)) return false;
    return true;
}

// Leftmost place in [from, line.end] where `e` can begin; -1 for none.
long Search(const RefElement& e, const std::string& s, size_t from, const Line& line, bool cs) {
    // The LF itself is within reach, so a class that contains LF can hit the end of the line.
    size_t to = line.end;
    switch (e.kind) {
    case EK_LINE_START:
        return from == line.start ? (long)from : -1;
    case EK_LINE_END:
        // The hit is the LF, even when a CR stands before it; only the in-place test takes CR LF
        // as a pair.
        return (long)line.end;
    case EK_ANYTHING:
        return -1;
    default:
        break;
    }
    for (size_t p = from; p <= to; p++) {
        unsigned char b = (unsigned char)s[p];
        switch (e.kind) {
        case EK_CHAR:
            if (CharHit(e, b, cs)) return (long)p;
            break;
        case EK_STRING:
            // The first-character filter uses the folded scan only for an element with a letter.
            if (Equal(b, (unsigned char)e.text[0], !cs && e.fold)) {
                // Later positions leave even less room, so the whole search can stop. With the LF
                // at 10, p at 9 and length 3, only 2 bytes remain.
                if (to - p + 1 < (size_t)e.length) return -1;
                if (StringAt(e, s, p, cs)) return (long)p;
            }
            break;
        case EK_CLASS:
            if (e.table[b]) return (long)p;
            break;
        case EK_ANY_CHAR:
            if (b != '\n') return (long)p;
            break;
        }
    }
    return -1;
}

// In-place test; on success *pos moves past what the element took.
bool TestAt(const RefElement& e, const std::string& s, size_t* pos, const Line& line, bool cs) {
    // Every failing path leaves *pos as it was; RunAttempt relies on that when it compares pos
    // with the line's end after a failure.
    size_t p = *pos;
    unsigned char b = (unsigned char)s[p];
    switch (e.kind) {
    case EK_CHAR:
        if (!CharHit(e, b, cs)) return false;
        *pos = p + 1;
        return true;
    case EK_STRING:
        if (line.end - p + 1 < (size_t)e.length || !StringAt(e, s, p, cs)) return false;
        *pos = p + e.length;
        return true;
    case EK_CLASS:
        if (e.table[b]) {
            *pos = p + 1;
            return true;
        }
        // A class holding LF but not CR takes a closing CR LF as one unit. On "ab\r\n" with p at
        // 2, the position becomes 4, past the line.
        if (b == '\r' && p + 1 == line.end && e.table[(unsigned char)'\n']) {
            *pos = p + 2;
            return true;
        }
        return false;
    case EK_ANY_CHAR:
        if (p == line.end) return false;
        *pos = p + 1;
        return true;
    case EK_ANYTHING:
        *pos = p + 1;
        // Takes one byte even if it is the LF, so an empty line matches too.
        return true;
    case EK_LINE_START:
        return p == line.start;
    case EK_LINE_END:
        if (p == line.end) {
            *pos = p + 1;
            return true;
        }
        if (p + 1 == line.end && b == '\r') {
            *pos = p + 2;
            return true;
        }
        return false;
    }
    return false;
}

// Needs an LF at or after start; without one, end would become npos.
Line LineAt(const std::string& s, size_t start) {
    Line line = {start, s.find('\n', start)};
    return line;
}

enum AttemptOutcome { ATTEMPT_FAILED, ATTEMPT_MATCHED, ATTEMPT_OUT_OF_TEXT };

struct Attempt {
    AttemptOutcome outcome;
    RefMatch match;
    Line last_line;   // the line where the attempt ended
};

// One attempt from the start of `first`, with the single retry point.
Attempt RunAttempt(const RefPattern& pat, const std::string& s, Line first, bool file_mode,
                   bool cs) {
    // Needs at least one element, which every successful RefCompile delivers. The labels form a
    // small state machine: found records a hit, advance steps to the next element and changes line
    // if needed, test tries in place, and search looks ahead.
    const std::vector<RefElement>& el = pat.elements;
    Attempt a;
    a.outcome = ATTEMPT_FAILED;
    a.match.crossed = false;
    a.match.context_match_offset = 0;
    a.last_line = first;
    Line line = first;
    size_t pos = line.start;
    size_t e = 0;
    // Only the latest search hit can be resumed: retry is the position just after it, retry_e the
    // element that was found, and -1 means nothing to resume.
    long retry = -1;
    size_t retry_e = 0;
    size_t ms = pos;
    long hit = -1;

    // Start of the attempt: the first element searched or tried in place.
    if (file_mode && el[0].gap == 1) {
        hit = Search(el[0], s, pos, line, cs);
        if (hit < 0) return a;
        goto found;
    }
    ms = pos;
    goto test;

found:
    // Also runs when a retry finds the first element again, so the match start moves along with
    // it.
    if (e == 0) ms = (size_t)hit;
    retry = hit + 1;
    retry_e = e;
    pos = (size_t)hit + (size_t)el[e].length;
    // fall through
advance:
    e++;
    if (e == el.size()) {
        a.outcome = ATTEMPT_MATCHED;
        a.match.match_start = ms;
        a.match.match_end = pos;
        a.match.line_start = line.start;
        a.match.line_end = line.end;
        a.last_line = line;
        return a;
    }
    // The previous element took the LF and more elements follow. A name is a single line and fails
    // here; file text continues on the next line.
    if (pos > line.end) {
        if (!file_mode) return a;
        if (!a.match.crossed) {
            a.match.crossed = true;
            // Saves part of the line being left, for display, at the first crossing only. With a
            // line from 0 to 500 and ms at 300, from is 173, the 327 bytes are cut to 256, and the
            // match sits at offset 127.
            size_t from = ms >= line.start + 127 ? ms - 127 : line.start;
            size_t n = line.end - from;
            if (n > 256) n = 256;
            a.match.context = s.substr(from, n);
            a.match.context_match_offset = ms - from;
        }
        // The old retry position lies in the line just left, and an attempt does not go back to
        // it.
        retry = -1;
        if (line.end + 1 >= s.size()) {
            // Differs from a plain failure in its effect: RefMatchLines ends the whole scan
            // instead of trying the next line.
            a.outcome = ATTEMPT_OUT_OF_TEXT;
            return a;
        }
        line = LineAt(s, line.end + 1);
        pos = line.start;
    }
test:
    if (el[e].gap == 1) goto search;
    if (TestAt(el[e], s, &pos, line, cs)) goto advance;
    // Failing at the LF ends the attempt even if a retry is stored. Otherwise the last found
    // element is searched again one byte on: a?c on "aabc" hits 'a' at 0, fails on 'b' at 2, hits
    // 'a' at 1 and matches 1 to 4.
    if (pos == line.end || retry < 0) return a;
    pos = (size_t)retry;
    e = retry_e;
    retry = -1;
search:
    hit = Search(el[e], s, pos, line, cs);
    if (hit < 0) return a;
    goto found;
}

void AppendDecimal(std::string* out, uint32_t v) {
    char digits[16];
    // The loop body runs at least once, so 0 is written as "0".
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) out->push_back(digits[--n]);
}

}  // namespace

RefPattern RefCompile(const std::string& text, int capacity, unsigned options) {
    RefPattern out;
    out.error = 0;
    if (text.empty()) {
        out.error = ERR_NO_EXPRESSION;
        return out;
    }
    bool cs = (options & OPT_CASE_SENSITIVE) != 0;
    // With gap 1 the first element may be found anywhere in the line; in name mode it must match
    // at the start unless a '*' precedes it.
    int gap = (options & OPT_NAME_MATCH) ? 0 : 1;
    std::vector<RefElement>& el = out.elements;

    // Checks capacity before adding, so the count never exceeds it, and uses up the pending gap.
    // Elements committed before an error stay in the result.
    auto commit = [&](RefElement e) -> bool {
        if ((int)el.size() == capacity) {
            out.error = ERR_EXPRESSION_TOO_LONG;
            return false;
        }
        el.push_back(e);
        gap = 0;
        return true;
    };

    Token t = ReadToken(text, 0);
    for (;;) {
        if (t.error) {
            out.error = t.error;
            return out;
        }
        if (t.at_end) break;
        if (!IsMeta(t)) {
            // A literal run, up to the next metacharacter or the end.
            RefElement e = NewElement(EK_STRING, 0, gap);
            while (!t.at_end && !IsMeta(t)) {
                // Checked before the append, so a run of exactly MAX_LITERAL bytes is accepted and
                // one more is refused.
                if (e.text.size() == (size_t)MAX_LITERAL) {
                    out.error = ERR_STRING_TOO_LONG;
                    return out;
                }
                unsigned char c = cs ? t.code : Lower(t.code);
                if (!cs && IsLetter(t.code)) e.fold = 1;
                e.text.push_back((char)c);
                t = ReadToken(text, t.next);
                if (t.error) {
                    out.error = t.error;
                    return out;
                }
            }
            e.length = (int)e.text.size();
            if (e.length == 1) e.kind = EK_CHAR;
            if (!commit(e)) return out;
            continue;   // the character that ended the run is handled next
        }
        unsigned char c = t.code;
        if (c == '*') {
            // A star adds no element, only marks the next one. Repeated stars equal one, and a
            // star after the last element changes nothing.
            gap = 1;
        } else if (c == '?') {
            if (!commit(NewElement(EK_ANY_CHAR, 1, gap))) return out;
        } else if (c == '<') {
            if (!commit(NewElement(EK_LINE_START, 0, gap))) return out;
        } else if (c == '>' || c == '\n') {
            if (!commit(NewElement(EK_LINE_END, 1, gap))) return out;
        } else if (c == ']') {
            out.error = ERR_NO_CLASS_OPEN;
            return out;
        } else {   // '[': a class
            RefElement e = NewElement(EK_CLASS, 1, gap);
            // The value written for each member: 1 normally, 0 after a leading '~', which first
            // fills the table with ones. [~a] therefore includes CR and LF unless they are listed.
            unsigned char value = 1;
            long members = 0;
            bool range = false;
            unsigned char range_start = 0;
            auto set = [&](unsigned char m) {
                e.table[m] = value;
                if (!cs) e.table[Twin(m)] = value;
            };
            for (;;) {
                t = ReadToken(text, t.next);
                if (t.error) {
                    out.error = t.error;
                    return out;
                }
                if (t.at_end) {
                    out.error = ERR_INVALID_CLASS;
                    return out;
                }
                if (IsClassSyntax(t, '-')) {
                    // A '-' needs a member before it and cannot follow another open '-'; a literal
                    // one is written ^-.
                    if (range || members == 0) {
                        out.error = ERR_INVALID_CLASS;
                        return out;
                    }
                    range = true;
                    continue;
                }
                if (IsClassSyntax(t, ']')) {
                    if (range || members == 0) {
                        out.error = ERR_INVALID_CLASS;
                        return out;
                    }
                    break;
                }
                // Only counts as negation before the first member; later it is an ordinary member.
                // It adds nothing to members, so [~] is still refused as empty.
                if (IsClassSyntax(t, '~') && members == 0) {
                    memset(e.table, 1, sizeof e.table);
                    value = 0;
                    continue;
                }
                if (range) {
                    // The ends are put in order, so [c-a] equals [a-c].
                    unsigned char lo = range_start < t.code ? range_start : t.code;
                    unsigned char hi = range_start < t.code ? t.code : range_start;
                    // The counter is wider than a byte, so a range ending at 255 terminates.
                    for (unsigned m = lo; m <= hi; m++) set((unsigned char)m);
                    members += hi - lo + 1;
                    range = false;
                    // The lower end stays available for another '-': [a-c-e] sets a to c, then a
                    // to e.
                    range_start = lo;
                } else {
                    set(t.code);
                    members++;
                    range_start = t.code;
                }
            }
            if (!commit(e)) return out;
        }
        t = ReadToken(text, t.next);
    }
    // A pattern of stars alone gets one element that matches any line. Its gap is 0, so it is
    // tested in place and never searched for.
    if (el.empty() && gap == 1) el.push_back(NewElement(EK_ANYTHING, 1, 0));
    return out;
}

// The match succeeds once the elements run out, so in name mode "a" accepts "abc"; '>' is needed
// to demand the end. The LF is added to a copy and gives '>' and an empty name something to stand
// on.
bool RefMatchName(const RefPattern& pattern, const std::string& name, unsigned options) {
    std::string s = name;
    if (s.empty() || s.back() != '\n') s.push_back('\n');
    Line line = LineAt(s, 0);
    Attempt a = RunAttempt(pattern, s, line, false, (options & OPT_CASE_SENSITIVE) != 0);
    return a.outcome == ATTEMPT_MATCHED;
}

// The result is empty or ends in an LF, as RefMatchLines requires. A file of 40000 bytes without
// any LF gives 32768 bytes, a forced LF, 7232 bytes and a final LF, with a single cut at 32768.
std::string RefScanLines(const std::string& f, std::vector<size_t>* cuts) {
    // Reads of 32768 bytes; the last LF is looked for in the read's last 2049
    // bytes only; without one a forced LF cuts the line at the read's end.
    const size_t chunk = 32768, window = 2049;
    std::string out;
    size_t line_from = 0;   // start of the text not yet put out
    size_t o = 0;
    while (o < f.size()) {
        size_t n = f.size() - o < chunk ? f.size() - o : chunk;
        size_t lowest = n > window ? o + n - window : o;
        size_t lf = std::string::npos;
        for (size_t k = o + n; k > lowest; k--)
            if (f[k - 1] == '\n') {
                lf = k - 1;
                break;
            }
        if (lf != std::string::npos) {
            out.append(f, line_from, lf + 1 - line_from);
            line_from = lf + 1;
        } else {
            out.append(f, line_from, o + n - line_from);
            // Recorded before the LF is appended, so the cut is that LF's own index in the output.
            // At the end of the file no line follows, so nothing is recorded.
            if (cuts && o + n < f.size()) cuts->push_back(out.size());
            out.push_back('\n');
            line_from = o + n;
        }
        o += n;
    }
    if (line_from < f.size()) {   // a last line without an LF is scanned too
        out.append(f, line_from, std::string::npos);
        out.push_back('\n');
    }
    return out;
}

// Starts one attempt per line and reports at most one match for each. The text must be empty or
// end in an LF; otherwise find returns npos, adding 1 wraps to 0, and the loop over line starts
// never finishes.
std::vector<RefMatch> RefMatchLines(const RefPattern& pattern, const std::string& s,
                                    unsigned options) {
    std::vector<RefMatch> matches;
    bool cs = (options & OPT_CASE_SENSITIVE) != 0;
    // Line numbers of every line start.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); i = s.find('\n', i) + 1) starts.push_back(i);
    size_t k = 0;
    while (k < starts.size()) {
        Attempt a = RunAttempt(pattern, s, LineAt(s, starts[k]), true, cs);
        if (a.outcome == ATTEMPT_OUT_OF_TEXT) break;
        if (a.outcome == ATTEMPT_FAILED) {
            k++;
            continue;
        }
        // line_start belongs to the line where the match ended, so a match over several lines gets
        // the number of its last one.
        size_t ended = k;
        while (ended + 1 < starts.size() && starts[ended + 1] <= a.match.line_start) ended++;
        a.match.line_number = (uint32_t)(ended + 1);
        matches.push_back(a.match);
        if (!(options & OPT_ALL_LINES)) break;
        // Resumes after the last line the match touched, so lines inside a longer match start no
        // attempt of their own.
        k = ended + 1;
    }
    return matches;
}

namespace {

bool RefContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t RefSequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Where the well-formed UTF-8 character that `at` falls inside begins, within
// ls..le; `at` itself when it begins one or the bytes are no such character.
size_t RefCharacterStart(const std::string& t, size_t ls, size_t le, size_t at) {
    if (at >= le || !RefContinuation((unsigned char)t[at])) return at;
    // A character has at most four bytes, so its lead is at most three back, and never before ls.
    for (size_t back = 1; back <= 3 && at >= ls + back; back++) {
        size_t lead = at - back;
        if (RefContinuation((unsigned char)t[lead])) continue;
        size_t length = RefSequenceLength((unsigned char)t[lead]);
        // Covers a byte that leads nothing, a character that ends before at, and one running past
        // le. In C3 A9 A9, the third byte is two past a lead of length 2 and stands alone.
        if (length <= back || lead + length > le) return at;
        for (size_t k = 1; k < length; k++)
            if (!RefContinuation((unsigned char)t[lead + k])) return at;
        return lead;
    }
    return at;
}

}  // namespace

std::string RefWindow(const std::string& s, const RefMatch& m) {
    const std::string* text = &s;
    size_t ls = m.line_start, le = m.line_end, ms = m.match_start, me = m.match_end;
    bool real_lf = true;
    // A match that left its first line is shown from the saved context and treated as running to
    // its end. No real line end is known there, so a closing CR is kept.
    if (m.crossed) {
        text = &m.context;
        ls = 0;
        le = m.context.size();
        ms = m.context_match_offset;
        me = le;
        real_lf = false;
    }
    const size_t w = 128;
    size_t start = ls, shown = le - ls;
    std::string out;
    bool before = false, after = false;
    if (le - ls > w) {
        // A match that fills the window is shown from its start; a shorter one is centred. For a
        // line of 300 bytes and a match from 100 to 110, lead is 59 and the window runs from 41 to
        // 169.
        if (me - ms >= w) {
            start = ms;
        } else {
            size_t lead = (w - (me - ms)) / 2;
            if (lead > ms - ls) lead = ms - ls;
            start = ms - lead;
            // Near the line's end the window slides left to stay full: a match from 290 to 300
            // gives start 172 instead of 231.
            if (le - start < w) start = le - w;
        }
        if (start + w > le) start = le - w;
        size_t end = start + w;
        if (EDITION_DECODES_TEXT) {
            // A character cut by either edge is left out whole.
            size_t lead = RefCharacterStart(*text, ls, le, start);
            // Moves past the rest of the cut character, while the end below moves back to the
            // start of its own, so fewer than 128 bytes may be shown.
            if (lead < start) start = lead + RefSequenceLength((unsigned char)(*text)[lead]);
            end = RefCharacterStart(*text, ls, le, end);
        }
        shown = end - start;
        before = start > ls;
        after = end < le;
    }
    std::string body = text->substr(start, shown);
    // Drops the CR of a CR LF ending, but only when the window reaches the line's end.
    if (real_lf && start + shown == le && !body.empty() && body.back() == '\r') body.pop_back();
    for (char& c : body)
        if (c == '\0') c = '\x01';
    if (before) out += "....";
    out += body;
    if (after) out += "....";
    return out;
}

// Produces the report lines for one file. files_found is raised once per file with a match,
// however many matches there are, and must then be a valid pointer.
std::vector<std::string> RefScanFile(const RefPattern& pattern, const std::string& path,
                                     const std::string& file_text, unsigned options,
                                     uint32_t* files_found) {
    std::vector<std::string> lines;
    std::vector<size_t> cuts;
    std::string s = RefScanLines(file_text, &cuts);
    std::vector<RefMatch> matches = RefMatchLines(pattern, s, options);
    // The file's own lines: an LF that cut a line before the match's line
    // is not counted.
    for (RefMatch& m : matches) {
        uint32_t before = 0;
        // A match in the second piece of a line cut at 32768 starts at 32769 and was numbered 2;
        // one cut lies before it, so it becomes 1.
        for (size_t cut : cuts) before += cut < m.line_start;
        m.line_number -= before;
    }
    for (size_t i = 0; i < matches.size(); i++) {
        std::string line;
        if (options & OPT_ALL_LINES) {
            // The path appears once as a heading when all lines are listed; otherwise it prefixes
            // the single match.
            if (i == 0) lines.push_back(path + ":");
            line = "  ";
        } else {
            line = path + ":  ";
        }
        if (options & OPT_LINE_NUMBERS) {
            line += "[";
            AppendDecimal(&line, matches[i].line_number);
            line += "]  ";
        }
        line += RefWindow(s, matches[i]);
        lines.push_back(line);
    }
    if (!matches.empty()) (*files_found)++;
    if (matches.empty() && (options & OPT_LIST_NONMATCHING)) lines.push_back(path + ":  ** No match **");
    return lines;
}
