// Help file writer. The topic records are first laid out as one stream, as
// if |TOPIC had no block headers; positions are then known, so the links
// between records and the fields of each topic header are filled in, and
// finally the stream is cut into 4 KiB blocks, each with its header. A
// record may run on into the next block: the readers join the blocks' data.
//
// Two kinds of position appear in the file. A record position is the block
// number times 0x4000 plus the record's offset in its block, header
// included. A topic offset, which jumps and titles use, is the block number
// times 0x8000 plus the characters shown by the paragraphs that start
// earlier in that block.
#include "helpc/hlp_writer.h"

#include <stdio.h>
#include <string.h>

#include "helpc/hlp_btree.h"

namespace {

enum { RECORD_TOPIC_HEADER = 0x02, RECORD_PARAGRAPH = 0x20 };
enum { LINK_HEADER_SIZE = 0x15, TOPIC_HEADER_FIELDS = 28 };
enum { FORMAT_SIZE = 32768, TEXT_SIZE = 32768, SMALL_FILE_SIZE = 65536 };
enum { FACE_NAME_SIZE = 32 };

// Paragraph settings, in the help format's own units.
enum { SPACE_PARAGRAPH = 12, SPACE_HEADING = 16, SPACE_TITLE = 16, INDENT = 40 };

// Bits of a paragraph's settings word that say which values follow.
enum { PB_SPACE_BEFORE = 0x0002, PB_SPACE_AFTER = 0x0004, PB_LEFT_INDENT = 0x0010 };

// Paragraph commands, each after a terminated piece of text.
enum {
    CMD_FONT = 0x80,
    CMD_LINE_BREAK = 0x81,
    CMD_PARAGRAPH_END = 0x82,
    CMD_JUMP_END = 0x89,
    CMD_JUMP = 0xE3,
    CMD_END = 0xFF
};

const unsigned DataPerBlock = HLP_TOPIC_BLOCK - HLP_TOPIC_BLOCK_HEADER;
const uint32_t NoPosition = 0xFFFFFFFFu;

struct Record {
    unsigned start;      // offset in Stream
    int kind;
    int topic;           // index into the document's topics
    unsigned shown;      // characters a paragraph shows
};

struct Paragraph {
    HlpBytes commands;
    HlpBytes text;
    unsigned shown;
    int font;            // the block's font, restored after code
};

struct FontFace {
    const char* face;
    unsigned family;     // 1 modern (fixed pitch), 3 swiss
};

struct FontInfo {
    unsigned face;       // index into Faces
    unsigned halfPoints;
    unsigned attributes; // 1 bold
};

const FontFace Faces[] = {{"Arial", 3}, {"Courier New", 1}};
const FontInfo Fonts[HF_COUNT] = {{0, 20, 0}, {0, 20, 1}, {0, 28, 1}, {1, 20, 0}};

// Static: the writer runs once per program and the tables are large.
uint8_t StreamBytes[HLP_TOPIC_DATA_SIZE];
HlpBytes Stream;   // the topic records laid out as one, without block headers
Record Records[HLP_MAX_RECORDS];
unsigned RecordCount;
uint8_t CommandBytes[FORMAT_SIZE];
uint8_t TextBytes[TEXT_SIZE];
uint8_t LinkData1[FORMAT_SIZE + 16];
uint8_t TopicFile[HLP_TOPIC_DATA_SIZE + HLP_TOPIC_DATA_SIZE / 256 + HLP_TOPIC_BLOCK];
uint8_t SystemFile[SMALL_FILE_SIZE];
uint8_t FontFile[SMALL_FILE_SIZE];
uint8_t ContextFile[SMALL_FILE_SIZE];
uint8_t TitleFile[SMALL_FILE_SIZE];
uint8_t DirectoryFile[SMALL_FILE_SIZE];
uint8_t TreeKeys[HELP_MAX_TOPICS][8];
uint8_t TreeData[HELP_MAX_TOPICS][8];
uint32_t TopicOffsets[HELP_MAX_TOPICS];
int TopicHeaders[HELP_MAX_TOPICS];      // record index of each topic's header, -1: not in help

int Fail(char* error, unsigned size, const char* what) {
    snprintf(error, size, "%s", what);
    return 1;
}

uint32_t RecordPosition(unsigned start) {
    return (uint32_t)(start / DataPerBlock) * 0x4000u + HLP_TOPIC_BLOCK_HEADER + start % DataPerBlock;
}

uint32_t RecordPositionOf(int record) {
    return record < 0 || (unsigned)record >= RecordCount ? NoPosition : RecordPosition(Records[record].start);
}

// Appends one record: the link header, then its two parts of data.
int AddRecord(int kind, int topic, const uint8_t* data1, unsigned length1, const uint8_t* data2,
              unsigned length2, unsigned shown) {
    if (RecordCount >= HLP_MAX_RECORDS) return 1;
    Record* record = &Records[RecordCount++];
    record->start = Stream.length;
    record->kind = kind;
    record->topic = topic;
    record->shown = shown;
    HlpPutLong(&Stream, LINK_HEADER_SIZE + length1 + length2);
    HlpPutLong(&Stream, length2);
    HlpPutLong(&Stream, NoPosition);   // previous record, filled in later
    HlpPutLong(&Stream, NoPosition);   // next record, filled in later
    HlpPutLong(&Stream, LINK_HEADER_SIZE + length1);
    HlpPutByte(&Stream, kind);
    HlpPutBytes(&Stream, data1, length1);
    HlpPutBytes(&Stream, data2, length2);
    return Stream.overflow;
}

void BeginParagraph(Paragraph* p, int font) {
    HlpBegin(&p->commands, CommandBytes, sizeof CommandBytes);
    HlpBegin(&p->text, TextBytes, sizeof TextBytes);
    p->shown = 0;
    p->font = font;
}

void PutText(Paragraph* p, const char* text, unsigned length) {
    HlpPutBytes(&p->text, text, length);
    p->shown += length;
}

// A command ends the piece of text before it.
void PutCommand(Paragraph* p, unsigned command) {
    HlpPutByte(&p->text, 0);
    HlpPutByte(&p->commands, command);
    if (command == CMD_LINE_BREAK || command == CMD_PARAGRAPH_END) p->shown++;
}

void PutFont(Paragraph* p, int font) {
    PutCommand(p, CMD_FONT);
    HlpPutWord(&p->commands, (unsigned)font);
}

// Ends the paragraph and stores its record: the sizes, the settings and the
// commands in the first part, the pieces of text in the second.
int EndParagraph(Paragraph* p, int topic, int spaceBefore, int spaceAfter, int indent) {
    PutCommand(p, CMD_PARAGRAPH_END);
    HlpPutByte(&p->text, 0);
    HlpPutByte(&p->commands, CMD_END);
    if (p->text.overflow || p->commands.overflow) return 1;

    HlpBytes head;
    HlpBegin(&head, LinkData1, sizeof LinkData1);
    HlpPutCompressedSignedLong(&head, (int32_t)p->text.length);
    HlpPutCompressedUnsignedShort(&head, p->shown);
    HlpPutByte(&head, 0x00);
    HlpPutByte(&head, 0x80);
    HlpPutWord(&head, 0);   // paragraph id
    unsigned bits = (spaceBefore ? PB_SPACE_BEFORE : 0) | (spaceAfter ? PB_SPACE_AFTER : 0) |
                    (indent ? PB_LEFT_INDENT : 0);
    HlpPutWord(&head, bits);
    if (spaceBefore) HlpPutCompressedSignedShort(&head, spaceBefore);
    if (spaceAfter) HlpPutCompressedSignedShort(&head, spaceAfter);
    if (indent) HlpPutCompressedSignedShort(&head, indent);
    HlpPutBytes(&head, p->commands.data, p->commands.length);
    if (head.overflow) return 1;
    return AddRecord(RECORD_PARAGRAPH, topic, LinkData1, head.length, p->text.data, p->text.length, p->shown);
}

void PutSpans(const HelpDocument* doc, const HelpBlock* block, Paragraph* p) {
    for (unsigned s = block->firstSpan; s < block->firstSpan + block->spanCount; s++) {
        const HelpSpan* span = &doc->spans[s];
        switch (span->kind) {
        case HS_TEXT:
            PutText(p, HelpSpanText(doc, span), span->length);
            break;
        case HS_CODE:
            PutFont(p, HF_CODE);
            PutText(p, HelpSpanText(doc, span), span->length);
            PutFont(p, p->font);
            break;
        case HS_JUMP_BEGIN:
            PutCommand(p, CMD_JUMP);
            HlpPutLong(&p->commands, HelpContextHash(doc->topics[span->target].context));
            break;
        case HS_JUMP_END:
            PutCommand(p, CMD_JUMP_END);
            break;
        case HS_BREAK:
            PutCommand(p, CMD_LINE_BREAK);
            break;
        }
    }
}

int AddBlock(const HelpDocument* doc, const HelpBlock* block, int topic) {
    static const char Bullet[] = "\x95 ";
    int font = HF_BODY, before = 0, after = SPACE_PARAGRAPH, indent = 0;
    switch (block->kind) {
    case HB_HEADING: font = HF_BOLD, before = SPACE_HEADING, after = SPACE_PARAGRAPH / 2; break;
    case HB_EXAMPLE: font = HF_CODE, indent = INDENT; break;
    case HB_BULLET: indent = INDENT / 2; break;
    case HB_TERM: font = HF_BOLD, after = 0; break;
    case HB_DEFINITION: indent = INDENT; break;
    default: break;
    }
    Paragraph p;
    BeginParagraph(&p, font);
    PutFont(&p, font);
    if (block->kind == HB_BULLET) PutText(&p, Bullet, 2);
    PutSpans(doc, block, &p);
    return EndParagraph(&p, topic, before, after, indent);
}

int AddTopic(const HelpDocument* doc, int t) {
    const HelpTopic* topic = &doc->topics[t];
    uint8_t fields[TOPIC_HEADER_FIELDS];
    memset(fields, 0xFF, sizeof fields);   // filled in once positions are known
    TopicHeaders[t] = (int)RecordCount;
    if (AddRecord(RECORD_TOPIC_HEADER, t, fields, sizeof fields, (const uint8_t*)topic->title,
                  (unsigned)strlen(topic->title), 0))
        return 1;

    // The title heads the topic's text, so every topic shows something and
    // no two topics share a topic offset.
    Paragraph p;
    BeginParagraph(&p, HF_TITLE);
    PutFont(&p, HF_TITLE);
    PutText(&p, topic->title, (unsigned)strlen(topic->title));
    if (EndParagraph(&p, t, 0, SPACE_TITLE, 0)) return 1;

    for (unsigned b = topic->firstBlock; b < topic->firstBlock + topic->blockCount; b++) {
        const HelpBlock* block = &doc->blocks[b];
        if (block->audience == HA_MANUAL) continue;
        if (AddBlock(doc, block, t)) return 1;
    }
    return 0;
}

// Links the records both ways and fills each topic header, now that every
// record has its place.
void FillPositions(const HelpDocument* doc) {
    for (unsigned r = 0; r < RecordCount; r++) {
        unsigned link = Records[r].start;
        HlpPatchLong(&Stream, link + 8, RecordPositionOf((int)r - 1));
        HlpPatchLong(&Stream, link + 12, RecordPositionOf((int)r + 1));
    }

    unsigned shownInBlock = 0, block = 0;
    for (unsigned r = 0; r < RecordCount; r++) {
        unsigned recordBlock = Records[r].start / DataPerBlock;
        if (recordBlock != block) block = recordBlock, shownInBlock = 0;
        if (Records[r].kind == RECORD_TOPIC_HEADER) TopicOffsets[Records[r].topic] = block * 0x8000u + shownInBlock;
        else shownInBlock += Records[r].shown;
    }

    int previous = -1, number = 0;
    for (int t = 0; t < doc->topicCount; t++) {
        int header = TopicHeaders[t];
        if (header < 0) continue;
        int next = -1;
        for (int u = t + 1; u < doc->topicCount && next < 0; u++) next = TopicHeaders[u] >= 0 ? u : -1;
        unsigned end = next >= 0 ? Records[TopicHeaders[next]].start : Stream.length;
        unsigned fields = Records[header].start + LINK_HEADER_SIZE;
        HlpPatchLong(&Stream, fields + 0, end - Records[header].start);
        HlpPatchLong(&Stream, fields + 4, previous >= 0 ? TopicOffsets[previous] : NoPosition);
        HlpPatchLong(&Stream, fields + 8, next >= 0 ? TopicOffsets[next] : NoPosition);
        HlpPatchLong(&Stream, fields + 12, (uint32_t)number++);
        HlpPatchLong(&Stream, fields + 16, NoPosition);   // no non-scrolling region
        HlpPatchLong(&Stream, fields + 20, RecordPositionOf(header + 1));
        HlpPatchLong(&Stream, fields + 24, next >= 0 ? RecordPositionOf(TopicHeaders[next]) : NoPosition);
        previous = t;
    }
}

// The stream cut into blocks. Each block header names the last record that
// began before the block, the first that begins in it and the last topic
// header so far; the last block is padded to its full size.
int WriteTopicFile(HlpBytes* out) {
    unsigned blocks = Stream.length == 0 ? 1 : (Stream.length + DataPerBlock - 1) / DataPerBlock;
    unsigned r = 0;
    int lastRecord = -1, lastHeader = -1;
    for (unsigned b = 0; b < blocks; b++) {
        unsigned blockStart = b * DataPerBlock, blockEnd = blockStart + DataPerBlock;
        int first = -1;
        int lastBefore = lastRecord;
        while (r < RecordCount && Records[r].start < blockEnd) {
            if (first < 0) first = (int)r;
            if (Records[r].kind == RECORD_TOPIC_HEADER) lastHeader = (int)r;
            lastRecord = (int)r++;
        }
        HlpPutLong(out, RecordPositionOf(lastBefore));
        HlpPutLong(out, RecordPositionOf(first));
        HlpPutLong(out, RecordPositionOf(lastHeader));
        unsigned length = Stream.length > blockStart ? Stream.length - blockStart : 0;
        if (length > DataPerBlock) length = DataPerBlock;
        HlpPutBytes(out, Stream.data + blockStart, length);
        HlpPutZeros(out, DataPerBlock - length);
    }
    return out->overflow;
}

void WriteSystemRecord(HlpBytes* out, unsigned type, const void* data, unsigned length) {
    HlpPutWord(out, type);
    HlpPutWord(out, length);
    HlpPutBytes(out, data, length);
}

int WriteSystemFile(const HelpDocument* doc, HlpBytes* out, uint32_t contents) {
    HlpPutWord(out, 0x036C);   // magic
    HlpPutWord(out, 21);       // minor version: 3.1
    HlpPutWord(out, 1);        // major version
    HlpPutLong(out, 0);        // date made: none, so that a build is reproducible
    HlpPutWord(out, 0);        // flags: topic text not compressed, 4 KiB blocks
    WriteSystemRecord(out, 1, doc->title, (unsigned)strlen(doc->title) + 1);
    if (doc->copyright[0]) WriteSystemRecord(out, 2, doc->copyright, (unsigned)strlen(doc->copyright) + 1);
    uint8_t offset[4];
    HlpStoreLong(offset, contents);
    WriteSystemRecord(out, 3, offset, 4);
    return out->overflow;
}

int WriteFontFile(HlpBytes* out) {
    const unsigned faceCount = sizeof Faces / sizeof Faces[0];
    HlpPutWord(out, faceCount);
    HlpPutWord(out, HF_COUNT);
    HlpPutWord(out, 8);
    HlpPutWord(out, 8 + faceCount * FACE_NAME_SIZE);
    for (unsigned f = 0; f < faceCount; f++) {
        char name[FACE_NAME_SIZE] = {0};
        memcpy(name, Faces[f].face, strlen(Faces[f].face));
        HlpPutBytes(out, name, FACE_NAME_SIZE);
    }
    for (unsigned i = 0; i < HF_COUNT; i++) {
        HlpPutByte(out, Fonts[i].attributes);
        HlpPutByte(out, Fonts[i].halfPoints);
        HlpPutByte(out, Faces[Fonts[i].face].family);
        HlpPutWord(out, Fonts[i].face);
        HlpPutZeros(out, 3);               // black text
        HlpPutBytes(out, "\xFF\xFF\xFF", 3);  // on white
    }
    return out->overflow;
}

// The help topics in the order of their context hashes, compared as signed
// numbers as the readers do.
int WriteContextFile(const HelpDocument* doc, HlpBytes* out) {
    int order[HELP_MAX_TOPICS];
    uint32_t hash[HELP_MAX_TOPICS];   // by topic, each worked out once
    unsigned count = 0;
    for (int t = 0; t < doc->topicCount; t++) {
        if (TopicHeaders[t] < 0) continue;
        hash[t] = HelpContextHash(doc->topics[t].context);
        unsigned at = count++;
        while (at > 0 && (int32_t)hash[order[at - 1]] > (int32_t)hash[t]) {
            order[at] = order[at - 1];
            at--;
        }
        order[at] = t;
    }
    HlpTreeEntry entries[HELP_MAX_TOPICS];
    for (unsigned i = 0; i < count; i++) {
        HlpStoreLong(TreeKeys[i], hash[order[i]]);
        HlpStoreLong(TreeData[i], TopicOffsets[order[i]]);
        entries[i] = HlpTreeEntry{TreeKeys[i], 4, TreeData[i], 4};
    }
    return WriteHlpTree(out, "L4", HLP_TREE_FLAGS, HLP_TREE_PAGE, entries, count);
}

// Titles by topic offset; topics are written in offset order already.
int WriteTitleFile(const HelpDocument* doc, HlpBytes* out) {
    HlpTreeEntry entries[HELP_MAX_TOPICS];
    unsigned count = 0;
    for (int t = 0; t < doc->topicCount; t++) {
        if (TopicHeaders[t] < 0) continue;
        HlpStoreLong(TreeKeys[count], TopicOffsets[t]);
        const char* title = doc->topics[t].title;
        entries[count] = HlpTreeEntry{TreeKeys[count], 4, (const uint8_t*)title, (unsigned)strlen(title) + 1};
        count++;
    }
    return WriteHlpTree(out, "Lz", HLP_TREE_FLAGS, HLP_TREE_PAGE, entries, count);
}

struct InternalFile {
    const char* name;
    const HlpBytes* bytes;
};

void PutInternalFile(HlpBytes* out, const HlpBytes* file) {
    HlpPutLong(out, file->length + 9);   // space reserved, header included
    HlpPutLong(out, file->length);       // space used
    HlpPutByte(out, 4);                  // flags: an ordinary file
    HlpPutBytes(out, file->data, file->length);
}

}  // namespace

int WriteHelpFile(const HelpDocument* doc, HlpBytes* out, char* error, unsigned errorSize) {
    HlpBegin(&Stream, StreamBytes, sizeof StreamBytes);
    RecordCount = 0;
    for (int t = 0; t < doc->topicCount; t++) TopicHeaders[t] = -1;
    for (int t = 0; t < doc->topicCount; t++) {
        if (!doc->topics[t].inHelp) continue;
        if (AddTopic(doc, t)) return Fail(error, errorSize, "the topics do not fit the topic file's buffers");
    }
    if (RecordCount == 0 || TopicHeaders[0] < 0) return Fail(error, errorSize, "the contents topic is missing");
    FillPositions(doc);

    HlpBytes topic, system, font, context, title, directory;
    HlpBegin(&topic, TopicFile, sizeof TopicFile);
    HlpBegin(&system, SystemFile, sizeof SystemFile);
    HlpBegin(&font, FontFile, sizeof FontFile);
    HlpBegin(&context, ContextFile, sizeof ContextFile);
    HlpBegin(&title, TitleFile, sizeof TitleFile);
    if (WriteTopicFile(&topic) || WriteSystemFile(doc, &system, TopicOffsets[0]) || WriteFontFile(&font) ||
        WriteContextFile(doc, &context) || WriteTitleFile(doc, &title))
        return Fail(error, errorSize, "an internal file does not fit its buffer");

    // In the order of their names, as the directory tree needs them.
    const InternalFile files[] = {{"|CONTEXT", &context}, {"|FONT", &font}, {"|SYSTEM", &system},
                                  {"|TOPIC", &topic}, {"|TTLBTREE", &title}};
    const unsigned fileCount = sizeof files / sizeof files[0];
    uint8_t offsets[fileCount][4];
    HlpTreeEntry entries[fileCount];

    HlpPutLong(out, 0x00035F3F);   // magic
    unsigned directoryField = out->length;
    HlpPutLong(out, 0);            // where the directory begins
    HlpPutLong(out, NoPosition);   // no free blocks
    unsigned sizeField = out->length;
    HlpPutLong(out, 0);            // size of the whole file
    for (unsigned f = 0; f < fileCount; f++) {
        HlpStoreLong(offsets[f], out->length);
        PutInternalFile(out, files[f].bytes);
        entries[f] = HlpTreeEntry{(const uint8_t*)files[f].name, (unsigned)strlen(files[f].name) + 1, offsets[f], 4};
    }
    HlpBegin(&directory, DirectoryFile, sizeof DirectoryFile);
    if (WriteHlpTree(&directory, "z4", HLP_TREE_DIRECTORY_FLAGS, HLP_DIRECTORY_PAGE, entries, fileCount))
        return Fail(error, errorSize, "the directory does not fit its buffer");
    HlpPatchLong(out, directoryField, out->length);
    PutInternalFile(out, &directory);
    HlpPatchLong(out, sizeField, out->length);
    if (out->overflow) return Fail(error, errorSize, "the help file does not fit its buffer");
    return 0;
}
