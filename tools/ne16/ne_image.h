// The segmented executable of the 16-bit edition, as a record of its parts,
// and the routine that lays those parts out as an MZ stub, an NE header and
// its tables, the two segments with their relocation records and the
// resources. A host tool only: nothing here runs in the 16-bit program.
#ifndef TRAWLEX_TOOLS_NE16_NE_IMAGE_H
#define TRAWLEX_TOOLS_NE16_NE_IMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Little-endian fields, as the NE file and its resources store them.
inline void Put8(Bytes* b, unsigned v) { b->push_back((uint8_t)v); }
inline void Put16(Bytes* b, unsigned v) {
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
inline void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline unsigned Get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

enum {
    NE_ALIGN_SHIFT = 4,             // segments and resources start on 16-byte sectors
    NE_SEGMENT_LIMIT = 65536,
    NE_FLAG_MULTIPLE_DATA = 0x0002, // every instance has its own automatic data segment
    NE_FLAG_PROTECTED_ONLY = 0x0008,
    NE_FLAG_CPU_386 = 0x0040,       // the code uses 32-bit registers
    NE_FLAG_WINDOWS_API = 0x0300,
    NE_OS_WINDOWS = 2,
    SEG_FLAG_DATA = 0x0001,
    SEG_FLAG_PRELOAD = 0x0040,
    SEG_FLAG_RELOCATIONS = 0x0100,
    RES_FLAG_MOVEABLE = 0x0010,
    RES_FLAG_PURE = 0x0020,
    RES_FLAG_PRELOAD = 0x0040,
    RT_ICON_ID = 3,
    RT_DIALOG_ID = 5,
    RT_GROUP_ICON_ID = 14,
    RT_VERSION_ID = 16,
    RELOC_FAR_POINTER = 3,          // source type: a 16:16 address
    RELOC_IMPORT_ORDINAL = 1,       // target type
    ENTRY_EXPORTED = 0x01
};

// A far call to an imported routine: where the address goes in the code
// segment, which module (1-based, in module-reference order) and which ordinal.
struct NeImport {
    uint16_t location;
    uint16_t module;
    uint16_t ordinal;
};

// An exported entry of the code segment (the dialog procedures' entries).
struct NeExport {
    uint16_t ordinal;
    uint16_t offset;
    std::string name;
};

struct NeResource {
    uint16_t type;     // RT_ICON_ID, RT_DIALOG_ID, RT_GROUP_ICON_ID, RT_VERSION_ID
    uint16_t id;
    Bytes data;
};

struct NeModule {
    std::string name;           // module name, the resident names' first entry
    std::string description;    // the non-resident names' first entry
    uint16_t windowsVersion;    // 0x030A asks for 3.10
    uint16_t heapSize;
    uint16_t stackSize;
    uint16_t entryOffset;       // CS:IP is segment 1 at this offset
    Bytes code;
    Bytes data;                 // the automatic data segment's initialised part
    uint32_t dataMinimum;       // its allocation: initialised part plus zeroed data
    std::vector<std::string> modules;   // module references, KERNEL first
    std::vector<NeImport> imports;
    std::vector<NeExport> exports;      // ordinals 1..n, in order
    std::vector<NeResource> resources;
};

// Lays the module out; on failure returns 0 and says why in *why.
int BuildNeImage(const NeModule* module, Bytes* out, std::string* why);

// Splits an .ico file into its images (RT_ICON, ids firstImageId...) and the
// group that names them (RT_GROUP_ICON, groupId). 0 and *why on a bad file.
int AddIconResources(NeModule* module, const Bytes& ico, uint16_t groupId,
                     uint16_t firstImageId, std::string* why);

#endif
