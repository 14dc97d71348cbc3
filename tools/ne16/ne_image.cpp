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

int BuildNeImage(const NeModule* module, Bytes* out, std::string* why) {
    if (module->code.empty() || module->code.size() > NE_SEGMENT_LIMIT) {
        *why = "the code segment is empty or larger than 64 KiB";
        return 0;
    }
    if (module->data.empty() || module->dataMinimum < module->data.size() ||
        module->dataMinimum > NE_SEGMENT_LIMIT) {
        *why = "the data segment is empty or larger than 64 KiB";
        return 0;
    }
    for (size_t i = 0; i < module->exports.size(); ++i) {
        if (module->exports[i].ordinal != i + 1) {
            *why = "exports must carry the ordinals 1, 2, ... in order";
            return 0;
        }
    }
    if (module->exports.size() > 255) {
        *why = "more than 255 exports";
        return 0;
    }
    for (const NeImport& import : module->imports) {
        if (import.module < 1 || import.module > module->modules.size() ||
            import.location + 4u > module->code.size()) {
            *why = "an import names no module reference or lies outside the code";
            return 0;
        }
    }

    Bytes file;
    PutStub(&file);
    const size_t header = file.size();
    Set32(&file, 0x3C, (uint32_t)header);
    file.resize(header + 0x40, 0);

    // Segment table; offsets are filled once the segments are placed.
    const size_t segmentTable = file.size();
    for (int i = 0; i < 2; ++i) {
        Put16(&file, 0); Put16(&file, 0); Put16(&file, 0); Put16(&file, 0);
    }

    // Resource table: types in a fixed order, each with its resources.
    const size_t resourceTable = file.size();
    std::vector<size_t> resourceSlots;   // where each resource's offset word lies
    std::vector<const NeResource*> resourceOrder;
    if (!module->resources.empty()) {
        Put16(&file, NE_ALIGN_SHIFT);
        static const uint16_t types[] = {RT_ICON_ID, RT_DIALOG_ID, RT_GROUP_ICON_ID, RT_VERSION_ID};
        for (uint16_t type : types) {
            unsigned count = 0;
            for (const NeResource& resource : module->resources) count += resource.type == type;
            if (!count) continue;
            Put16(&file, 0x8000 | type);
            Put16(&file, count);
            Put32(&file, 0);
            for (const NeResource& resource : module->resources) {
                if (resource.type != type) continue;
                resourceSlots.push_back(file.size());
                resourceOrder.push_back(&resource);
                Put16(&file, 0);                       // offset in sectors
                Put16(&file, 0);                       // length in sectors
                Put16(&file, RES_FLAG_MOVEABLE | RES_FLAG_PURE);
                Put16(&file, 0x8000 | resource.id);
                Put32(&file, 0);
            }
        }
        Put16(&file, 0);   // end of types
        Put8(&file, 0);    // no resource names
    }

    const size_t resident = file.size();
    PutName(&file, module->name);
    Put16(&file, 0);
    Put8(&file, 0);

    const size_t moduleRefs = file.size();
    unsigned nameOffset = 1;
    for (const std::string& name : module->modules) {
        Put16(&file, nameOffset);
        nameOffset += 1 + (unsigned)name.size();
    }
    const size_t importNames = file.size();
    Put8(&file, 0);
    for (const std::string& name : module->modules) PutName(&file, name);

    const size_t entries = file.size();
    if (!module->exports.empty()) {
        Put8(&file, (unsigned)module->exports.size());
        Put8(&file, 1);    // fixed entries of segment 1
        for (const NeExport& exported : module->exports) {
            Put8(&file, ENTRY_EXPORTED);
            Put16(&file, exported.offset);
        }
    }
    Put8(&file, 0);
    const size_t entriesEnd = file.size();

    const size_t nonResident = file.size();
    PutName(&file, module->description);
    Put16(&file, 0);
    for (const NeExport& exported : module->exports) {
        PutName(&file, exported.name);
        Put16(&file, exported.ordinal);
    }
    Put8(&file, 0);
    const size_t nonResidentEnd = file.size();

    // The segments and their relocation records.
    PadToSector(&file);
    const size_t codeAt = file.size();
    file.insert(file.end(), module->code.begin(), module->code.end());
    if (!module->imports.empty()) {
        Put16(&file, (unsigned)module->imports.size());
        for (const NeImport& import : module->imports) {
            Put8(&file, RELOC_FAR_POINTER);
            Put8(&file, RELOC_IMPORT_ORDINAL);
            Put16(&file, import.location);
            Put16(&file, import.module);
            Put16(&file, import.ordinal);
            // The location ends the loader's chain of locations.
            Set16(&file, codeAt + import.location, 0xFFFF);
            Set16(&file, codeAt + import.location + 2, 0);
        }
    }
    PadToSector(&file);
    const size_t dataAt = file.size();
    file.insert(file.end(), module->data.begin(), module->data.end());
    PadToSector(&file);
    for (size_t i = 0; i < resourceOrder.size(); ++i) {
        size_t at = file.size();
        file.insert(file.end(), resourceOrder[i]->data.begin(), resourceOrder[i]->data.end());
        PadToSector(&file);
        Set16(&file, resourceSlots[i], (unsigned)(at >> NE_ALIGN_SHIFT));
        Set16(&file, resourceSlots[i] + 2, (unsigned)((file.size() - at) >> NE_ALIGN_SHIFT));
    }

    // Segment table entries: sector, length, flags, allocation (0 means 64 KiB).
    Set16(&file, segmentTable + 0, (unsigned)(codeAt >> NE_ALIGN_SHIFT));
    Set16(&file, segmentTable + 2, (unsigned)(module->code.size() & 0xFFFF));
    Set16(&file, segmentTable + 4,
          SEG_FLAG_PRELOAD | (module->imports.empty() ? 0 : SEG_FLAG_RELOCATIONS));
    Set16(&file, segmentTable + 6, (unsigned)(module->code.size() & 0xFFFF));
    Set16(&file, segmentTable + 8, (unsigned)(dataAt >> NE_ALIGN_SHIFT));
    Set16(&file, segmentTable + 10, (unsigned)(module->data.size() & 0xFFFF));
    Set16(&file, segmentTable + 12, SEG_FLAG_DATA | SEG_FLAG_PRELOAD);
    Set16(&file, segmentTable + 14, (unsigned)(module->dataMinimum & 0xFFFF));

    // The header itself.
    file[header + 0] = 'N';
    file[header + 1] = 'E';
    file[header + 2] = 5;      // linker version
    file[header + 3] = 10;
    Set16(&file, header + 0x04, (unsigned)(entries - header));
    Set16(&file, header + 0x06, (unsigned)(entriesEnd - entries));
    Set32(&file, header + 0x08, 0);
    Set16(&file, header + 0x0C, NE_FLAG_MULTIPLE_DATA | NE_FLAG_PROTECTED_ONLY | NE_FLAG_CPU_386 |
                                    NE_FLAG_WINDOWS_API);
    Set16(&file, header + 0x0E, 2);    // automatic data segment
    Set16(&file, header + 0x10, module->heapSize);
    Set16(&file, header + 0x12, module->stackSize);
    Set16(&file, header + 0x14, module->entryOffset);
    Set16(&file, header + 0x16, 1);
    Set16(&file, header + 0x18, 0);    // SP: the loader places the stack after the data
    Set16(&file, header + 0x1A, 2);
    Set16(&file, header + 0x1C, 2);    // segments
    Set16(&file, header + 0x1E, (unsigned)module->modules.size());
    Set16(&file, header + 0x20, (unsigned)(nonResidentEnd - nonResident));
    Set16(&file, header + 0x22, (unsigned)(segmentTable - header));
    Set16(&file, header + 0x24, (unsigned)(resourceTable - header));
    Set16(&file, header + 0x26, (unsigned)(resident - header));
    Set16(&file, header + 0x28, (unsigned)(moduleRefs - header));
    Set16(&file, header + 0x2A, (unsigned)(importNames - header));
    Set32(&file, header + 0x2C, (uint32_t)nonResident);
    Set16(&file, header + 0x30, 0);    // movable entries
    Set16(&file, header + 0x32, NE_ALIGN_SHIFT);
    Set16(&file, header + 0x34, 0);
    file[header + 0x36] = NE_OS_WINDOWS;
    file[header + 0x37] = 0;
    Set16(&file, header + 0x3E, module->windowsVersion);

    out->swap(file);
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
