// ParseCommandLine: one left-to-right walk over the command line that fills the
// file-specification text, the expression text and the switch bits. Value
// tokens are copied with their quotes and carets; splitting the specifications
// again and giving carets their meaning is left to the search run and the
// pattern compiler. Every output goes through a bounded writer, so a command
// line whose texts do not fit is cut visibly (the overflow flag) instead of
// being written past a buffer.
#include "common/command_line.h"

#include "common/text_format.h"

static int IsWhiteSpace(unsigned char c) { return (c >= 9 && c <= 13) || c == ' '; }

int IsSpecSeparator(unsigned char c) { return IsWhiteSpace(c) || c == ';'; }

static int IsSwitchChar(char c, const char* switchChars) {
    for (const char* s = switchChars; *s != '\0'; s++) {
        if (*s == c) return 1;
    }
    return 0;
}

// The end of a token's text that starts at `p`: the first unescaped `stop`,
// or the end of the text. A caret takes the character after it into the
// token; a caret that is the last character stays in the token and ends it.
static const char* TokenEnd(const char* p, char stop) {
    while (*p != '\0' && *p != stop) {
        if (*p == '^') {
            p++;
            if (*p == '\0') break;
        }
        p++;
    }
    return p;
}

enum { MODE_EXPRESSION_NEXT = 0, MODE_FILE_SPECS = 1 };

struct ParseState {
    const char* cursor;
    int mode;
    int expressionTaken;
    int specCount;
    OutText specs;
    OutText expression;
    OutText error;
};

// A switch group; the cursor is on its switch character. Leaves the cursor on
// the white space or terminator that ends the group.
static int ParseSwitchGroup(ParseState* st, SearchOptions* options) {
    const char* p = st->cursor + 1;
    while (*p != '\0' && !IsWhiteSpace((unsigned char)*p)) {
        char letter = *p;
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
        switch (letter) {
        case 'A': *options |= OPT_ALL_LINES; break;
        case 'C': *options |= OPT_CASE_SENSITIVE; break;
        case 'F': st->mode = MODE_FILE_SPECS; break;
        case 'G': *options |= OPT_GO; break;
        case 'M': *options |= OPT_LIST_NONMATCHING; break;
        case 'N': *options |= OPT_LINE_NUMBERS; break;
        case 'R': *options |= OPT_FAST_RESPONSE; break;
        case 'S': *options |= OPT_SUBDIRS; break;
        case 'T': st->mode = MODE_EXPRESSION_NEXT; break;
        default:
            // The character before the bad one, then the bad one itself.
            OutChars(&st->error, p - 1, 2);
            st->cursor = p;
            return ERR_INVALID_SWITCH;
        }
        p++;
    }
    st->cursor = p;
    return 0;
}

static int ParseExpression(ParseState* st) {
    if (st->expressionTaken) return ERR_TWO_EXPRESSIONS;
    const char* p = st->cursor;
    const char* start;
    const char* end;
    if (*p == '"') {
        start = p + 1;
        end = TokenEnd(start, '"');
        st->cursor = (*end == '"') ? end + 1 : end;
    } else {
        start = p;
        end = TokenEnd(start, ' ');
        st->cursor = end;
    }
    OutChars(&st->expression, start, (unsigned)(end - start));
    st->expressionTaken = 1;
    st->mode = MODE_FILE_SPECS;
    return 0;
}

static int ParseFileSpecToken(ParseState* st) {
    if (st->specCount >= MAX_FILE_SPECS) return ERR_TOO_MANY_SPECS;
    const char* start = st->cursor;
    const char* end;
    int dropped = 0;
    if (*start == '"') {
        // A quoted specification keeps both of its quotes.
        end = TokenEnd(start + 1, '"');
        if (*end == '"') end++;
        dropped = (start[1] == '\0' || start[1] == '"');
    } else {
        end = TokenEnd(start, ' ');
    }
    if (!dropped) {
        // A dropped empty specification still separates the ones around it.
        if (st->specCount > 0) OutChar(&st->specs, ' ');
        OutChars(&st->specs, start, (unsigned)(end - start));
    }
    st->specCount++;
    st->cursor = end;
    return 0;
}

int ParseCommandLine(const char* text, const CommandLineOutputs* outputs, SearchOptions* options,
                     const char* switchChars, int* overflow) {
    ParseState st;
    st.cursor = text;
    st.mode = MODE_EXPRESSION_NEXT;
    st.expressionTaken = 0;
    st.specCount = 0;
    OutBegin(&st.specs, outputs->fileSpecText, outputs->fileSpecSize);
    OutBegin(&st.expression, outputs->expressionText, outputs->expressionSize);
    OutBegin(&st.error, outputs->errorText, outputs->errorSize);

    int result = 0;
    for (;;) {
        while (*st.cursor != '\0' && IsSpecSeparator((unsigned char)*st.cursor)) st.cursor++;
        if (*st.cursor == '\0') break;
        if (IsSwitchChar(*st.cursor, switchChars)) {
            result = ParseSwitchGroup(&st, options);
        } else if (st.mode == MODE_EXPRESSION_NEXT) {
            result = ParseExpression(&st);
        } else {
            result = ParseFileSpecToken(&st);
        }
        if (result != 0) break;
    }
    if (overflow != 0) *overflow = st.specs.cut | st.expression.cut | st.error.cut;
    return result;
}
