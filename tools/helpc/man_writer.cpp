// Manual page writer. Running text is escaped so that the formatter shows it
// as written: a backslash becomes \e, a hyphen \- (so that switches and
// patterns can be copied), and a line that would begin with a control
// character (. or ') is guarded with \&. Code is set in bold, as manual pages
// show literal input.
#include "helpc/man_writer.h"

#include <stdio.h>
#include <string.h>

namespace {

struct ManOut {
    HlpBytes* out;
    int lineStart;   // the next character begins an input line
};

void Raw(ManOut* m, const char* text) {
    unsigned length = (unsigned)strlen(text);
    HlpPutBytes(m->out, text, length);
    if (length > 0) m->lineStart = text[length - 1] == '\n';
}

// A request line of its own.
void Request(ManOut* m, const char* request) {
    if (!m->lineStart) Raw(m, "\n");
    Raw(m, request);
    Raw(m, "\n");
}

void Text(ManOut* m, const char* text, unsigned length) {
    for (unsigned i = 0; i < length; i++) {
        char c = text[i];
        if (m->lineStart && (c == '.' || c == '\'')) HlpPutBytes(m->out, "\\&", 2);
        m->lineStart = 0;
        if (c == '\\') {
            HlpPutBytes(m->out, "\\e", 2);
        } else if (c == '-') {
            HlpPutBytes(m->out, "\\-", 2);
        } else {
            HlpPutByte(m->out, (unsigned char)c);
        }
    }
}

void EndLine(ManOut* m) {
    if (!m->lineStart) Raw(m, "\n");
}

// The spans of a block; `breakRequest` is written for each line break.
void Spans(ManOut* m, const HelpDocument* doc, const HelpBlock* block, const char* breakRequest) {
    for (unsigned s = block->firstSpan; s < block->firstSpan + block->spanCount; s++) {
        const HelpSpan* span = &doc->spans[s];
        switch (span->kind) {
        case HS_TEXT:
            Text(m, HelpSpanText(doc, span), span->length);
            break;
        case HS_CODE:
            Raw(m, "\\fB");
            Text(m, HelpSpanText(doc, span), span->length);
            Raw(m, "\\fR");
            break;
        case HS_BREAK:
            // In filled text a break is a request; unfilled lines just end.
            if (breakRequest[0]) Request(m, breakRequest);
            else EndLine(m);
            break;
        default:   // a jump shows its text only
            break;
        }
    }
    EndLine(m);
}

void Block(ManOut* m, const HelpDocument* doc, const HelpBlock* block) {
    switch (block->kind) {
    case HB_PARAGRAPH:
        Request(m, ".PP");
        Spans(m, doc, block, ".br");
        break;
    case HB_HEADING:
        Request(m, ".SS");
        Spans(m, doc, block, ".br");
        break;
    case HB_EXAMPLE:
        Request(m, ".PP");
        Request(m, ".RS 4");
        Request(m, ".nf");
        Spans(m, doc, block, "");
        Request(m, ".fi");
        Request(m, ".RE");
        break;
    case HB_BULLET:
        Request(m, ".IP \\(bu 2");
        Spans(m, doc, block, ".br");
        break;
    case HB_TERM:
        Request(m, ".TP");
        Spans(m, doc, block, ".TQ");
        break;
    case HB_DEFINITION:
        Spans(m, doc, block, ".br");
        break;
    }
}

int HasQuote(const char* text) { return strchr(text, '"') != 0; }

}  // namespace

int WriteManualPage(const HelpDocument* doc, HlpBytes* out, char* error, unsigned errorSize) {
    if (HasQuote(doc->manualName) || HasQuote(doc->manualSectionNumber) || HasQuote(doc->manualDate) ||
        HasQuote(doc->manualSource) || HasQuote(doc->manualTitle)) {
        snprintf(error, errorSize, "the manual page's title line cannot hold a double quote");
        return 1;
    }
    ManOut m = {out, 1};
    Raw(&m, ".\\\" Made by helpc from the help source: change that, not this page.\n");
    char line[5 * HELP_HEADER_SIZE + 32];
    snprintf(line, sizeof line, ".TH \"%s\" \"%s\" \"%s\" \"%s\" \"%s\"", doc->manualName, doc->manualSectionNumber,
             doc->manualDate, doc->manualSource, doc->manualTitle);
    Request(&m, line);
    for (int s = 0; s < doc->sectionCount; s++) {
        Request(&m, ".SH");
        Text(&m, doc->manualSections[s], (unsigned)strlen(doc->manualSections[s]));
        EndLine(&m);
        for (int t = 0; t < doc->topicCount; t++) {
            const HelpTopic* topic = &doc->topics[t];
            if (topic->section != s) continue;
            if (topic->subheading[0]) {
                Request(&m, ".SS");
                Text(&m, topic->subheading, (unsigned)strlen(topic->subheading));
                EndLine(&m);
            }
            for (unsigned b = topic->firstBlock; b < topic->firstBlock + topic->blockCount; b++) {
                if (doc->blocks[b].audience == HA_HELP) continue;
                Block(&m, doc, &doc->blocks[b]);
            }
        }
    }
    if (out->overflow) {
        snprintf(error, errorSize, "the manual page does not fit its buffer");
        return 1;
    }
    return 0;
}
