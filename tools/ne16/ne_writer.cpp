// ne_writer: the host program that turns the linked segments of the 16-bit
// edition into trawlex16.exe. It reads a manifest (one directive a line:
// module, description, windows, heap, stack, entry, code, data, bss, modules,
// module-table, imports, exports, dialogs, icon, version, scan-buffer), checks the 64 KiB budgets
// of both segments, prints the figures, and writes the NE file.
//
// The import and export tables are the binary tables that the start-up and
// thunk code assembles into sections of their own, so every far call and
// every callback is described once, where it is written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ne16/dialog16.h"
#include "ne16/dialog_description.h"
#include "ne16/ne_image.h"
#include "ne16/version16.h"

enum {
    EXPORT_RECORD_SIZE = 36,   // ordinal, offset, 32-byte name
    IMPORT_RECORD_SIZE = 6,    // location, module, ordinal
    LOCAL_HEAP_BLOCK_COST = 8  // what a local heap block costs beyond its size
};

static int ReadFile(const std::string& path, Bytes* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    out->clear();
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + got);
    fclose(f);
    return 1;
}

static int Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "ne_writer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return 1;
}

// Splits a line into its directive and the rest, without surrounding blanks.
static void SplitLine(const std::string& line, std::string* word, std::string* rest) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
        word->clear();
        rest->clear();
        return;
    }
    size_t b = line.find_first_of(" \t", a);
    *word = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    size_t c = b == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", b);
    *rest = c == std::string::npos ? "" : line.substr(c);
    while (!rest->empty() && (rest->back() == ' ' || rest->back() == '\t' || rest->back() == '\r'))
        rest->pop_back();
}

static int ParseNumber(const std::string& text, unsigned long* value) {
    if (text.empty()) return 0;
    char* end = 0;
    *value = strtoul(text.c_str(), &end, 0);
    return *end == '\0';
}

// What the manifest says beside the module itself: the sizes that count in
// the data segment's budget but are not in the image.
struct Reserved {
    unsigned long bss = 0;          // zeroed static data
    unsigned long scanBuffer = 0;   // the block the local heap must be able to grow to hold
};

// Reads the manifest at `path` into `m` and `reserved`: 0, or 1 once the
// failure has been told.
static int ReadManifest(const std::string& path, NeModule* m, Reserved* reserved) {
    Bytes manifestBytes;
    if (!ReadFile(path, &manifestBytes)) return Fail("cannot read the manifest", path);
    std::string manifest(manifestBytes.begin(), manifestBytes.end());

    m->windowsVersion = 0x030A;
    m->heapSize = 1024;
    m->stackSize = 8192;
    m->entryOffset = 0;
    m->dataMinimum = 0;

    size_t start = 0;
    int lineNumber = 0;
    while (start < manifest.size()) {
        size_t end = manifest.find('\n', start);
        if (end == std::string::npos) end = manifest.size();
        std::string line = manifest.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::string word, rest;
        SplitLine(line, &word, &rest);
        if (word.empty() || word[0] == '#') continue;
        unsigned long n = 0;
        std::string where = "line " + std::to_string(lineNumber);
        if (word == "module") m->name = rest;
        else if (word == "description") m->description = rest;
        else if (word == "windows") {
            unsigned major = 0, minor = 0;
            if (sscanf(rest.c_str(), "%u.%u", &major, &minor) != 2) return Fail("bad version", where);
            m->windowsVersion = (uint16_t)(major << 8 | minor);
        } else if (word == "heap" || word == "stack" || word == "entry" || word == "bss" ||
                   word == "scan-buffer") {
            if (!ParseNumber(rest, &n) || n > 65535) return Fail("bad number", where);
            if (word == "heap") m->heapSize = (uint16_t)n;
            if (word == "stack") m->stackSize = (uint16_t)n;
            if (word == "entry") m->entryOffset = (uint16_t)n;
            if (word == "bss") reserved->bss = n;
            if (word == "scan-buffer") reserved->scanBuffer = n;
        } else if (word == "code" || word == "data") {
            if (!ReadFile(rest, word == "code" ? &m->code : &m->data)) return Fail("cannot read", rest);
        } else if (word == "modules") {
            std::string w, r = rest;
            while (SplitLine(r, &w, &r), !w.empty()) m->modules.push_back(w);
        } else if (word == "module-table") {
            // The module references as the thunks number them: names, each terminated.
            Bytes t;
            if (!ReadFile(rest, &t)) return Fail("cannot read", rest);
            std::string name;
            for (uint8_t c : t) {
                if (c) name += (char)c;
                else if (!name.empty()) m->modules.push_back(name), name.clear();
            }
        } else if (word == "imports") {
            Bytes t;
            if (!ReadFile(rest, &t) || t.size() % IMPORT_RECORD_SIZE) return Fail("bad import table", rest);
            for (size_t i = 0; i < t.size(); i += IMPORT_RECORD_SIZE) {
                NeImport imp = {(uint16_t)Get16(t, i), (uint16_t)Get16(t, i + 2),
                                (uint16_t)Get16(t, i + 4)};
                m->imports.push_back(imp);
            }
        } else if (word == "exports") {
            Bytes t;
            if (!ReadFile(rest, &t) || t.size() % EXPORT_RECORD_SIZE) return Fail("bad export table", rest);
            for (size_t i = 0; i < t.size(); i += EXPORT_RECORD_SIZE) {
                NeExport e;
                e.ordinal = (uint16_t)Get16(t, i);
                e.offset = (uint16_t)Get16(t, i + 2);
                const char* name = (const char*)&t[i + 4];
                e.name.assign(name, strnlen(name, EXPORT_RECORD_SIZE - 4));
                m->exports.push_back(e);
            }
        } else if (word == "dialogs") {
            Description description;
            std::vector<DialogDesc> dialogs;
            std::string why;
            if (!ReadDescription(rest, &description, &why) || !Dialogs16(description, &dialogs, &why))
                return Fail("bad dialog description", why);
            for (DialogDesc& d : dialogs) {
                NeResource r;
                r.type = RT_DIALOG_ID;
                r.id = (uint16_t)d.id;
                if (!EncodeDialog16(&d, &r.data, &why)) return Fail("dialog", why);
                m->resources.push_back(r);
            }
        } else if (word == "version") {
            // The version resource 1, from the same description as the dialogs.
            Description description;
            NeResource r;
            std::string why;
            if (!ReadDescription(rest, &description, &why)) return Fail("bad dialog description", why);
            if (!EncodeVersion16(description, &r.data, &why)) return Fail("version", why);
            r.type = RT_VERSION_ID;
            r.id = 1;
            m->resources.push_back(r);
        } else if (word == "icon") {
            std::string idText, file;
            SplitLine(rest, &idText, &file);
            Bytes ico;
            std::string why;
            if (!ParseNumber(idText, &n) || !ReadFile(file, &ico)) return Fail("bad icon", where);
            if (!AddIconResources(m, ico, (uint16_t)n, 1, &why)) return Fail("icon", file + ": " + why);
        } else {
            return Fail("unknown directive", word + " (" + where + ")");
        }
    }
    return 0;
}

// Prints both segments' figures and checks them against 64 KiB: 0, or 1 once
// what is over has been told. Code: one segment. Data: static data and zeroed
// data, the stack, and the local heap, which must be able to grow to hold the
// scan buffer as well as its initial size for the other blocks.
static int CheckBudgets(const NeModule& m, const Reserved& reserved) {
    unsigned long code = m.code.size();
    unsigned long statics = m.data.size() + reserved.bss;
    unsigned long heapNeed =
        m.heapSize + (reserved.scanBuffer ? reserved.scanBuffer + LOCAL_HEAP_BLOCK_COST : 0);
    unsigned long data = statics + m.stackSize + heapNeed;
    printf("trawlex16 budget: code segment %lu of %d bytes\n", code, NE_SEGMENT_LIMIT);
    printf("trawlex16 budget: data segment %lu of %d bytes (static data %lu, stack %u, "
           "local heap %u + scan buffer %lu)\n",
           data, NE_SEGMENT_LIMIT, statics, m.stackSize, m.heapSize, reserved.scanBuffer);
    int over = 0;
    if (code > NE_SEGMENT_LIMIT) {
        fprintf(stderr, "ne_writer: the code segment does not fit in 64 KiB: %lu bytes, %lu too many\n",
                code, code - NE_SEGMENT_LIMIT);
        over = 1;
    }
    if (data > NE_SEGMENT_LIMIT) {
        fprintf(stderr, "ne_writer: the data segment does not fit in 64 KiB: %lu bytes, %lu too many\n",
                data, data - NE_SEGMENT_LIMIT);
        over = 1;
    }
    return over;
}

// Lays the module out and writes it to `path`: 0, or 1 once the failure has been told.
static int WriteModule(NeModule* m, const Reserved& reserved, const char* path) {
    m->dataMinimum = (uint32_t)(m->data.size() + reserved.bss);
    if (m->data.empty()) m->data.resize(16, 0);
    Bytes image;
    std::string why;
    if (!BuildNeImage(m, &image, &why)) return Fail("cannot lay out the module", why);
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0)
        return Fail("cannot write", path);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ne_writer MANIFEST OUTPUT\n");
        return 2;
    }
    NeModule m;
    Reserved reserved;
    if (ReadManifest(argv[1], &m, &reserved) != 0) return 1;
    if (CheckBudgets(m, reserved) != 0) return 1;
    return WriteModule(&m, reserved, argv[2]);
}
