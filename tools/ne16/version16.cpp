// Version resource blocks in the 16-bit layout.
#include "ne16/version16.h"

#include <stdlib.h>

#include <vector>

namespace {

// Builds a version resource as a tree of nested blocks, from the leaves up. EncodeVersion16 first
// packs the file version into the fixed information, then turns each matching version string into
// a leaf block, and wraps these in a table and its containers before the root takes them all.
// Block does the framing at every level. *out is assigned only at the end, so a refused
// description leaves it untouched.
const uint32_t FIXED_SIGNATURE = 0xFEEF04BDu;
const uint32_t FIXED_STRUCTURE_VERSION = 0x00010000u;
const uint32_t FIXED_FLAGS_MASK = 0x3Fu;
const uint32_t FILE_OS_WINDOWS16 = 0x00000001u;
const uint32_t FILE_TYPE_APPLICATION = 0x00000001u;
// The key spells the same pair that the translation block holds as numbers: 0409 is the language
// and 04E4 is 1252 in hexadecimal. Change them together.
const char STRING_TABLE_KEY[] = "040904E4";   // US English, Windows Latin 1
const unsigned LANGUAGE_US_ENGLISH = 0x0409;
const unsigned CODE_PAGE_LATIN1 = 1252;

void Align4(Bytes* b) {
    while (b->size() % 4) Put8(b, 0);
}

// One block: its size, its value's size, its key, its value, its children.
// Blocks start on 4-byte boundaries, so aligning within a block aligns in
// the resource.
Bytes Block(const std::string& key, const Bytes& value, const std::vector<Bytes>& children) {
    Bytes b;
    Put16(&b, 0);
    Put16(&b, (unsigned)value.size());
    b.insert(b.end(), key.begin(), key.end());
    Put8(&b, 0);
    Align4(&b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align4(&b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // The size is known only now, so it replaces the zero written first, low byte first. It counts
    // the padding between parts but none after the last one; the parent pads before its next
    // child.
    b[0] = (uint8_t)(b.size() & 0xFF);
    b[1] = (uint8_t)(b.size() >> 8);
    return b;
}

Bytes Text(const std::string& text) {
    Bytes b(text.begin(), text.end());
    Put8(&b, 0);
    return b;
}

}  // namespace

int EncodeVersion16(const Description& d, Bytes* out, std::string* why) {
    if (d.fileVersion[0].empty()) {
        *why = "no fileversion record";
        return 0;
    }
    uint32_t part[4];
    for (int i = 0; i < 4; i++) part[i] = (uint32_t)strtoul(d.fileVersion[i].c_str(), 0, 10) & 0xFFFF;
    Bytes fixed;
    Put32(&fixed, FIXED_SIGNATURE);
    Put32(&fixed, FIXED_STRUCTURE_VERSION);
    for (int twice = 0; twice < 2; twice++) {   // the file's version, then the product's
        Put32(&fixed, part[0] << 16 | part[1]);
        Put32(&fixed, part[2] << 16 | part[3]);
    }
    Put32(&fixed, FIXED_FLAGS_MASK);
    Put32(&fixed, 0);   // no flags
    Put32(&fixed, FILE_OS_WINDOWS16);
    Put32(&fixed, FILE_TYPE_APPLICATION);
    Put32(&fixed, 0);   // subtype
    Put32(&fixed, 0);   // no date
    Put32(&fixed, 0);

    std::vector<Bytes> strings;
    for (const NamedText& v : d.versions)
        if (v.edition == "16") strings.push_back(Block(v.name, Text(v.value), {}));
    if (strings.empty()) {
        *why = "no version string of the 16-bit edition";
        return 0;
    }
    Bytes translation;
    Put16(&translation, LANGUAGE_US_ENGLISH);
    Put16(&translation, CODE_PAGE_LATIN1);
    Bytes stringInfo = Block("StringFileInfo", {}, {Block(STRING_TABLE_KEY, {}, strings)});
    Bytes varInfo = Block("VarFileInfo", {}, {Block("Translation", translation, {})});
    *out = Block("VS_VERSION_INFO", fixed, {stringInfo, varInfo});
    return 1;
}
