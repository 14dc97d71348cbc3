// Lays out the 16-bit edition's executable: the MZ stub that tells DOS users
// what the file is, the NE header with its segment, resource, resident-name,
// module-reference, imported-name and entry tables, the non-resident names,
// then the code segment with its relocation records, the data segment and
// the resources, each on a sector boundary.
#include "ne16/ne_image.h"

static void Set16(Bytes* b, size_t at, unsigned v) {
    (*b)[at] = (uint8_t)(v & 0xFF);
    (*b)[at + 1] = (uint8_t)((v >> 8) & 0xFF);
}
static void Set32(Bytes* b, size_t at, uint32_t v) {
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}
static void PutName(Bytes* b, const std::string& name) {
    Put8(b, (unsigned)name.size());
    b->insert(b->end(), name.begin(), name.end());
}
static void PadToSector(Bytes* b) {
    while (b->size() % (1u << NE_ALIGN_SHIFT)) b->push_back(0);
}
static uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | ((uint32_t)Get16(b, at + 2) << 16); }

// A DOS program of its own: prints why it cannot run and ends with code 1.
static void PutStub(Bytes* b) {
    static const uint8_t code[] = {
        0x0E,              // push cs
        0x1F,              // pop ds
        0xBA, 0x0E, 0x00,  // mov dx, message
        0xB4, 0x09,        // mov ah, 9
        0xCD, 0x21,        // int 21h
        0xB8, 0x01, 0x4C,  // mov ax, 4C01h
        0xCD, 0x21};       // int 21h
    static const char message[] = "trawlex16 is a Windows program (Windows 3.1, 386 or later).\r\n$";
    const unsigned header = 0x40;
    unsigned image = sizeof code + sizeof message - 1;
    unsigned total = header + image;
    Put16(b, 0x5A4D);                   // "MZ"
    Put16(b, total % 512);              // bytes in the last page
    Put16(b, (total + 511) / 512);      // pages
    Put16(b, 0);                        // relocations
    Put16(b, header / 16);              // header paragraphs
    Put16(b, 0x10);                     // minimum extra paragraphs (the stack)
    Put16(b, 0xFFFF);
    Put16(b, 0);                        // SS
    Put16(b, 0x100 + image);            // SP
    Put16(b, 0);                        // checksum
    Put16(b, 0);                        // IP
    Put16(b, 0);                        // CS
    Put16(b, header);                   // relocation table offset: 40h marks a new header
    Put16(b, 0);                        // overlay
    while (b->size() < 0x3C) b->push_back(0);
    Put32(b, 0);                        // new header offset, set later
    b->insert(b->end(), code, code + sizeof code);
    b->insert(b->end(), message, message + sizeof message - 1);
    PadToSector(b);
}

int BuildNeImage(const NeModule* m, Bytes* out, std::string* why) {
    if (m->code.empty() || m->code.size() > NE_SEGMENT_LIMIT) {
        *why = "the code segment is empty or larger than 64 KiB";
        return 0;
    }
    if (m->data.empty() || m->dataMinimum < m->data.size() || m->dataMinimum > NE_SEGMENT_LIMIT) {
        *why = "the data segment is empty or larger than 64 KiB";
        return 0;
    }
    for (size_t i = 0; i < m->exports.size(); ++i) {
        if (m->exports[i].ordinal != i + 1) {
            *why = "exports must carry the ordinals 1, 2, ... in order";
            return 0;
        }
    }
    if (m->exports.size() > 255) {
        *why = "more than 255 exports";
        return 0;
    }
    for (const NeImport& imp : m->imports) {
        if (imp.module < 1 || imp.module > m->modules.size() || imp.location + 4u > m->code.size()) {
            *why = "an import names no module reference or lies outside the code";
            return 0;
        }
    }

    Bytes b;
    PutStub(&b);
    const size_t ne = b.size();
    Set32(&b, 0x3C, (uint32_t)ne);
    b.resize(ne + 0x40, 0);

    // Segment table; offsets are filled once the segments are placed.
    const size_t segTable = b.size();
    for (int i = 0; i < 2; ++i) {
        Put16(&b, 0); Put16(&b, 0); Put16(&b, 0); Put16(&b, 0);
    }

    // Resource table: types in a fixed order, each with its resources.
    const size_t resTable = b.size();
    std::vector<size_t> resSlots;   // where each resource's offset word lies
    std::vector<const NeResource*> resOrder;
    if (!m->resources.empty()) {
        Put16(&b, NE_ALIGN_SHIFT);
        static const uint16_t types[] = {RT_ICON_ID, RT_DIALOG_ID, RT_GROUP_ICON_ID, RT_VERSION_ID};
        for (uint16_t type : types) {
            unsigned count = 0;
            for (const NeResource& r : m->resources) count += r.type == type;
            if (!count) continue;
            Put16(&b, 0x8000 | type);
            Put16(&b, count);
            Put32(&b, 0);
            for (const NeResource& r : m->resources) {
                if (r.type != type) continue;
                resSlots.push_back(b.size());
                resOrder.push_back(&r);
                Put16(&b, 0);                       // offset in sectors
                Put16(&b, 0);                       // length in sectors
                Put16(&b, RES_FLAG_MOVEABLE | RES_FLAG_PURE);
                Put16(&b, 0x8000 | r.id);
                Put32(&b, 0);
            }
        }
        Put16(&b, 0);   // end of types
        Put8(&b, 0);    // no resource names
    }

    const size_t resident = b.size();
    PutName(&b, m->name);
    Put16(&b, 0);
    Put8(&b, 0);

    const size_t modRefs = b.size();
    unsigned nameOffset = 1;
    for (const std::string& mod : m->modules) {
        Put16(&b, nameOffset);
        nameOffset += 1 + (unsigned)mod.size();
    }
    const size_t importNames = b.size();
    Put8(&b, 0);
    for (const std::string& mod : m->modules) PutName(&b, mod);

    const size_t entries = b.size();
    if (!m->exports.empty()) {
        Put8(&b, (unsigned)m->exports.size());
        Put8(&b, 1);    // fixed entries of segment 1
        for (const NeExport& e : m->exports) {
            Put8(&b, ENTRY_EXPORTED);
            Put16(&b, e.offset);
        }
    }
    Put8(&b, 0);
    const size_t entriesEnd = b.size();

    const size_t nonResident = b.size();
    PutName(&b, m->description);
    Put16(&b, 0);
    for (const NeExport& e : m->exports) {
        PutName(&b, e.name);
        Put16(&b, e.ordinal);
    }
    Put8(&b, 0);
    const size_t nonResidentEnd = b.size();

    // The segments and their relocation records.
    PadToSector(&b);
    const size_t codeAt = b.size();
    b.insert(b.end(), m->code.begin(), m->code.end());
    if (!m->imports.empty()) {
        Put16(&b, (unsigned)m->imports.size());
        for (const NeImport& imp : m->imports) {
            Put8(&b, RELOC_FAR_POINTER);
            Put8(&b, RELOC_IMPORT_ORDINAL);
            Put16(&b, imp.location);
            Put16(&b, imp.module);
            Put16(&b, imp.ordinal);
            // The location ends the loader's chain of locations.
            Set16(&b, codeAt + imp.location, 0xFFFF);
            Set16(&b, codeAt + imp.location + 2, 0);
        }
    }
    PadToSector(&b);
    const size_t dataAt = b.size();
    b.insert(b.end(), m->data.begin(), m->data.end());
    PadToSector(&b);
    for (size_t i = 0; i < resOrder.size(); ++i) {
        size_t at = b.size();
        b.insert(b.end(), resOrder[i]->data.begin(), resOrder[i]->data.end());
        PadToSector(&b);
        Set16(&b, resSlots[i], (unsigned)(at >> NE_ALIGN_SHIFT));
        Set16(&b, resSlots[i] + 2, (unsigned)((b.size() - at) >> NE_ALIGN_SHIFT));
    }

    // Segment table entries: sector, length, flags, allocation (0 means 64 KiB).
    Set16(&b, segTable + 0, (unsigned)(codeAt >> NE_ALIGN_SHIFT));
    Set16(&b, segTable + 2, (unsigned)(m->code.size() & 0xFFFF));
    Set16(&b, segTable + 4, SEG_FLAG_PRELOAD | (m->imports.empty() ? 0 : SEG_FLAG_RELOCATIONS));
    Set16(&b, segTable + 6, (unsigned)(m->code.size() & 0xFFFF));
    Set16(&b, segTable + 8, (unsigned)(dataAt >> NE_ALIGN_SHIFT));
    Set16(&b, segTable + 10, (unsigned)(m->data.size() & 0xFFFF));
    Set16(&b, segTable + 12, SEG_FLAG_DATA | SEG_FLAG_PRELOAD);
    Set16(&b, segTable + 14, (unsigned)(m->dataMinimum & 0xFFFF));

    // The header itself.
    size_t h = ne;
    b[h + 0] = 'N';
    b[h + 1] = 'E';
    b[h + 2] = 5;      // linker version
    b[h + 3] = 10;
    Set16(&b, h + 0x04, (unsigned)(entries - ne));
    Set16(&b, h + 0x06, (unsigned)(entriesEnd - entries));
    Set32(&b, h + 0x08, 0);
    Set16(&b, h + 0x0C, NE_FLAG_MULTIPLE_DATA | NE_FLAG_PROTECTED_ONLY | NE_FLAG_CPU_386 |
                            NE_FLAG_WINDOWS_API);
    Set16(&b, h + 0x0E, 2);    // automatic data segment
    Set16(&b, h + 0x10, m->heapSize);
    Set16(&b, h + 0x12, m->stackSize);
    Set16(&b, h + 0x14, m->entryOffset);
    Set16(&b, h + 0x16, 1);
    Set16(&b, h + 0x18, 0);    // SP: the loader places the stack after the data
    Set16(&b, h + 0x1A, 2);
    Set16(&b, h + 0x1C, 2);    // segments
    Set16(&b, h + 0x1E, (unsigned)m->modules.size());
    Set16(&b, h + 0x20, (unsigned)(nonResidentEnd - nonResident));
    Set16(&b, h + 0x22, (unsigned)(segTable - ne));
    Set16(&b, h + 0x24, (unsigned)(resTable - ne));
    Set16(&b, h + 0x26, (unsigned)(resident - ne));
    Set16(&b, h + 0x28, (unsigned)(modRefs - ne));
    Set16(&b, h + 0x2A, (unsigned)(importNames - ne));
    Set32(&b, h + 0x2C, (uint32_t)nonResident);
    Set16(&b, h + 0x30, 0);    // movable entries
    Set16(&b, h + 0x32, NE_ALIGN_SHIFT);
    Set16(&b, h + 0x34, 0);
    b[h + 0x36] = NE_OS_WINDOWS;
    b[h + 0x37] = 0;
    Set16(&b, h + 0x3E, m->windowsVersion);

    out->swap(b);
    return 1;
}

int AddIconResources(NeModule* module, const Bytes& ico, uint16_t groupId,
                     uint16_t firstImageId, std::string* why) {
    if (ico.size() < 6 || Get16(ico, 0) != 0 || Get16(ico, 2) != 1 || Get16(ico, 4) == 0) {
        *why = "not an icon file";
        return 0;
    }
    unsigned count = Get16(ico, 4);
    if (ico.size() < 6 + 16u * count) {
        *why = "the icon file's directory is cut short";
        return 0;
    }
    NeResource group;
    group.type = RT_GROUP_ICON_ID;
    group.id = groupId;
    Put16(&group.data, 0);
    Put16(&group.data, 1);
    Put16(&group.data, count);
    for (unsigned i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        uint32_t size = Get32(ico, e + 8), at = Get32(ico, e + 12);
        if (at > ico.size() || size > ico.size() - at) {
            *why = "an icon image lies outside the file";
            return 0;
        }
        NeResource image;
        image.type = RT_ICON_ID;
        image.id = (uint16_t)(firstImageId + i);
        image.data.assign(ico.begin() + at, ico.begin() + at + size);
        module->resources.push_back(image);
        group.data.insert(group.data.end(), ico.begin() + e, ico.begin() + e + 12);
        Put16(&group.data, image.id);
    }
    module->resources.push_back(group);
    return 1;
}
