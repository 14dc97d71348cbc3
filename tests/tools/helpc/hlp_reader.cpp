// The test reader of help files. Every read is bounds-checked; the first
// failure records its reason and makes every later step a no-op.
#include "hlp_reader.h"

#include <string.h>

namespace {

// Turns the bytes of a help file into an HlpFile, checking the structure as it goes. ReadHlpFile
// finds the directory from the header, walks it with WalkTree to learn where the internal files
// start, then reads |SYSTEM, |FONT, |TOPIC, |CONTEXT and |TTLBTREE in that order; fonts must come
// before topics because paragraphs refer to them by number. The steps share one Reader, whose ok
// flag and error text carry the outcome, so a caller may run several reads and test ok once. After
// a failure numeric reads give zero, and the HlpFile may be left partly filled.
const uint32_t None = 0xFFFFFFFFu;
const unsigned TopicBlock = 4096, BlockHeader = 12, BlockData = TopicBlock - BlockHeader;

// A view that owns nothing, so the vector behind it must outlive it. Narrowing the view also
// narrows what Need allows.
struct Bytes {
    const uint8_t* data;
    size_t size;
};

struct Reader {
    std::string* error;
    bool ok = true;

    bool Fail(const std::string& why) {
        if (ok) *error = why;
        ok = false;
        return false;
    }
    bool Need(const Bytes& b, size_t at, size_t count, const char* what) {
        if (!ok) return false;
        // The order matters: once at is known to be within the view, b.size - at cannot wrap,
        // whereas at + count could overflow for a large count.
        if (at > b.size || count > b.size - at) return Fail(std::string("out of bounds: ") + what);
        return true;
    }
    unsigned Byte(const Bytes& b, size_t at) { return Need(b, at, 1, "byte") ? b.data[at] : 0; }
    unsigned Word(const Bytes& b, size_t at) {
        return Need(b, at, 2, "word") ? b.data[at] | b.data[at + 1] << 8 : 0;
    }
    uint32_t Long(const Bytes& b, size_t at) {
        if (!Need(b, at, 4, "long")) return 0;
        return (uint32_t)b.data[at] | (uint32_t)b.data[at + 1] << 8 | (uint32_t)b.data[at + 2] << 16 |
               (uint32_t)b.data[at + 3] << 24;
    }
    // On failure the result is empty and *end may stay as it was, which is why callers set it to 0
    // beforehand. On success *end is the position after the terminating zero.
    std::string String(const Bytes& b, size_t at, size_t* end) {
        size_t i = at;
        while (ok && i < b.size && b.data[i] != 0) i++;
        if (i >= b.size) {
            Fail("unterminated string");
            return "";
        }
        *end = i + 1;
        return std::string((const char*)b.data + at, i - at);
    }
};

// The variable-length numbers of paragraph records.
unsigned CompressedUnsignedShort(Reader* r, const Bytes& b, size_t* at) {
    unsigned first = r->Byte(b, *at);
    // The low bit of the first byte selects the length. 0x0A is even and gives 5 from one byte;
    // the bytes 91 01 start odd, so 0x0191 >> 1 gives 200 from two.
    if (first & 1) {
        unsigned value = r->Word(b, *at) >> 1;
        *at += 2;
        return value;
    }
    *at += 1;
    return first >> 1;
}

// Like the unsigned form, but with a bias so that negative values fit: the byte 0x8A gives 0x45 -
// 0x40 = 5, and 0x76 gives 0x3B - 0x40 = -5.
int CompressedSignedShort(Reader* r, const Bytes& b, size_t* at) {
    unsigned first = r->Byte(b, *at);
    if (first & 1) {
        int value = (int)(r->Word(b, *at) >> 1) - 0x4000;
        *at += 2;
        return value;
    }
    *at += 1;
    return (int)(first >> 1) - 0x40;
}

// The short form here is a word, not a byte. The bytes 14 80 start even and give 0x400A - 0x4000 =
// 10; an odd first byte means four bytes with a bias of 0x40000000.
int32_t CompressedSignedLong(Reader* r, const Bytes& b, size_t* at) {
    unsigned first = r->Byte(b, *at);
    if (first & 1) {
        int64_t value = (int64_t)(r->Long(b, *at) >> 1) - 0x40000000;
        *at += 4;
        return (int32_t)value;
    }
    int value = (int)(r->Word(b, *at) >> 1) - 0x4000;
    *at += 2;
    return value;
}

// The data of the internal file at `offset`, after its header.
Bytes InternalFile(Reader* r, const Bytes& whole, uint32_t offset) {
    uint32_t reserved = r->Long(whole, offset);
    uint32_t used = r->Long(whole, offset + 4);
    // The header is 9 bytes, and the reserved size counts it, so 100 reserved bytes hold at most
    // 91 of data.
    if (r->ok && (used + 9 > reserved || !r->Need(whole, offset, reserved, "internal file")))
        r->Fail("internal file sizes do not fit");
    if (!r->ok) return Bytes{whole.data, 0};
    return Bytes{whole.data + offset + 9, used};
}

// Walks a B+ tree: down the first children to the first leaf, then along the
// leaves. `entry` reads one entry at a position and returns where the next
// begins.
template <typename Entry>
void WalkTree(Reader* r, const Bytes& tree, Entry entry) {
    if (r->Word(tree, 0) != 0x293B) {
        r->Fail("B+ tree magic");
        return;
    }
    unsigned pageSize = r->Word(tree, 4);
    unsigned root = r->Word(tree, 26);
    unsigned pages = r->Word(tree, 30);
    unsigned levels = r->Word(tree, 32);
    uint32_t total = r->Long(tree, 34);
    if (!r->ok) return;
    // The header takes 38 bytes and the pages follow without gaps, so page n starts at 38 + n *
    // pageSize. Proving here that all pages fit lets the leaf views below be formed without
    // another check.
    if (root >= pages || levels == 0 || !r->Need(tree, 38, (size_t)pages * pageSize, "tree pages")) {
        r->Fail("B+ tree header");
        return;
    }
    Bytes pageBytes{tree.data + 38, (size_t)pages * pageSize};
    unsigned page = root;
    // In an index page the word at 4 is its first child. A tree of one level has its root as the
    // only leaf and skips the loop.
    for (unsigned level = 1; level < levels && r->ok; level++) page = r->Word(pageBytes, page * pageSize + 4);
    uint32_t seen = 0;
    unsigned previous = 0xFFFF;
    while (r->ok && page != 0xFFFF) {
        if (page >= pages) {
            r->Fail("leaf page number");
            return;
        }
        size_t start = (size_t)page * pageSize;
        unsigned count = r->Word(pageBytes, start + 2);
        // The first leaf must name 0xFFFF as its predecessor. As every leaf must name the page
        // just left, this also stops a chain that loops back, since a page cannot name two
        // predecessors.
        if (r->Word(pageBytes, start + 4) != previous) r->Fail("leaf chain back link");
        Bytes leaf{pageBytes.data + start, pageSize};
        size_t at = 8;
        for (unsigned i = 0; i < count && r->ok; i++) at = entry(leaf, at);
        seen += count;
        previous = page;
        page = r->Word(pageBytes, start + 6);
    }
    if (r->ok && seen != total) r->Fail("B+ tree entry count");
}

// Record positions step by 0x4000 for each block, although a block has 4096 bytes, and they count
// the block header. Position 0x4064 is byte 100 of block 1 and becomes 4084 + 100 - 12 = 4172 in
// the joined data. Values within a header or past the block's end are refused.
bool JoinedOffset(uint32_t position, unsigned* offset) {
    unsigned block = position / 0x4000u, inBlock = position % 0x4000u;
    if (inBlock < BlockHeader || inBlock >= TopicBlock) return false;
    *offset = block * BlockData + inBlock - BlockHeader;
    return true;
}

// A paragraph record has two parts: commands up to formatEnd and zero-terminated texts after it.
// The loop takes one text and then one command in turn until command 0xFF, and both parts must be
// used up exactly. The offset at counts in the joined data, and shown receives the number of
// characters, which the caller needs for topic offsets.
void ReadParagraph(Reader* r, const Bytes& joined, unsigned at, const std::vector<std::string>& faces,
                   HlpTopic* topic, unsigned* shown) {
    uint32_t size = r->Long(joined, at);
    uint32_t textSize = r->Long(joined, at + 4);
    uint32_t formatEnd = r->Long(joined, at + 16);
    if (!r->ok || formatEnd < 0x15 || formatEnd + textSize != size) {
        r->Fail("paragraph record sizes");
        return;
    }
    Bytes format{joined.data + at, formatEnd};
    if (!r->Need(joined, at, size, "paragraph")) return;
    Bytes text{joined.data + at + formatEnd, textSize};
    size_t f = 0x15;
    int32_t declaredText = CompressedSignedLong(r, format, &f);
    unsigned declaredShown = CompressedUnsignedShort(r, format, &f);
    f += 4;
    unsigned bits = r->Word(format, f);
    f += 2;
    // A set bit announces one stored number. The values are dropped, but they must be read to move
    // f past them.
    if (bits & 0x0001) CompressedSignedLong(r, format, &f);
    for (unsigned bit = 0x0002; bit <= 0x0040; bit <<= 1)
        if (bits & bit) CompressedSignedShort(r, format, &f);
    if (bits & 0x0300) r->Fail("borders or tab stops are not expected");
    if (r->ok && (uint32_t)declaredText != textSize) r->Fail("paragraph text size");

    size_t t = 0;
    unsigned count = 0;
    // Points into topic->jumps, so it would dangle if the vector grew while a jump is open; a
    // nested jump is a failure, and the pointer is set anew after the push.
    HlpJump* jump = nullptr;
    for (;;) {
        if (!r->ok) return;
        size_t end = 0;
        std::string piece = r->String(text, t, &end);
        t = end;
        topic->text += piece;
        count += (unsigned)piece.size();
        if (jump) jump->text += piece;
        unsigned command = r->Byte(format, f++);
        if (!r->ok) return;
        if (command == 0xFF) break;
        switch (command) {
        case 0x80: {
            unsigned font = r->Word(format, f);
            f += 2;
            if (font >= faces.size()) r->Fail("font number");
            else topic->fontNames.push_back(faces[font]);
            break;
        }
        case 0x81:
        case 0x82:
            topic->text += '\n';
            count++;
            if (jump) jump->text += '\n';
            break;
        case 0xE3:
            if (jump) r->Fail("a jump inside a jump");
            topic->jumps.push_back(HlpJump{r->Long(format, f), ""});
            jump = &topic->jumps.back();
            f += 4;
            break;
        case 0x89:
            if (!jump) r->Fail("a jump end without a jump");
            jump = nullptr;
            break;
        default:
            r->Fail("unexpected paragraph command " + std::to_string(command));
        }
    }
    if (jump) r->Fail("a jump left open at the paragraph's end");
    if (r->ok && f != formatEnd) r->Fail("paragraph commands do not fill their part");
    if (r->ok && t != textSize) r->Fail("paragraph texts do not fill their part");
    if (r->ok && count != declaredShown) r->Fail("paragraph length does not count its characters");
    *shown = count;
}

void ReadTopics(Reader* r, const Bytes& topicFile, const std::vector<std::string>& faces, HlpFile* file) {
    if (topicFile.size == 0 || topicFile.size % TopicBlock != 0) {
        r->Fail("|TOPIC is not made of whole blocks");
        return;
    }
    // Records may cross block boundaries, so the block headers are cut out to make them
    // contiguous.
    std::vector<uint8_t> joinedBytes;
    for (size_t b = 0; b < topicFile.size; b += TopicBlock)
        joinedBytes.insert(joinedBytes.end(), topicFile.data + b + BlockHeader, topicFile.data + b + TopicBlock);
    Bytes joined{joinedBytes.data(), joinedBytes.size()};

    uint32_t position = BlockHeader, previous = None;
    unsigned lastBlock = 0, shownInBlock = 0;
    std::vector<uint32_t> headerPositions, nextTopicFields;
    while (r->ok && position != None) {
        unsigned at = 0;
        if (!JoinedOffset(position, &at) || at >= joined.size) {
            r->Fail("record position outside |TOPIC");
            return;
        }
        unsigned block = at / BlockData;
        if (block != lastBlock) lastBlock = block, shownInBlock = 0;
        if (r->Long(joined, at + 8) != previous) r->Fail("record back link");
        unsigned kind = r->Byte(joined, at + 20);
        if (kind == 0x02) {
            uint32_t size = r->Long(joined, at), titleSize = r->Long(joined, at + 4);
            uint32_t formatEnd = r->Long(joined, at + 16);
            if (formatEnd != 0x15 + 28 || formatEnd + titleSize != size) r->Fail("topic header sizes");
            if (r->Long(joined, at + 0x15 + 12) != file->topics.size()) r->Fail("topic number");
            if (!r->Need(joined, at + formatEnd, titleSize, "title")) return;
            HlpTopic topic;
            topic.title.assign((const char*)joined.data + at + formatEnd, titleSize);
            // A topic's offset is its block times 0x8000 plus the characters shown by paragraphs
            // that began earlier in that block. With 85 such characters in block 0 it is 85; at
            // the head of block 1 it is 0x8000.
            topic.offset = block * 0x8000u + shownInBlock;
            file->topics.push_back(topic);
            headerPositions.push_back(position);
            nextTopicFields.push_back(r->Long(joined, at + 0x15 + 24));
        } else if (kind == 0x20) {
            if (file->topics.empty()) {
                r->Fail("a paragraph before the first topic");
                return;
            }
            unsigned shown = 0;
            ReadParagraph(r, joined, at, faces, &file->topics.back(), &shown);
            shownInBlock += shown;
        } else {
            r->Fail("unknown record kind " + std::to_string(kind));
        }
        previous = position;
        position = r->Long(joined, at + 12);
    }
    // A topic's successor is known only once the chain has been read, so the fields are collected
    // and compared afterwards; the last one must be None.
    for (size_t i = 0; r->ok && i < headerPositions.size(); i++) {
        uint32_t expected = i + 1 < headerPositions.size() ? headerPositions[i + 1] : None;
        if (nextTopicFields[i] != expected) r->Fail("a topic header's next topic");
    }
}

}  // namespace

// Folds the name in base 43, modulo 2^32. Upper and lower case count alike, and characters without
// a value are skipped. For "ab" the steps are 17 and 17 * 43 + 18 = 749.
uint32_t HlpHash(const std::string& context) {
    uint32_t hash = 0;
    for (char c : context) {
        uint32_t value = 0;
        if (c >= 'A' && c <= 'Z') value = (uint32_t)(c - 'A') + 17;
        else if (c >= 'a' && c <= 'z') value = (uint32_t)(c - 'a') + 17;
        else if (c >= '1' && c <= '9') value = (uint32_t)(c - '0');
        else if (c == '0') value = 10;
        else if (c == '.') value = 12;
        else if (c == '_') value = 13;
        if (value) hash = hash * 43 + value;
    }
    return hash;
}

// The file passed in must be freshly constructed, because topic numbers and directory order are
// checked against what it already holds. The error pointer must not be null.
bool ReadHlpFile(const std::vector<uint8_t>& bytes, HlpFile* file, std::string* error) {
    Reader reader;
    reader.error = error;
    Reader* r = &reader;
    Bytes whole{bytes.data(), bytes.size()};
    if (r->Long(whole, 0) != 0x00035F3F) return r->Fail("help file magic");
    if (r->Long(whole, 12) != bytes.size()) return r->Fail("the header's file size");

    std::map<std::string, uint32_t> offsets;
    Bytes directory = InternalFile(r, whole, r->Long(whole, 4));
    WalkTree(r, directory, [&](const Bytes& leaf, size_t at) {
        size_t end = 0;
        std::string name = r->String(leaf, at, &end);
        if (!file->internalFiles.empty() && strcmp(file->internalFiles.back().c_str(), name.c_str()) >= 0)
            r->Fail("directory names out of order");
        file->internalFiles.push_back(name);
        offsets[name] = r->Long(leaf, end);
        return end + 4;
    });
    for (const char* name : {"|SYSTEM", "|TOPIC", "|FONT", "|CONTEXT", "|TTLBTREE"})
        if (r->ok && !offsets.count(name)) r->Fail(std::string("no internal file ") + name);
    if (!r->ok) return false;

    Bytes system = InternalFile(r, whole, offsets["|SYSTEM"]);
    if (r->Word(system, 0) != 0x036C || r->Word(system, 2) != 21 || r->Word(system, 4) != 1)
        return r->Fail("|SYSTEM header: not a 3.1 help file");
    if (r->Word(system, 10) != 0) return r->Fail("|SYSTEM flags: compressed topics are not expected");
    for (size_t at = 12; r->ok && at < system.size;) {
        unsigned type = r->Word(system, at), size = r->Word(system, at + 2);
        if (!r->Need(system, at + 4, size, "system record")) break;
        Bytes record{system.data + at + 4, size};
        size_t end = 0;
        if (type == 1) file->title = r->String(record, 0, &end);
        if (type == 2) file->copyright = r->String(record, 0, &end);
        if (type == 3) file->contents = r->Long(record, 0);
        at += 4 + size;
    }

    Bytes font = InternalFile(r, whole, offsets["|FONT"]);
    unsigned faceCount = r->Word(font, 0), fontCount = r->Word(font, 2);
    unsigned faceStart = r->Word(font, 4), fontStart = r->Word(font, 6);
    if (r->ok && (faceCount == 0 || fontStart < faceStart || (fontStart - faceStart) % faceCount != 0 ||
                  !r->Need(font, fontStart, fontCount * 11, "font descriptors")))
        r->Fail("|FONT header");
    std::vector<std::string> faceNames, fonts;
    // Face names share one field width, found by division: 3 names between 8 and 68 take 20 bytes
    // each. A name may fill its field without a terminator, hence strnlen below.
    unsigned faceSize = r->ok ? (fontStart - faceStart) / faceCount : 0;
    for (unsigned i = 0; r->ok && i < faceCount; i++) {
        const char* face = (const char*)font.data + faceStart + i * faceSize;
        faceNames.push_back(std::string(face, strnlen(face, faceSize)));
    }
    for (unsigned i = 0; r->ok && i < fontCount; i++) {
        unsigned face = r->Word(font, fontStart + i * 11 + 3);
        if (face >= faceCount) r->Fail("font face number");
        else fonts.push_back(faceNames[face]);
    }
    if (!r->ok) return false;

    ReadTopics(r, InternalFile(r, whole, offsets["|TOPIC"]), fonts, file);

    int32_t lastHash = 0;
    bool first = true;
    WalkTree(r, InternalFile(r, whole, offsets["|CONTEXT"]), [&](const Bytes& leaf, size_t at) {
        int32_t hash = (int32_t)r->Long(leaf, at);
        // Keys are compared as signed numbers, so a hash of 0x80000000 or more comes before 0.
        // Equal keys are refused too.
        if (!first && hash <= lastHash) r->Fail("|CONTEXT keys out of order");
        first = false;
        lastHash = hash;
        file->context[(uint32_t)hash] = r->Long(leaf, at + 4);
        return at + 8;
    });
    WalkTree(r, InternalFile(r, whole, offsets["|TTLBTREE"]), [&](const Bytes& leaf, size_t at) {
        uint32_t offset = r->Long(leaf, at);
        if (!file->titles.empty() && offset <= file->titles.rbegin()->first) r->Fail("|TTLBTREE keys out of order");
        size_t end = 0;
        file->titles[offset] = r->String(leaf, at + 4, &end);
        return end;
    });
    return r->ok;
}
