// The table of result paths. Two kinds of large block: line blocks, an array
// of fixed-size records, one per list line; and text blocks, where each
// file's path is stored once for all of its consecutive lines. Blocks are
// taken as the table grows and all released when it is cleared, so a search
// holds a few blocks, not one per line, and nothing outlives its results.
#include "shell/result_paths.h"

#include <string.h>

#include "common/text_format.h"
#include "shell/large_block.h"

namespace {

enum {
    LINE_RECORD_SIZE = 12,
    LINES_PER_BLOCK = RESULT_BLOCK_SIZE / LINE_RECORD_SIZE,
    TEXT_LENGTH_SIZE = 2,
    // A text block holds whole paths: its free room must take the longest.
    TEXT_RECORD_LIMIT = TEXT_LENGTH_SIZE + RESULT_PATH_SIZE
};
static_assert((unsigned)TEXT_RECORD_LIMIT <= (unsigned)RESULT_BLOCK_SIZE, "a path fits a text block");

const uint32_t NO_PATH = 0xFFFFFFFFu;
// A path's place is its text block's number << 16 | its offset there: every
// offset in a block fits the low 16 bits, and no place is NO_PATH.
static_assert((unsigned long)RESULT_BLOCK_SIZE <= 0x10000ul, "an offset in a text block fits 16 bits");
static_assert((unsigned long)RESULT_BLOCK_LIMIT <= 0xFFFFul, "a text block's number fits 16 bits below NO_PATH's");
enum { FLAG_OPENABLE = 1 };

// A line record: where its path is (text block << 16 | offset, or NO_PATH),
// the file's line it stands for, where the list's text shows the path (a
// list line is shorter than 256 bytes), and its flags.
struct LineRecord {
    uint32_t path;
    uint32_t line;
    uint8_t shown_start;
    uint8_t shown_end;
    uint8_t flags;
    uint8_t unused;
};
static_assert(RESULT_LINE_SIZE <= 256, "a span of a list line fits a byte");
static_assert(sizeof(LineRecord) == LINE_RECORD_SIZE, "line records are 12 bytes");

struct PathTable {
    LargeBlock lines[RESULT_BLOCK_LIMIT];
    LargeBlock texts[RESULT_BLOCK_LIMIT];
    unsigned lineCount;
    unsigned textBlocks;
    unsigned textUsed;    // bytes used in the last text block
    uint32_t lastPath;    // the path stored last, which consecutive lines share
    char lastText[RESULT_PATH_SIZE];
};

PathTable Table = {{}, {}, 0, 0, 0, NO_PATH, {0}};

uint32_t LineOf(const ResultValues* result) {
    switch (result->kind) {
    case RESULT_MATCH:
    case RESULT_FILE_MATCH:
        return result->line_number;
    case RESULT_FILE_HEADER:
    case RESULT_LISTED:
    case RESULT_NO_MATCH:
        return 1;
    }
    return 0;
}

int IsOpenable(int kind) {
    return kind == RESULT_MATCH || kind == RESULT_FILE_HEADER || kind == RESULT_FILE_MATCH ||
           kind == RESULT_LISTED || kind == RESULT_NO_MATCH;
}

// head followed by tail into `out`; 0 when they do not fit.
int JoinPath(const char* head, const char* tail, char* out, unsigned size) {
    OutText text;
    OutBegin(&text, out, size);
    OutString(&text, head != 0 ? head : "");
    OutString(&text, tail != 0 ? tail : "");
    return !text.cut;
}

// Stores `path` unless it is the path stored last; NO_PATH when no memory is left.
uint32_t StorePath(const char* path) {
    if (Table.lastPath != NO_PATH && strcmp(path, Table.lastText) == 0) return Table.lastPath;
    unsigned length = TextLength(path);
    unsigned need = TEXT_LENGTH_SIZE + length + 1;
    if (Table.textBlocks == 0 || Table.textUsed + need > RESULT_BLOCK_SIZE) {
        if (Table.textBlocks == RESULT_BLOCK_LIMIT) return NO_PATH;
        if (!LargeBlockAlloc(&Table.texts[Table.textBlocks], RESULT_BLOCK_SIZE)) return NO_PATH;
        Table.textBlocks++;
        Table.textUsed = 0;
    }
    const LargeBlock* block = &Table.texts[Table.textBlocks - 1];
    uint16_t stored = (uint16_t)length;
    LargeBlockPut(block, Table.textUsed, &stored, TEXT_LENGTH_SIZE);
    LargeBlockPut(block, Table.textUsed + TEXT_LENGTH_SIZE, path, length + 1);
    uint32_t where = ((uint32_t)(Table.textBlocks - 1) << 16) | Table.textUsed;
    Table.textUsed += need;
    Table.lastPath = where;
    CopyText(Table.lastText, sizeof Table.lastText, path);
    return where;
}

}  // namespace

int KeepResultPath(const ResultValues* result, const ResultSpans* shown) {
    unsigned block = Table.lineCount / LINES_PER_BLOCK;
    unsigned slot = Table.lineCount % LINES_PER_BLOCK;
    if (slot == 0) {
        if (block == RESULT_BLOCK_LIMIT) return ERR_LIST_FULL;
        if (!LargeBlockAlloc(&Table.lines[block], RESULT_BLOCK_SIZE)) return ERR_LIST_FULL;
    }
    LineRecord record = {NO_PATH, LineOf(result), 0, 0, 0, 0};
    if (shown->path_start < shown->path_end && shown->path_end < RESULT_LINE_SIZE) {
        record.shown_start = (uint8_t)shown->path_start;
        record.shown_end = (uint8_t)shown->path_end;
    }
    char path[RESULT_PATH_SIZE];
    if (result->kind != RESULT_TERMINATED) {
        // An indented line names no file of its own: it is the header's, stored last.
        int joined = JoinPath(result->path_head, result->path_tail, path, sizeof path);
        if (result->kind == RESULT_FILE_MATCH && (!joined || path[0] == '\0')) {
            record.path = Table.lastPath;
        } else if (joined && path[0] != '\0') {
            record.path = StorePath(path);
            if (record.path == NO_PATH) {
                if (slot == 0) LargeBlockFree(&Table.lines[block]);
                return ERR_LIST_FULL;
            }
        }
        // A path longer than the walk's own never comes; it would be kept as no path.
    }
    if (record.path != NO_PATH && IsOpenable(result->kind)) record.flags |= FLAG_OPENABLE;
    if (record.path == NO_PATH) {
        record.shown_start = record.shown_end = 0;
        record.line = 0;
    }
    LargeBlockPut(&Table.lines[block], slot * LINE_RECORD_SIZE, &record, LINE_RECORD_SIZE);
    Table.lineCount++;
    return 0;
}

void ForgetLastResultPath(void) {
    if (Table.lineCount == 0) return;
    Table.lineCount--;
    // The path text may stay: the next line of the same file shares it.
    if (Table.lineCount % LINES_PER_BLOCK == 0) LargeBlockFree(&Table.lines[Table.lineCount / LINES_PER_BLOCK]);
}

void ClearResultPaths(void) {
    for (unsigned i = RESULT_BLOCK_LIMIT; i-- > 0;) LargeBlockFree(&Table.lines[i]);
    for (unsigned i = Table.textBlocks; i-- > 0;) LargeBlockFree(&Table.texts[i]);
    Table.lineCount = 0;
    Table.textBlocks = 0;
    Table.textUsed = 0;
    Table.lastPath = NO_PATH;
    Table.lastText[0] = '\0';
}

unsigned ResultPathCount(void) { return Table.lineCount; }

int ReadResultPath(unsigned line, char* path, unsigned size, ResultLineInfo* info) {
    path[0] = '\0';
    info->has_path = 0;
    info->openable = 0;
    info->shown_start = info->shown_end = 0;
    info->line = 0;
    if (line >= Table.lineCount) return 0;
    LineRecord record;
    LargeBlockGet(&Table.lines[line / LINES_PER_BLOCK], (line % LINES_PER_BLOCK) * LINE_RECORD_SIZE, &record,
                  LINE_RECORD_SIZE);
    if (record.path == NO_PATH) return 1;
    const LargeBlock* block = &Table.texts[record.path >> 16];
    uint32_t at = record.path & 0xFFFFu;
    uint16_t length = 0;
    LargeBlockGet(block, at, &length, TEXT_LENGTH_SIZE);
    // The caller's buffer is RESULT_PATH_SIZE in practice; a smaller one gets no path rather than a cut one.
    if ((unsigned)length + 1 > size) return 1;
    LargeBlockGet(block, at + TEXT_LENGTH_SIZE, path, (unsigned)length + 1);
    info->has_path = 1;
    info->openable = (record.flags & FLAG_OPENABLE) != 0;
    info->shown_start = record.shown_start;
    info->shown_end = record.shown_end;
    info->line = record.line;
    return 1;
}
