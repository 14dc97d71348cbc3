// The NE writer run as the build runs it, on small fixtures, and its output
// read back by the tests' own reader: header fields, segments, relocations,
// names, module references, entries and resources; and the budget check.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/ne_reader.h"
#include "support/run_command.h"
#include "support/temp_tree.h"

// Runs the NE writer on generated inputs, then reads the executable back with ReadNe and compares
// the fields. A Fixture fills its own directory with code, data, imports, exports and an icon, and
// holds the manifest text that names them; RunWriter writes the manifest there and runs the
// program, leaving out.exe for the test to read. Tests vary the fixture by editing a copy of that
// text or overwriting its files before the run. The expected tables repeat the fixture's numbers,
// so both must be changed together.
typedef std::vector<uint8_t> Blob;

static void Put16(Blob* b, unsigned v) { b->push_back(v & 0xFF); b->push_back(v >> 8 & 0xFF); }

// Fixture: a code segment with three far calls to fix, two exports, an icon,
// in a directory of its own that goes with it.
struct Fixture {
    // Declared before dir, because members are initialised in this order and dir asks tree for its
    // root.
    TempTree tree;
    std::string dir = tree.Root();
    Blob code, data;
    std::string manifest;

    Fixture();
    void Write(const std::string& name, const Blob& b) const { tree.File(name, std::string(b.begin(), b.end())); }
};

struct RunResult { int status; std::string output; };
// The manifest is passed separately so that a test can alter a copy; it is written afresh for each
// run.
static RunResult RunWriter(const Fixture& f, const std::string& manifest) {
    f.tree.File("manifest", manifest);
    RunResult r;
    r.status = RunCommand(std::string(NE_WRITER_PATH) + " " + f.dir + "/manifest " + f.dir + "/out.exe", &r.output);
    return r;
}

Fixture::Fixture() {
    // Neighbouring bytes differ, so a misplaced patch shows. The 300 bytes leave room for the last
    // call, whose four bytes end at 0x104.
    for (int i = 0; i < 300; ++i) code.push_back((uint8_t)(i * 7));
    for (int i = 0; i < 100; ++i) data.push_back((uint8_t)(255 - i));
    Write("code.bin", code);
    Write("data.bin", data);
    Blob imports;   // location, module, ordinal
    // A record is three words: where the far pointer lies in the code, the module's place in the
    // modules line counted from 1, and the ordinal.
    unsigned table[3][3] = {{0x11, 1, 91}, {0x40, 2, 5}, {0x101, 1, 30}};
    for (auto& t : table) for (unsigned v : t) Put16(&imports, v);
    Write("imports.bin", imports);
    Blob exports;
    const char* names[2] = {"MAINDLGPROC", "ABOUTDLGPROC"};
    unsigned offsets[2] = {0x80, 0xC0};
    // A record is 36 bytes: ordinal, offset and the name padded with zeros to 32.
    for (int i = 0; i < 2; ++i) {
        Put16(&exports, i + 1);
        Put16(&exports, offsets[i]);
        std::string n = names[i];
        n.resize(32, '\0');
        exports.insert(exports.end(), n.begin(), n.end());
    }
    Write("exports.bin", exports);
    Blob ico;   // one 32x32 16-colour image; its bytes are opaque to the writer
    Put16(&ico, 0); Put16(&ico, 1); Put16(&ico, 1);
    uint8_t entry[8] = {32, 32, 16, 0, 1, 0, 4, 0};
    ico.insert(ico.end(), entry, entry + 8);
    // The 744 bytes are 40 of header, 64 of palette, 512 of pixels and 128 of mask. The image
    // begins at 22, after the 6-byte directory and one 16-byte entry.
    Put16(&ico, 744); Put16(&ico, 0); Put16(&ico, 22); Put16(&ico, 0);
    for (int i = 0; i < 744; ++i) ico.push_back((uint8_t)(i ^ 0x5A));
    Write("app.ico", ico);
    manifest = "module TRAWLEX16\n"
               "description TRAWLEX/16 1.00\n"
               "windows 3.10\nheap 1024\nstack 8192\nentry 0x10\n"
               "code " + dir + "/code.bin\n"
               "data " + dir + "/data.bin\nbss 400\n"
               "modules KERNEL USER\n"
               "imports " + dir + "/imports.bin\n"
               "exports " + dir + "/exports.bin\n"
               "icon 101 " + dir + "/app.ico\n"
               "scan-buffer 34817\n";
}

TEST(NeWriter, HeaderAndTables) {
    Fixture f;
    RunResult r = RunWriter(f, f.manifest);
    ASSERT_EQ(0, r.status) << r.output;
    RdModule m = ReadNe(RdReadFile(f.dir + "/out.exe"));
    ASSERT_EQ("", m.error);
    EXPECT_EQ(0x0002u, m.flags & 0x0003) << "instance data";
    EXPECT_EQ(0x0300u, m.flags & 0x0300) << "Windows API";
    EXPECT_EQ(0x0040u, m.flags & 0x0040) << "386 or later";
    EXPECT_EQ(0u, m.flags & 0x8000) << "a program, not a library";
    EXPECT_EQ(2u, m.autoData);
    EXPECT_EQ(1024u, m.heap);
    EXPECT_EQ(8192u, m.stack);
    EXPECT_EQ(1u, m.cs);
    EXPECT_EQ(0x10u, m.ip);
    EXPECT_EQ(2u, m.ss);
    // A zero SP with SS naming the data segment leaves it to the loader to set SP from the stack
    // size.
    EXPECT_EQ(0u, m.sp);
    EXPECT_EQ(2u, m.targetOs);
    EXPECT_EQ(0x030Au, m.windowsVersion);

    ASSERT_EQ(2u, m.segments.size());
    const RdSegment& code = m.segments[0];
    const RdSegment& data = m.segments[1];
    EXPECT_EQ(0u, code.flags & 0x0001);
    EXPECT_EQ(0x0001u, data.flags & 0x0001);
    EXPECT_EQ(f.code.size(), code.length);
    EXPECT_EQ(f.data, data.bytes);
    // The 400 bytes of bss enlarge the allocation to 500 but are not stored in the file.
    EXPECT_EQ(f.data.size() + 400, data.minAlloc);

    ASSERT_EQ(std::vector<std::string>({"KERNEL", "USER"}), m.moduleRefs);
    ASSERT_EQ(3u, code.relocs.size());
    unsigned want[3][3] = {{0x11, 1, 91}, {0x40, 2, 5}, {0x101, 1, 30}};
    for (int i = 0; i < 3; ++i) {
        const RdSegment::Reloc& rel = code.relocs[i];
        EXPECT_EQ(3u, rel.source) << "far pointer";
        EXPECT_EQ(1u, rel.target) << "import by ordinal";
        EXPECT_EQ(want[i][0], rel.location);
        EXPECT_EQ(want[i][1], rel.module);
        EXPECT_EQ(want[i][2], rel.ordinal);
        // The location ends the loader's chain.
        EXPECT_EQ(0xFFFFu, RdU16(code.bytes, rel.location));
    }
    // Everywhere else the code is what was linked.
    Blob expect = f.code;
    // A call site holds a four-byte far pointer, offset first: the offset word becomes 0xFFFF and
    // the segment word 0 until the loader fills them.
    for (auto& w : want) { expect[w[0]] = expect[w[0] + 1] = 0xFF; expect[w[0] + 2] = expect[w[0] + 3] = 0; }
    EXPECT_EQ(expect, code.bytes);

    ASSERT_GE(m.resident.size(), 1u);
    EXPECT_EQ("TRAWLEX16", m.resident[0].name);
    EXPECT_EQ(0u, m.resident[0].ordinal);
    ASSERT_EQ(3u, m.nonResident.size());
    EXPECT_EQ("TRAWLEX/16 1.00", m.nonResident[0].name);
    EXPECT_EQ("MAINDLGPROC", m.nonResident[1].name);
    EXPECT_EQ(1u, m.nonResident[1].ordinal);
    EXPECT_EQ("ABOUTDLGPROC", m.nonResident[2].name);
    EXPECT_EQ(2u, m.nonResident[2].ordinal);

    ASSERT_EQ(2u, m.entries.size());
    EXPECT_EQ(1u, m.entries[0].ordinal);
    EXPECT_EQ(1u, m.entries[0].segment);
    EXPECT_EQ(0x80u, m.entries[0].offset);
    EXPECT_EQ(2u, m.entries[1].ordinal);
    EXPECT_EQ(0xC0u, m.entries[1].offset);
    for (const RdEntry& e : m.entries) EXPECT_EQ(1u, e.flags & 1) << "exported";
}

TEST(NeWriter, IconResources) {
    Fixture f;
    ASSERT_EQ(0, RunWriter(f, f.manifest).status);
    RdModule m = ReadNe(RdReadFile(f.dir + "/out.exe"));
    ASSERT_EQ("", m.error);
    const RdResource* group = nullptr;
    std::map<unsigned, const RdResource*> images;
    for (const RdResource& r : m.resources) {
        // Type 14 is an icon group and type 3 a single icon image. The pointers lead into
        // m.resources, which must stay unchanged while they are used.
        if (r.type == 14) group = &r;
        if (r.type == 3) images[r.id] = &r;
    }
    ASSERT_TRUE(group);
    EXPECT_EQ(101u, group->id);
    ASSERT_EQ(1u, RdU16(group->data, 4));
    EXPECT_EQ(32u, group->data[6]);
    EXPECT_EQ(16u, group->data[8]);
    // The entry follows a 6-byte header. Its size field is at 8, and at 12, where an .ico file has
    // the image's offset, it has the image's resource id.
    EXPECT_EQ(744u, RdU32(group->data, 6 + 8));
    unsigned imageId = RdU16(group->data, 6 + 12);
    ASSERT_TRUE(images.count(imageId));
    const Blob& img = images[imageId]->data;
    ASSERT_GE(img.size(), 744u);   // padded to its sector
    for (int i = 0; i < 744; ++i) ASSERT_EQ((uint8_t)(i ^ 0x5A), img[i]) << i;
}

// The budgets are checked when the program is linked, with the figures shown.
TEST(NeWriter, Budgets) {
    struct Case { size_t code, data; unsigned bss; bool fits; const char* message; };
    // The limits are tested on both sides: 65536 bytes of code fit and 65537 do not. Static data
    // includes bss, so 21495 + 1 is one too many.
    const Case cases[] = {
        {1000, 2000, 0, true, nullptr},
        // 65536 - 8192 - 1024 - 34817 - 8 (block cost) leaves 21495 for static data.
        {1000, 21495, 0, true, nullptr},
        {1000, 21495, 1, false, "the data segment does not fit in 64 KiB: 65537 bytes, 1 too many"},
        {1000, 16, 30000, false, "the data segment does not fit"},
        {65537, 100, 0, false, "the code segment does not fit in 64 KiB: 65537 bytes, 1 too many"},
        {65536, 100, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Write("code.bin", Blob(c.code, 0x90));
        f.Write("data.bin", Blob(c.data, 0));
        std::string manifest = f.manifest;
        manifest.replace(manifest.find("bss 400"), 7, "bss " + std::to_string(c.bss));
        // The imports line becomes a comment, so the replaced code gets no relocations. The
        // exports stay; their offsets, at most 0xC0, lie inside the smallest code of 1000 bytes.
        manifest.replace(manifest.find("imports"), manifest.find('\n', manifest.find("imports")) -
                         manifest.find("imports"), "# no imports");
        RunResult r = RunWriter(f, manifest);
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.data) + "/" + std::to_string(c.bss));
        EXPECT_NE(std::string::npos, r.output.find("code segment " + std::to_string(c.code) + " of 65536"))
            << r.output;
        EXPECT_NE(std::string::npos, r.output.find("static data " + std::to_string(c.data + c.bss)))
            << r.output;
        if (c.fits) {
            EXPECT_EQ(0, r.status) << r.output;
        } else {
            EXPECT_NE(0, r.status);
            EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
            // The directory is new for this case, so nothing can be left over from an earlier run.
            EXPECT_TRUE(RdReadFile(f.dir + "/out.exe").empty()) << "no program when it does not fit";
        }
    }
}

// Faults of the inputs are refused with a reason, never written as a file.
TEST(NeWriter, RefusesBadInputs) {
    struct Case { const char* from; const char* to; const char* message; };
    // With USER gone, the imports record for module 2 has no name to refer to. The heap of 70000
    // is above 65535, the most that its 16-bit header field can hold.
    const Case cases[] = {
        {"modules KERNEL USER", "modules KERNEL", "names no module reference"},
        {"heap 1024", "heap 70000", "bad number"},
        {"windows 3.10", "frobnicate 1", "unknown directive"},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::string manifest = f.manifest;
        manifest.replace(manifest.find(c.from), strlen(c.from), c.to);
        RunResult r = RunWriter(f, manifest);
        EXPECT_NE(0, r.status) << c.to;
        EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
    }
}
