// The help source: one plain text file from which both the Windows help file
// (TRAWLEX.HLP) and the console edition's manual page (trawlex.1) are made.
// This header owns the document model the two writers share: topics, blocks
// of text and the inline spans inside them, all in fixed tables, and the
// parser that fills them. The markup itself is described at the top of
// docs/help/trawlex-help.txt.
#ifndef TRAWLEX_TOOLS_HELPC_HELP_SOURCE_H
#define TRAWLEX_TOOLS_HELPC_HELP_SOURCE_H

#include <stdint.h>

enum {
    HELP_MAX_TOPICS = 96,          // topics and manual-only units together
    HELP_MAX_BLOCKS = 2048,
    HELP_MAX_SPANS = 12288,
    HELP_TEXT_POOL = 262144,       // bytes of text of all spans
    HELP_MAX_SECTIONS = 24,
    HELP_CONTEXT_SIZE = 32,        // context name with its terminator
    HELP_TITLE_SIZE = 128,         // topic title with its terminator
    HELP_HEADER_SIZE = 128,        // each header text with its terminator
    HELP_ERROR_SIZE = 256
};

// What a block is for. A term block is the one-or-more-line label of a
// definition; the definition block that follows it is its description.
enum HelpBlockKind {
    HB_PARAGRAPH,
    HB_HEADING,      // a heading inside a topic
    HB_EXAMPLE,      // preformatted lines, shown in a fixed-pitch font
    HB_BULLET,       // one item of a bulleted list
    HB_TERM,         // the label of a definition (lines joined by HS_BREAK)
    HB_DEFINITION    // the description that belongs to the term before it
};

// Which output a block goes to.
enum HelpAudience { HA_BOTH = 0, HA_HELP = 1, HA_MANUAL = 2 };

enum HelpSpanKind {
    HS_TEXT,         // running text
    HS_CODE,         // literal text shown in the fixed-pitch font
    HS_JUMP_BEGIN,   // a jump's visible text follows, up to HS_JUMP_END
    HS_JUMP_END,
    HS_BREAK         // a line break inside the block
};

struct HelpSpan {
    uint8_t kind;
    unsigned text;       // offset of the text in the pool (HS_TEXT, HS_CODE)
    unsigned length;     // bytes of text; for HS_JUMP_BEGIN the target name's length
    int target;          // HS_JUMP_BEGIN: index of the target topic (after resolving)
};

struct HelpBlock {
    uint8_t kind;
    uint8_t audience;
    unsigned firstSpan;
    unsigned spanCount;
    int line;            // source line where the block starts, for messages
};

struct HelpTopic {
    char context[HELP_CONTEXT_SIZE];   // empty for a manual-only unit
    char title[HELP_TITLE_SIZE];       // the topic's title; for a manual-only unit empty
    int inHelp;                        // 1: a topic of the help file
    int section;                       // index into manualSections, -1: not in the manual
    char subheading[HELP_TITLE_SIZE];  // the manual's subsection heading, may be empty
    unsigned firstBlock;
    unsigned blockCount;
    int line;
};

struct HelpDocument {
    char title[HELP_HEADER_SIZE];          // the help file's title
    char copyright[HELP_HEADER_SIZE];
    // The manual page's title line: name, section, date, source, manual.
    char manualName[HELP_HEADER_SIZE];
    char manualSectionNumber[16];
    char manualDate[HELP_HEADER_SIZE];
    char manualSource[HELP_HEADER_SIZE];
    char manualTitle[HELP_HEADER_SIZE];
    // The manual's section headings in the order the page shows them.
    char manualSections[HELP_MAX_SECTIONS][HELP_TITLE_SIZE];
    int sectionCount;

    HelpTopic topics[HELP_MAX_TOPICS];
    int topicCount;
    HelpBlock blocks[HELP_MAX_BLOCKS];
    unsigned blockCount;
    HelpSpan spans[HELP_MAX_SPANS];
    unsigned spanCount;
    char pool[HELP_TEXT_POOL];
    unsigned poolLength;

    char error[HELP_ERROR_SIZE];           // why the last parse failed, with the line
};

// Parses a whole source text of `length` bytes into `doc`. Returns 0, or 1
// with the reason (and the source line) in doc->error. The document is large:
// give it static storage.
int ParseHelpSource(const char* source, unsigned length, HelpDocument* doc);

// The text of a span in the pool (not terminated: use span->length).
const char* HelpSpanText(const HelpDocument* doc, const HelpSpan* span);

// The WinHelp 3.1 hash of a context name: the key of the |CONTEXT tree and of
// every jump. Only letters, digits, '.' and '_' take part.
uint32_t HelpContextHash(const char* context);

#endif
