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

inline unsigned char UpperByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 0x20) : c;
}

// The first LF from `from` on; the region always ends in one at `text_end`.
unsigned char* LineEndFrom(unsigned char* from, unsigned char* text_end) {
    if (from > text_end) return text_end;
    return (unsigned char*)memchr(from, '\n', (size_t)(text_end - from) + 1);
}

// LFs in from..to, both included.
uint32_t CountLfs(const unsigned char* from, const unsigned char* to) {
    uint32_t n = 0;
    while (from <= to) {
        const unsigned char* lf =
            (const unsigned char*)memchr(from, '\n', (size_t)(to - from) + 1);
        if (!lf) break;
        n++;
        from = lf + 1;
    }
    return n;
}

// Tests `element` in place at rs->pos; on success moves pos past what it covers.
int TestInPlace(const PatternElement* element, ReadState* rs, CompareFn compare,
                int case_sensitive) {
    unsigned char* pos = rs->pos;
    unsigned char* line_end = rs->line_end;
    switch (element->kind) {
    case EK_CHAR: {
        unsigned char c = ElementChar(element);
        int same = (case_sensitive || !element->fold) ? (*pos == c)
                                                      : (UpperByte(*pos) == UpperByte(c));
        if (!same) return 0;
        rs->pos = pos + 1;
        return 1;
    }
    case EK_STRING:
        if ((line_end - pos) + 1 < element->length) return 0;
        if (compare(pos, ElementText(element), element->length) != 0) return 0;
        rs->pos = pos + element->length;
        return 1;
    case EK_CLASS: {
        const unsigned char* table = ElementTable(element);
        if (table[*pos]) {
            rs->pos = pos + 1;
            return 1;
        }
        // A class that holds LF takes the CR LF pair as the line end.
        if (*pos == '\r' && pos + 1 == line_end && table['\n']) {
            rs->pos = pos + 2;
            return 1;
        }
        return 0;
    }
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

// The state loop. `side` null means name mode, with `name` the string to frame;
// otherwise file mode over the region the side fills into rs.
int RunStates(const PatternElement* elements, int count, unsigned options, ReadState* rs,
              const ScanSide* side, char* name) {
    const int name_mode = (side == 0);
    const int case_sensitive = (options & OPT_CASE_SENSITIVE) != 0;
    const int line_numbers = (options & OPT_LINE_NUMBERS) != 0;
    const CompareFn compare = case_sensitive ? CompareExact : CompareFolded;

    unsigned char* retry_pos = 0;
    EdInt retry_element = 0;
    unsigned char* match_start = 0;
    unsigned char* hit = 0;
    unsigned char* added_lf = 0;   // the framing LF written over the name's terminator

    int result = RC_NO_MATCH;
    MatchState state = name_mode ? MS_OPEN : MS_FILL;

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
            if (name_mode) {
                unsigned char* text = (unsigned char*)name;
                size_t length = strlen(name);
                rs->buffer = text;
                if (length > 0 && text[length - 1] == '\n') {
                    rs->text_end = text + length - 1;
                } else {
                    text[length] = '\n';
                    text[length + 1] = 0;
                    added_lf = text + length;
                    rs->text_end = added_lf;
                }
            } else {
                int rc = side->fill(side->context, rs);
                if (rc == RC_NO_MATCH) {
                    state = MS_FILE_DONE;
                    break;
                }
                if (rc != 0) {
                    result = rc;
                    state = MS_END;
                    break;
                }
            }
            rs->pos = rs->buffer;
            rs->line_start = rs->buffer;
            state = MS_LINE;
            break;

        case MS_NEXT_LINE:
            if (name_mode) {
                result = RC_NO_MATCH;
                state = MS_END;
                break;
            }
            retry_pos = 0;
            rs->line_number++;
            rs->line_start = rs->line_end + 1;
            state = rs->line_start <= rs->text_end ? MS_LINE : MS_FILL;
            break;

        case MS_LINE:
            rs->pos = rs->line_start;
            rs->line_end = LineEndFrom(rs->pos, rs->text_end);
            if (!name_mode && rs->element == 0 && element->gap) {
                state = MS_FIRST_SEARCH;
            } else {
                if (rs->element == 0) match_start = rs->pos;
                state = MS_TEST;
            }
            break;

        case MS_FIRST_SEARCH:
            hit = (unsigned char*)FindElement(rs->pos, rs->text_end, rs->line_start, rs->line_end,
                                              element, compare, case_sensitive);
            if (!hit) {
                // Keep the count right for the first line of the next region.
                if (line_numbers) rs->line_number += CountLfs(rs->pos, rs->text_end);
                state = MS_FILL;
                break;
            }
            if (hit > rs->line_end) {
                if (line_numbers) {
                    unsigned char* p = rs->pos;
                    for (;;) {
                        unsigned char* lf = (unsigned char*)memchr(p, '\n', (size_t)(hit - p));
                        if (!lf) break;
                        rs->line_number++;
                        p = lf + 1;
                    }
                    rs->line_start = p;
                } else {
                    // The current line's LF lies before the hit, so this stops there at the latest.
                    unsigned char* p = hit;
                    while (p > rs->buffer && p[-1] != '\n') p--;
                    rs->line_start = p;
                }
                rs->line_end = LineEndFrom(hit, rs->text_end);
            }
            match_start = hit;
            state = MS_FOUND;
            break;

        case MS_FOUND:
            retry_pos = hit + 1;
            retry_element = rs->element;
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
            else if (TestInPlace(element, rs, compare, case_sensitive)) state = MS_ADVANCE;
            else state = MS_TEST_FAILED;
            break;

        case MS_SEARCH:
            hit = (unsigned char*)FindElement(rs->pos, rs->line_end, rs->line_start, rs->line_end,
                                              element, compare, case_sensitive);
            state = hit ? MS_FOUND : MS_ATTEMPT_FAILED;
            break;

        case MS_TEST_FAILED:
            if (rs->pos == rs->line_end || !retry_pos) {
                state = MS_ATTEMPT_FAILED;
                break;
            }
            rs->pos = retry_pos;
            rs->element = retry_element;
            retry_pos = 0;
            state = MS_SEARCH;
            break;

        case MS_ATTEMPT_FAILED:
            if (!name_mode) {
                int rc = side->restore(side->context, rs);
                if (rc != 0) {
                    result = rc;
                    state = MS_END;
                    break;
                }
            }
            rs->element = 0;
            state = MS_NEXT_LINE;
            break;

        case MS_CROSS_LINE:
            if (name_mode) {
                result = RC_NO_MATCH;
                state = MS_END;
                break;
            }
            {
                int rc = side->save(side->context, rs, match_start);
                if (rc != 0) {
                    result = rc;
                    state = MS_END;
                    break;
                }
            }
            state = MS_NEXT_LINE;
            break;

        case MS_MATCHED:
            if (name_mode) {
                result = 0;
                state = MS_END;
                break;
            }
            {
                MatchReport report;
                report.match_start = match_start;
                report.match_end = rs->pos;
                report.line_start = rs->line_start;
                report.line_end = rs->line_end;
                report.line_number = rs->line_number;
                int rc = side->report(side->context, rs, &report);
                if (rc != 0) {
                    result = rc;
                    state = MS_END;
                    break;
                }
            }
            if (options & OPT_ALL_LINES) {
                rs->element = 0;
                state = MS_NEXT_LINE;
            } else {
                state = MS_FILE_DONE;
            }
            break;

        case MS_FILE_DONE:
            result = side->done(side->context, rs);
            state = MS_END;
            break;

        case MS_END:
            break;
        }
    }

    if (added_lf) *added_lf = 0;
    return result;
}

}  // namespace

int MatchName(char* name, const PatternElement* elements, int count, unsigned options) {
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
