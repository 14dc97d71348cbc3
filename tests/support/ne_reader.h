// An NE reader for the tests, written from the file format and sharing
// nothing with the writer: it decodes the header, the tables, the relocation
// records and the resources into plain records that tests compare.
#ifndef TRAWLEX_TESTS_SUPPORT_NE_READER_H
#define TRAWLEX_TESTS_SUPPORT_NE_READER_H

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

struct RdSegment {
    uint32_t fileOffset;
    unsigned length, flags, minAlloc;
    std::vector<uint8_t> bytes;
    struct Reloc { unsigned source, target, location, module, ordinal; };
    std::vector<Reloc> relocs;
};

struct RdEntry { unsigned ordinal, segment, offset, flags; };

struct RdResource { unsigned type, id, flags; std::vector<uint8_t> data; };

struct RdName { std::string name; unsigned ordinal; };

// ReadNe fills this from top to bottom and stops at the first failed check, so test error before
// trusting an empty table: it may just not have been reached.
struct RdModule {
    std::string error;   // empty when the file was read whole
    unsigned neOffset = 0;
    unsigned flags = 0, autoData = 0, heap = 0, stack = 0, ip = 0, cs = 0, sp = 0, ss = 0;
    unsigned alignShift = 0, targetOs = 0, windowsVersion = 0;
    std::vector<RdSegment> segments;
    std::vector<RdName> resident, nonResident;
    std::vector<std::string> moduleRefs;
    std::vector<RdEntry> entries;
    std::vector<RdResource> resources;
};

// A file's bytes; empty when it cannot be read whole.
inline std::vector<uint8_t> RdReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // A read error drops the part already read, so callers see the same empty result as for a file
    // that would not open.
    if (ferror(f)) bytes.clear();
    fclose(f);
    return bytes;
}

// Reading past the end gives 0 instead of failing, so a truncated field decodes as zero and loops
// that stop at a zero entry end there.
inline unsigned RdU8(const std::vector<uint8_t>& b, size_t at) { return at < b.size() ? b[at] : 0; }
// Low byte first: the bytes 34 12 give 0x1234.
inline unsigned RdU16(const std::vector<uint8_t>& b, size_t at) { return RdU8(b, at) | RdU8(b, at + 1) << 8; }
inline uint32_t RdU32(const std::vector<uint8_t>& b, size_t at) {
    return RdU16(b, at) | (uint32_t)RdU16(b, at + 2) << 16;
}

inline std::vector<RdName> RdNames(const std::vector<uint8_t>& b, size_t at) {
    std::vector<RdName> names;
    while (at < b.size() && b[at]) {
        unsigned n = b[at];
        // Each entry is a length byte, the name and a 16-bit ordinal; a zero length ends the
        // table. For a 3-letter name at 0 the ordinal is at 4 and the next entry at 6.
        names.push_back({std::string(b.begin() + at + 1, b.begin() + at + 1 + n), RdU16(b, at + 1 + n)});
        at += 1 + n + 2;
    }
    return names;
}

inline RdModule ReadNe(const std::vector<uint8_t>& b) {
    RdModule m;
    // The size check comes first so that the dword at 3Ch, which locates the NE header, lies
    // inside the file.
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') { m.error = "no MZ header"; return m; }
    if (RdU16(b, 0x18) < 0x40) { m.error = "MZ relocation offset below 40h"; return m; }
    size_t ne = RdU32(b, 0x3C);
    m.neOffset = (unsigned)ne;
    // The whole 40h-byte header must fit, so the fixed fields read below all come from the file.
    if (ne + 0x40 > b.size() || b[ne] != 'N' || b[ne + 1] != 'E') { m.error = "no NE header"; return m; }
    m.flags = RdU16(b, ne + 0x0C);
    m.autoData = RdU16(b, ne + 0x0E);
    m.heap = RdU16(b, ne + 0x10);
    m.stack = RdU16(b, ne + 0x12);
    m.ip = RdU16(b, ne + 0x14);
    m.cs = RdU16(b, ne + 0x16);
    m.sp = RdU16(b, ne + 0x18);
    m.ss = RdU16(b, ne + 0x1A);
    unsigned segCount = RdU16(b, ne + 0x1C), modCount = RdU16(b, ne + 0x1E);
    unsigned nonResSize = RdU16(b, ne + 0x20);
    // Table offsets in the header count from the NE header, hence the added ne; the non-resident
    // table's is the exception and counts from the start of the file.
    size_t segTab = ne + RdU16(b, ne + 0x22), resTab = ne + RdU16(b, ne + 0x24);
    size_t resNames = ne + RdU16(b, ne + 0x26), modTab = ne + RdU16(b, ne + 0x28);
    size_t impNames = ne + RdU16(b, ne + 0x2A);
    size_t entryTab = ne + RdU16(b, ne + 0x04);
    unsigned entryLen = RdU16(b, ne + 0x06);
    size_t nonRes = RdU32(b, ne + 0x2C);
    m.alignShift = RdU16(b, ne + 0x32);
    m.targetOs = RdU8(b, ne + 0x36);
    m.windowsVersion = RdU16(b, ne + 0x3E);
    // The tables lie in the order the loader reads them.
    if (!(segTab <= resTab && resTab <= resNames && resNames <= modTab && modTab <= impNames &&
          impNames <= entryTab)) { m.error = "tables out of order"; return m; }

    for (unsigned i = 0; i < segCount; ++i) {
        size_t e = segTab + 8 * i;
        RdSegment s;
        // The table stores file positions in units of 1 << alignShift: 0x10 with a shift of 4 is
        // offset 0x100.
        s.fileOffset = RdU16(b, e) << m.alignShift;
        // 65536 does not fit in 16 bits, so a stored 0 stands for it, here and in the minimum
        // allocation.
        s.length = RdU16(b, e + 2) ? RdU16(b, e + 2) : 65536;
        s.flags = RdU16(b, e + 4);
        s.minAlloc = RdU16(b, e + 6) ? RdU16(b, e + 6) : 65536;
        if (s.fileOffset + s.length > b.size()) { m.error = "segment outside the file"; return m; }
        s.bytes.assign(b.begin() + s.fileOffset, b.begin() + s.fileOffset + s.length);
        // This flag says relocations follow the segment's bytes directly: a 16-bit count, then 8
        // bytes a record, so 2 records take 2 + 16 = 18 bytes.
        if (s.flags & 0x0100) {
            size_t r = s.fileOffset + s.length;
            unsigned count = RdU16(b, r);
            if (r + 2 + 8 * count > b.size()) { m.error = "relocations outside the file"; return m; }
            for (unsigned k = 0; k < count; ++k) {
                size_t q = r + 2 + 8 * k;
                s.relocs.push_back({RdU8(b, q), RdU8(b, q + 1), RdU16(b, q + 2), RdU16(b, q + 4),
                                    RdU16(b, q + 6)});
            }
        }
        m.segments.push_back(s);
    }

    // Equal offsets leave no room for a resource table, so there is nothing to decode, not even
    // its shift.
    if (resTab != resNames) {
        // Resources have an alignment shift of their own, stored at the head of their table and
        // independent of alignShift.
        unsigned shift = RdU16(b, resTab);
        size_t t = resTab + 2;
        while (RdU16(b, t)) {
            // The top bit marks a number rather than a name offset; masking it off turns 0x8005
            // into type 5. The resource ids are treated the same way.
            unsigned type = RdU16(b, t) & 0x7FFF, count = RdU16(b, t + 2);
            // A type's header takes 8 bytes and each of its resources 12, so after the inner loop
            // t stands on the next type, or on the zero that ends the table.
            t += 8;
            for (unsigned k = 0; k < count; ++k, t += 12) {
                size_t at = (size_t)RdU16(b, t) << shift, len = (size_t)RdU16(b, t + 2) << shift;
                if (at + len > b.size()) { m.error = "resource outside the file"; return m; }
                m.resources.push_back({type, RdU16(b, t + 6) & 0x7FFF, RdU16(b, t + 4),
                                       std::vector<uint8_t>(b.begin() + at, b.begin() + at + len)});
            }
        }
    }

    m.resident = RdNames(b, resNames);
    m.nonResident = RdNames(b, nonRes);
    size_t nonResEnd = nonRes;
    while (nonResEnd < b.size() && b[nonResEnd]) nonResEnd += 1 + b[nonResEnd] + 2;
    // The stored size includes the closing zero byte: a single 3-letter name takes 1 + 3 + 2 = 6
    // bytes, plus 1 makes 7.
    if (nonResEnd + 1 - nonRes != nonResSize) { m.error = "non-resident table size"; return m; }
    for (unsigned i = 0; i < modCount; ++i) {
        // The module table holds only offsets into the imported names, where each name is preceded
        // by its length.
        size_t at = impNames + RdU16(b, modTab + 2 * i);
        m.moduleRefs.push_back(std::string(b.begin() + at + 1, b.begin() + at + 1 + RdU8(b, at)));
    }

    size_t e = entryTab;
    unsigned ordinal = 1;
    while (e < entryTab + entryLen && RdU8(b, e)) {
        unsigned count = RdU8(b, e), seg = RdU8(b, e + 1);
        e += 2;
        for (unsigned k = 0; k < count; ++k, ++ordinal) {
            // A bundle for segment 0 only skips ordinals and has no entry bytes, so e stays put: a
            // first bundle of 2 such entries makes the next ordinal 3.
            if (seg == 0) continue;
            if (seg == 0xFF) {
                // In a movable bundle each 6-byte entry names its own segment; in a fixed one the
                // bundle's segment serves all of its 3-byte entries.
                m.entries.push_back({ordinal, RdU8(b, e + 3), RdU16(b, e + 4), RdU8(b, e)});
                e += 6;
            } else {
                m.entries.push_back({ordinal, seg, RdU16(b, e + 1), RdU8(b, e)});
                e += 3;
            }
        }
    }
    return m;
}

// A 16-bit dialog template, decoded.
struct RdControl {
    unsigned x, y, cx, cy, id;
    uint32_t style;
    std::string className, text;
};
struct RdDialog {
    uint32_t style = 0;
    unsigned x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, className, caption, font;
    unsigned fontSize = 0;
    std::vector<RdControl> controls;
    bool ok = false;
};

inline std::string RdText(const std::vector<uint8_t>& b, size_t* at) {
    std::string s;
    while (*at < b.size() && b[*at]) s += (char)b[(*at)++];
    // Steps over the terminator even when the data ended without one, which leaves the position
    // beyond the size; ReadDialog16 relies on that to clear ok.
    ++*at;
    return s;
}

// The predefined control classes, numbered from 0x80 in both templates.
inline const char* const RdControlClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

inline RdDialog ReadDialog16(const std::vector<uint8_t>& b) {
    RdDialog d;
    d.style = RdU32(b, 0);
    unsigned count = RdU8(b, 4);
    d.x = RdU16(b, 5); d.y = RdU16(b, 7); d.cx = RdU16(b, 9); d.cy = RdU16(b, 11);
    // The fixed part is a 4-byte style, a count byte and four 16-bit words: 4 + 1 + 8 = 13.
    size_t at = 13;
    d.menu = RdText(b, &at);
    d.className = RdText(b, &at);
    d.caption = RdText(b, &at);
    // The font size and name are in the template only when this style bit is set; reading them
    // regardless would shift every control.
    if (d.style & 0x40) { d.fontSize = RdU16(b, at); at += 2; d.font = RdText(b, &at); }
    for (unsigned i = 0; i < count; ++i) {
        RdControl c;
        c.x = RdU16(b, at); c.y = RdU16(b, at + 2); c.cx = RdU16(b, at + 4); c.cy = RdU16(b, at + 6);
        c.id = RdU16(b, at + 8);
        c.style = RdU32(b, at + 10);
        // Position, size and id are five words and the style a dword: 10 + 4 = 14.
        at += 14;
        unsigned cls = RdU8(b, at);
        // A byte with the top bit set is the whole class, with no text after it: 0x81 gives EDIT,
        // and values above 0x85 give "?".
        if (cls & 0x80) { c.className = cls <= 0x85 ? RdControlClasses[cls - 0x80] : "?"; ++at; }
        else c.className = RdText(b, &at);
        c.text = RdText(b, &at);
        // Skips the control's extra data, a length byte and that many bytes.
        at += 1 + RdU8(b, at);
        d.controls.push_back(c);
    }
    d.ok = at <= b.size();
    return d;
}

#endif
