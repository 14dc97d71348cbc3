// Parser of the help source. It reads the text line by line, groups lines into
// blocks (paragraphs, headings, examples, list items, definitions), splits
// each block's text into spans (running text, code, jumps, line breaks) and
// finally resolves every jump to the topic it names. Every table has a fixed
// capacity; running out of one is a parse error with the line that needed it,
// never a write past the end.
#include "helpc/help_source.h"

#include <stdio.h>
#include <string.h>

namespace {

// Text moves through the parser in stages. ParseHelpSource hands each line to ParseLine, which
// either runs a directive or gathers text in the Parser's buffer until something ends the block.
// FlushBlock then stores the block through BeginBlock and cuts its text into spans with AddInline
// and AddSpan, which append to the document's block, span and pool tables. Because everything is
// appended, a topic's blocks and a block's spans are contiguous runs given by a first index and a
// count. ResolveJumps comes last, since a jump may name a topic defined further down.
struct Parser {
    HelpDocument* doc;
    int line;                 // number of the line being read
    int current;              // index of the open topic or unit, -1 before the first
    int audience;             // HA_BOTH, or the audience of an open @only
    int onlyLine;             // where the open @only began
    int openBlock;            // HelpBlockKind of the block being collected, -1: none
    // Line where the open block began. Markup is read only at the flush, when `line` has often
    // moved on, so errors found there are reported with this one.
    int blockLine;
    // The text of the block being collected, before its inline markup is read.
    char text[8192];
    // Bytes used in `text`, which has no terminator; readers must go by this count.
    unsigned textLength;
    // Set by Fail and never cleared. ParseHelpSource ignores what ParseLine returns and stops on
    // this flag, so every error has to go through Fail.
    int failed;
};

// Returns 1 so that callers can write `return Fail(...)`. Only the first call writes the message;
// later failures while unwinding leave it as it is.
int Fail(Parser* p, const char* what, const char* detail) {
    if (!p->failed)
        snprintf(p->doc->error, sizeof p->doc->error, "line %d: %s%s", p->line, what, detail);
    p->failed = 1;
    return 1;
}

// Every character accepted here must have a nonzero value in HelpContextHash, which skips
// characters it has no value for. Widen the two together, or differently spelled names would hash
// alike.
int IsContextChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

// The line is a slice of the source without a terminator, so the length is tested before any byte
// is compared.
int StartsWith(const char* line, unsigned length, const char* prefix) {
    unsigned n = (unsigned)strlen(prefix);
    return length >= n && memcmp(line, prefix, n) == 0;
}

// Copies `length` bytes into a terminated field of `size` bytes; 1 when they do not fit.
int CopyField(char* field, unsigned size, const char* text, unsigned length) {
    // The terminator needs a byte of its own: a 32-byte field takes 31 characters, as 31 + 1 fits
    // and 32 + 1 does not. On failure the field is left untouched.
    if (length + 1 > size) return 1;
    memcpy(field, text, length);
    field[length] = '\0';
    return 0;
}

// Adds a span to the last block. Running text right after running text of the
// same block grows that span: its text is the last in the pool.
int AddSpan(Parser* p, int kind, const char* text, unsigned length) {
    HelpDocument* doc = p->doc;
    HelpBlock* block = &doc->blocks[doc->blockCount - 1];
    // The spanCount test keeps text from joining the last span of the previous block. For "a{{b"
    // AddInline makes three calls, "a", "{" and "b", and they end up as one span of length 3.
    int join = kind == HS_TEXT && block->spanCount > 0 && doc->spans[doc->spanCount - 1].kind == HS_TEXT;
    // Both limits are checked before anything is written, so a refused span leaves the tables
    // unchanged.
    if (!join && doc->spanCount >= HELP_MAX_SPANS) return Fail(p, "too many spans of text", "");
    if (doc->poolLength + length > HELP_TEXT_POOL) return Fail(p, "too much text", "");
    if (join) {
        doc->spans[doc->spanCount - 1].length += length;
    } else {
        HelpSpan* span = &doc->spans[doc->spanCount++];
        span->kind = (uint8_t)kind;
        span->text = doc->poolLength;
        span->length = length;
        // Index 0 is a real topic, so "not resolved" has to be -1; ResolveJumps tests for a
        // negative value.
        span->target = -1;
        block->spanCount++;
    }
    memcpy(doc->pool + doc->poolLength, text, length);
    doc->poolLength += length;
    return 0;
}

// Needs an open topic, which StartBlock has checked. The audience is taken now, at the flush, not
// when the block's first line was read, so a directive that changes the audience must flush first.
int BeginBlock(Parser* p, int kind) {
    HelpDocument* doc = p->doc;
    if (doc->blockCount >= HELP_MAX_BLOCKS) return Fail(p, "too many blocks of text", "");
    HelpBlock* block = &doc->blocks[doc->blockCount++];
    block->kind = (uint8_t)kind;
    block->audience = (uint8_t)p->audience;
    block->firstSpan = doc->spanCount;
    block->spanCount = 0;
    block->line = p->blockLine;
    doc->topics[p->current].blockCount++;
    return 0;
}

// Reads the inline markup of `text`: `code`, {jump text|context}, {{ for a
// brace. Code may stand inside a jump's text; jumps do not nest.
int AddInline(Parser* p, const char* text, unsigned length) {
    unsigned i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '`') {
            unsigned end = i + 1;
            while (end < length && text[end] != '`') end++;
            if (end >= length) return Fail(p, "code without its closing backquote", "");
            if (end == i + 1) return Fail(p, "empty code", "");
            if (AddSpan(p, HS_CODE, text + i + 1, end - i - 1)) return 1;
            i = end + 1;
        } else if (c == '{' && i + 1 < length && text[i + 1] == '{') {
            if (AddSpan(p, HS_TEXT, "{", 1)) return 1;
            i += 2;
        } else if (c == '{') {
            // Find the bar that ends the visible text, outside code.
            unsigned bar = i + 1;
            // Code is stepped over whole, so a bar or brace between backquotes does not end the
            // visible text. With an unclosed backquote `bar` stops at `length` and the check below
            // refuses the jump.
            while (bar < length && text[bar] != '|' && text[bar] != '}') {
                if (text[bar] == '`') {
                    bar++;
                    while (bar < length && text[bar] != '`') bar++;
                }
                if (bar < length) bar++;
            }
            unsigned close = bar;
            while (close < length && text[close] != '}') close++;
            if (bar >= length || text[bar] != '|' || close >= length) return Fail(p, "a jump needs {text|context}", "");
            if (bar == i + 1) return Fail(p, "a jump without text", "");
            // For "{see|idx}" at i = 0, bar is 4 and close is 8, so the name has 8 - 4 - 1 = 3
            // bytes. The spans become a jump begin holding "idx", the text "see" and a jump end,
            // and reading goes on at 9.
            unsigned nameLength = close - bar - 1;
            if (nameLength == 0) return Fail(p, "a jump without a context name", "");
            if (AddSpan(p, HS_JUMP_BEGIN, text + bar + 1, nameLength)) return 1;
            // The visible text has no bar outside code, so a single brace in it finds none and
            // fails. That is what keeps jumps from nesting and this recursion one level deep; "{{"
            // and code still work.
            if (AddInline(p, text + i + 1, bar - i - 1)) return 1;
            if (AddSpan(p, HS_JUMP_END, "", 0)) return 1;
            i = close + 1;
        } else {
            unsigned end = i;
            while (end < length && text[end] != '`' && text[end] != '{') end++;
            if (AddSpan(p, HS_TEXT, text + i, end - i)) return 1;
            i = end;
        }
    }
    return 0;
}

// Ends the block being collected: stores it with its spans.
int FlushBlock(Parser* p) {
    if (p->openBlock < 0) return 0;
    int kind = p->openBlock;
    // Cleared before any work, so a second flush does nothing. That lets directives, blank lines
    // and the end of the source all flush without asking whether a block is open.
    p->openBlock = -1;
    if (p->textLength == 0) return 0;
    int saved = p->line;
    // Errors from the calls below should name the line where the block starts, not the line that
    // caused the flush. The reading position is put back at the end.
    p->line = p->blockLine;
    int rc = BeginBlock(p, kind);
    if (!rc) {
        if (kind == HB_EXAMPLE || kind == HB_TERM) {
            // Lines are kept; each newline in the collected text is a line break.
            // Example text is literal; a term's lines may hold markup.
            unsigned start = 0;
            // Running to i == textLength treats the end as one more newline, so the last line is
            // stored too. A break goes before each line but the first: "ab\ncd" gives "ab", a
            // break, "cd". The break also keeps the two example lines from joining into one text
            // span.
            for (unsigned i = 0; i <= p->textLength && !rc; i++) {
                if (i == p->textLength || p->text[i] == '\n') {
                    if (start > 0) rc = AddSpan(p, HS_BREAK, "", 0);
                    if (!rc && i > start) {
                        rc = kind == HB_EXAMPLE ? AddSpan(p, HS_TEXT, p->text + start, i - start)
                                                : AddInline(p, p->text + start, i - start);
                    }
                    start = i + 1;
                }
            }
        } else {
            rc = AddInline(p, p->text, p->textLength);
        }
    }
    p->textLength = 0;
    p->line = saved;
    return rc;
}

// Adds one source line to the block being collected; `joiner` goes between lines.
int AppendText(Parser* p, const char* text, unsigned length, char joiner) {
    while (length > 0 && text[length - 1] == ' ') length--;
    unsigned need = length + (p->textLength > 0 ? 1 : 0);
    // Keeps textLength at 8191 or less. The joiner is counted only when there is text before it,
    // so a block never begins with one.
    if (p->textLength + need >= sizeof p->text) return Fail(p, "block too long", "");
    if (p->textLength > 0) p->text[p->textLength++] = joiner;
    memcpy(p->text + p->textLength, text, length);
    p->textLength += length;
    return 0;
}

int StartBlock(Parser* p, int kind) {
    // The old block must be stored before openBlock, blockLine and textLength are overwritten, or
    // its text would be lost.
    if (FlushBlock(p)) return 1;
    if (p->current < 0) return Fail(p, "text before the first @topic or @manual", "");
    p->openBlock = kind;
    p->blockLine = p->line;
    p->textLength = 0;
    return 0;
}

// The match is exact, including case. The index becomes the topic's `section`, so it follows the
// order given in @manual-sections.
int FindSection(const HelpDocument* doc, const char* name, unsigned length) {
    for (int i = 0; i < doc->sectionCount; i++) {
        if (strlen(doc->manualSections[i]) == length && memcmp(doc->manualSections[i], name, length) == 0)
            return i;
    }
    return -1;
}

// "SECTION" or "SECTION > Subheading", for @man and @manual.
int SetManualPlace(Parser* p, HelpTopic* topic, const char* text, unsigned length) {
    // For "OPTIONS > Files" the '>' is at 8; trimming the space before it leaves the name
    // "OPTIONS", 7 bytes, and skipping the space after it leaves the subheading "Files". Without a
    // '>' the whole text is the section name.
    unsigned sectionEnd = 0;
    while (sectionEnd < length && text[sectionEnd] != '>') sectionEnd++;
    unsigned nameLength = sectionEnd;
    while (nameLength > 0 && text[nameLength - 1] == ' ') nameLength--;
    topic->section = FindSection(p->doc, text, nameLength);
    if (topic->section < 0) return Fail(p, "a manual section not named in @manual-sections", "");
    topic->subheading[0] = '\0';
    if (sectionEnd < length) {
        const char* sub = text + sectionEnd + 1;
        unsigned subLength = length - sectionEnd - 1;
        while (subLength > 0 && *sub == ' ') sub++, subLength--;
        if (subLength == 0) return Fail(p, "an empty subheading", "");
        if (CopyField(topic->subheading, sizeof topic->subheading, sub, subLength))
            return Fail(p, "subheading too long", "");
    }
    return 0;
}

int BeginUnit(Parser* p) {
    HelpDocument* doc = p->doc;
    // The pending block still belongs to the previous topic. Flushing it after `current` or
    // `firstBlock` is set would count it under the wrong one.
    if (FlushBlock(p)) return 1;
    if (p->audience != HA_BOTH) return Fail(p, "@only without its @end before a new topic", "");
    if (doc->topicCount >= HELP_MAX_TOPICS) return Fail(p, "too many topics", "");
    p->current = doc->topicCount++;
    HelpTopic* topic = &doc->topics[p->current];
    memset(topic, 0, sizeof *topic);
    // Marks the unit as not in the manual until SetManualPlace finds a section; 0 would mean the
    // first section.
    topic->section = -1;
    topic->firstBlock = doc->blockCount;
    topic->line = p->line;
    return 0;
}

int ParseTopicLine(Parser* p, const char* rest, unsigned length) {
    if (BeginUnit(p)) return 1;
    HelpTopic* topic = &p->doc->topics[p->current];
    topic->inHelp = 1;
    unsigned n = 0;
    while (n < length && rest[n] != ' ') n++;
    if (n == 0) return Fail(p, "@topic needs a context name and a title", "");
    for (unsigned i = 0; i < n; i++) {
        if (!IsContextChar(rest[i])) return Fail(p, "a context name holds only letters, digits, '.' and '_'", "");
    }
    if (CopyField(topic->context, sizeof topic->context, rest, n)) return Fail(p, "context name too long", "");
    while (n < length && rest[n] == ' ') n++;
    if (n == length) return Fail(p, "@topic needs a title after the context name", "");
    if (CopyField(topic->title, sizeof topic->title, rest + n, length - n)) return Fail(p, "title too long", "");
    for (int i = 0; i < p->current; i++) {
        const HelpTopic* other = &p->doc->topics[i];
        // Jumps are keyed by hash in the help file, so two names with one hash could not be told
        // apart. The hash ignores case, so "Intro" and "intro" are refused as duplicates.
        // Manual-only units have no context name and are passed over.
        if (other->inHelp && HelpContextHash(other->context) == HelpContextHash(topic->context))
            return Fail(p, "context name used twice (or with the same hash): ", topic->context);
    }
    return 0;
}

// "a|b|c" into up to `count` fields.
int SplitBars(Parser* p, const char* text, unsigned length, char (*fields)[HELP_TITLE_SIZE], int count,
              int* found) {
    int n = 0;
    unsigned start = 0;
    // The end of the text counts as a closing bar, so "a | b" gives two fields, "a" and "b", while
    // "a|" fails on its empty second field.
    for (unsigned i = 0; i <= length; i++) {
        if (i == length || text[i] == '|') {
            if (n >= count) return Fail(p, "too many fields", "");
            const char* field = text + start;
            unsigned fieldLength = i - start;
            while (fieldLength > 0 && *field == ' ') field++, fieldLength--;
            while (fieldLength > 0 && field[fieldLength - 1] == ' ') fieldLength--;
            if (fieldLength == 0) return Fail(p, "an empty field", "");
            if (CopyField(fields[n], HELP_TITLE_SIZE, field, fieldLength)) return Fail(p, "field too long", "");
            n++;
            start = i + 1;
        }
    }
    *found = n;
    return 0;
}

int ParseDirective(Parser* p, const char* line, unsigned length) {
    HelpDocument* doc = p->doc;
    const char* name = line + 1;
    // The '@' takes one byte, hence the + 1 in the bound. "@man OPTIONS" has 12 bytes: the name
    // has 3, and the remaining 8 shrink to 7 once the space is dropped.
    unsigned nameLength = 0;
    while (nameLength + 1 < length && name[nameLength] != ' ') nameLength++;
    const char* rest = name + nameLength;
    unsigned restLength = length - 1 - nameLength;
    while (restLength > 0 && *rest == ' ') rest++, restLength--;

// Compares length as well as bytes, so "man", "manual" and "manual-page" are not mistaken for one
// another and the order of the tests does not matter.
#define DIRECTIVE_IS(text) (nameLength == sizeof(text) - 1 && memcmp(name, text, nameLength) == 0)
    if (DIRECTIVE_IS("topic")) return ParseTopicLine(p, rest, restLength);
    if (DIRECTIVE_IS("manual")) {
        if (BeginUnit(p)) return 1;
        return SetManualPlace(p, &doc->topics[p->current], rest, restLength);
    }
    if (DIRECTIVE_IS("man")) {
        if (p->current < 0 || !doc->topics[p->current].inHelp) return Fail(p, "@man belongs to a @topic", "");
        HelpTopic* topic = &doc->topics[p->current];
        // A block still being collected is not in blockCount yet, so both are checked.
        if (topic->blockCount > 0 || p->openBlock >= 0) return Fail(p, "@man must come before the topic's text", "");
        return SetManualPlace(p, topic, rest, restLength);
    }
    if (DIRECTIVE_IS("only")) {
        // Text gathered so far belongs to the old audience, and BeginBlock reads the audience at
        // the flush. Changing it first would mark the earlier block wrongly; @end flushes first
        // for the same reason.
        if (FlushBlock(p)) return 1;
        if (p->audience != HA_BOTH) return Fail(p, "@only inside @only", "");
        if (p->current < 0) return Fail(p, "@only before the first topic", "");
        if (restLength == 4 && memcmp(rest, "help", 4) == 0) {
            p->audience = HA_HELP;
        } else if (restLength == 6 && memcmp(rest, "manual", 6) == 0) {
            p->audience = HA_MANUAL;
        } else {
            return Fail(p, "@only takes 'help' or 'manual'", "");
        }
        p->onlyLine = p->line;
        return 0;
    }
    if (DIRECTIVE_IS("end")) {
        if (FlushBlock(p)) return 1;
        if (p->audience == HA_BOTH) return Fail(p, "@end without @only", "");
        p->audience = HA_BOTH;
        return 0;
    }
    // Only header directives follow. As they end at the first topic, the section list is settled
    // before any @man or @manual looks a name up in it.
    if (p->current >= 0) return Fail(p, "header directives come before the first topic", "");
    if (DIRECTIVE_IS("title")) {
        if (restLength == 0 || CopyField(doc->title, sizeof doc->title, rest, restLength))
            return Fail(p, "@title needs a text of at most 127 characters", "");
        return 0;
    }
    if (DIRECTIVE_IS("copyright")) {
        if (restLength == 0 || CopyField(doc->copyright, sizeof doc->copyright, rest, restLength))
            return Fail(p, "@copyright needs a text of at most 127 characters", "");
        return 0;
    }
    if (DIRECTIVE_IS("manual-page")) {
        char fields[5][HELP_TITLE_SIZE];
        int n = 0;
        if (SplitBars(p, rest, restLength, fields, 5, &n)) return 1;
        if (n != 5) return Fail(p, "@manual-page needs name|section|date|source|manual", "");
        if (CopyField(doc->manualSectionNumber, sizeof doc->manualSectionNumber, fields[1],
                      (unsigned)strlen(fields[1])))
            return Fail(p, "manual section number too long", "");
        // Whole fields are copied, terminator included, which relies on HELP_HEADER_SIZE being no
        // larger than HELP_TITLE_SIZE; both are 128. The section number has only 16 bytes and so
        // goes through CopyField.
        memcpy(doc->manualName, fields[0], sizeof doc->manualName);
        memcpy(doc->manualDate, fields[2], sizeof doc->manualDate);
        memcpy(doc->manualSource, fields[3], sizeof doc->manualSource);
        memcpy(doc->manualTitle, fields[4], sizeof doc->manualTitle);
        return 0;
    }
    if (DIRECTIVE_IS("manual-sections")) {
        return SplitBars(p, rest, restLength, doc->manualSections, HELP_MAX_SECTIONS, &doc->sectionCount);
    }
#undef DIRECTIVE_IS
    return Fail(p, "unknown directive", "");
}

int ParseLine(Parser* p, const char* line, unsigned length) {
    for (unsigned i = 0; i < length; i++) {
        unsigned char c = (unsigned char)line[i];
        if (c < 0x20 || c > 0x7E) return Fail(p, "only printable ASCII characters (no tabs)", "");
    }
    while (length > 0 && line[length - 1] == ' ') length--;

    // A comment line does not flush, so a paragraph or list item carries on across it.
    if (length > 0 && line[0] == '#') return 0;
    if (length > 0 && line[0] == '@') return ParseDirective(p, line, length);
    if (length == 0) return FlushBlock(p);

    // Only four spaces are removed, so deeper indentation inside an example survives. This test
    // has to come before the one that rejects other indents.
    if (StartsWith(line, length, "    ")) {
        if (p->openBlock != HB_EXAMPLE && StartBlock(p, HB_EXAMPLE)) return 1;
        return AppendText(p, line + 4, length - 4, '\n');
    }
    // Trailing spaces are already gone, so a line starting with two spaces has at least a third
    // byte and line[2] can be read.
    if (StartsWith(line, length, "  ") && line[2] != ' ') {
        // Continues a list item or a definition; after a term it begins the definition.
        if (p->openBlock == HB_TERM) {
            if (StartBlock(p, HB_DEFINITION)) return 1;
        } else if (p->openBlock != HB_BULLET && p->openBlock != HB_DEFINITION) {
            return Fail(p, "an indented line belongs to a '- ' item or a ': ' definition", "");
        }
        return AppendText(p, line + 2, length - 2, ' ');
    }
    if (line[0] == ' ') return Fail(p, "indent by two spaces (continuation) or four (example)", "");
    if (StartsWith(line, length, "== ")) {
        if (StartBlock(p, HB_HEADING)) return 1;
        if (AppendText(p, line + 3, length - 3, ' ')) return 1;
        // A heading is one line: flushing at once makes the next plain line start a paragraph.
        return FlushBlock(p);
    }
    if (StartsWith(line, length, "- ")) {
        if (StartBlock(p, HB_BULLET)) return 1;
        return AppendText(p, line + 2, length - 2, ' ');
    }
    // Consecutive ": " lines share one term block; their newlines become line breaks in
    // FlushBlock.
    if (StartsWith(line, length, ": ")) {
        if (p->openBlock != HB_TERM && StartBlock(p, HB_TERM)) return 1;
        return AppendText(p, line + 2, length - 2, '\n');
    }
    if (p->openBlock == HB_TERM) return Fail(p, "a term needs its description indented by two spaces", "");
    if (p->openBlock != HB_PARAGRAPH && StartBlock(p, HB_PARAGRAPH)) return 1;
    return AppendText(p, line, length, ' ');
}

// Blocks are stored topic after topic, so this goes through them in source order.
int ResolveJumps(Parser* p) {
    HelpDocument* doc = p->doc;
    for (unsigned b = 0; b < doc->blockCount; b++) {
        const HelpBlock* block = &doc->blocks[b];
        for (unsigned s = block->firstSpan; s < block->firstSpan + block->spanCount; s++) {
            HelpSpan* span = &doc->spans[s];
            if (span->kind != HS_JUMP_BEGIN) continue;
            for (int i = 0; i < doc->topicCount; i++) {
                const HelpTopic* target = &doc->topics[i];
                // Names must match exactly here, case included, although the duplicate check
                // ignores case: a jump to "Intro" does not find "intro".
                if (target->inHelp && strlen(target->context) == span->length &&
                    memcmp(target->context, doc->pool + span->text, span->length) == 0) {
                    span->target = i;
                    break;
                }
            }
            if (span->target < 0) {
                char name[HELP_CONTEXT_SIZE + 8];
                // The name comes from the source and may be longer than any valid context name. It
                // is cut to 32 bytes, which with the terminator fits the 40-byte buffer.
                unsigned n = span->length < (unsigned)HELP_CONTEXT_SIZE ? span->length : (unsigned)HELP_CONTEXT_SIZE;
                memcpy(name, doc->pool + span->text, n);
                name[n] = '\0';
                p->line = block->line;
                return Fail(p, "a jump to no topic: ", name);
            }
        }
    }
    return 0;
}

}  // namespace

int ParseHelpSource(const char* source, unsigned length, HelpDocument* doc) {
    // Later checks rely on this: an empty title or manualName means its directive was not seen,
    // and all counts start at 0.
    memset(doc, 0, sizeof *doc);
    Parser p;
    memset(&p, 0, sizeof p);
    p.doc = doc;
    p.current = -1;
    p.openBlock = -1;
    p.audience = HA_BOTH;

    unsigned start = 0;
    // The last line needs no newline, and a final newline does not add an empty line. A '\r'
    // before the newline is dropped, since ParseLine would reject it as unprintable.
    while (start < length && !p.failed) {
        unsigned end = start;
        while (end < length && source[end] != '\n') end++;
        unsigned lineLength = end - start;
        if (lineLength > 0 && source[start + lineLength - 1] == '\r') lineLength--;
        p.line++;
        ParseLine(&p, source + start, lineLength);
        start = end + 1;
    }
    if (p.failed) return 1;
    p.line++;
    if (FlushBlock(&p)) return 1;
    if (p.audience != HA_BOTH) {
        // Points the message at the @only left open instead of the end of the source.
        p.line = p.onlyLine;
        return Fail(&p, "@only without its @end", "");
    }
    if (doc->title[0] == '\0') return Fail(&p, "the source needs a @title", "");
    if (doc->manualName[0] == '\0') return Fail(&p, "the source needs a @manual-page", "");
    if (doc->topicCount == 0 || !doc->topics[0].inHelp)
        return Fail(&p, "the first unit must be the contents @topic", "");
    return ResolveJumps(&p);
}

const char* HelpSpanText(const HelpDocument* doc, const HelpSpan* span) { return doc->pool + span->text; }

// Each character does hash = hash * 43 + value, wrapping at 32 bits. Upper and lower case share
// values, so "ab" and "AB" both give 17 * 43 + 18 = 749. The values are fixed by the help file
// format.
uint32_t HelpContextHash(const char* context) {
    uint32_t hash = 0;
    for (const char* c = context; *c; c++) {
        uint32_t x = 0;
        if (*c >= 'A' && *c <= 'Z') x = (uint32_t)(*c - 'A') + 17;
        if (*c >= 'a' && *c <= 'z') x = (uint32_t)(*c - 'a') + 17;
        if (*c >= '1' && *c <= '9') x = (uint32_t)(*c - '0');
        // '0' gets 10, after '1' to '9' as 1 to 9, because a value of 0 would make the character
        // be skipped.
        if (*c == '0') x = 10;
        if (*c == '.') x = 12;
        if (*c == '_') x = 13;
        if (x) hash = hash * 43 + x;
    }
    return hash;
}
