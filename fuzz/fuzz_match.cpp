// The matcher against the reference model: name mode on the text as a name;
// the matcher's file mode over the text's lines as one region (start, end,
// line and line number of every match); and the whole file scan, ScanFileTo
// over the text as a file of an in-memory tree, against the reference's
// result lines, so that chunk boundaries, carries, cut lines and the restores
// of attempts that cross into a refilled buffer are compared too. The input's
// length picks one of the scan tiers the processor has, so that every tier
// is held against the reference (the 16-bit edition has only the portable
// one).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "fuzz_input.h"
#include "pattern/compiler.h"
#include "pattern/scan.h"
#include "reference/compare_real.h"
#include "reliability/mem_tree.h"
#include "support/recording_sink.h"

namespace {

const char* TierName = "";   // the scan tier of this input

// Every scan tier the machine has takes its share of the inputs, chosen by
// the input's size so that a saved input replays on the same tier.
void SelectTierFor(size_t size) {
    int levels[SCAN_TIER_LEVELS];
    int n = 0;
    for (int level = 0; level < SCAN_TIER_LEVELS; level++)
        if (ScanTierAvailable(level)) levels[n++] = level;
    int level = levels[size % (size_t)n];
    ScanSelectTier(level);
    TierName = ScanTierName(level);
}

void Check(const std::string& why, const char* mode, const FuzzCase& c) {
    if (why.empty()) return;
    fprintf(stderr, "%s, %s scans: pattern of %zu bytes, text of %zu bytes, flags %u: %s\n", mode,
            TierName, c.pattern.size(), c.text.size(), c.flags, why.c_str());
    abort();
}

std::string Num(long v) { return std::to_string(v); }

std::string CompareFileScan(const std::string& pattern, const std::string& text,
                            unsigned options, unsigned short_read) {
    std::vector<PatternElement> elements(EXPR_CAPACITY);
    int count = 0;
    unsigned compile_options = options & OPT_CASE_SENSITIVE;
    if (CompileReal(pattern, &elements[0], EXPR_CAPACITY, compile_options, &count) != 0 ||
        count == 0) {
        ReleasePattern(&elements[0], count);
        return "";
    }
    RefPattern ref = RefCompile(pattern, EXPR_CAPACITY, compile_options);
    uint32_t want_found = 0;
    std::vector<std::string> want = RefScanFile(ref, "f", text, options, &want_found);

    MemTree tree;
    MemAddFile(&tree, "f", text);
    tree.faults.short_read = short_read;
    RecordingSink recording;
    SearchSink sink = SinkFor(&recording);
    char name[] = "f";
    char error[ERROR_TEXT_SIZE] = "";
    uint32_t found = 0;
    MemInstall(&tree);
    int rc = ScanFileTo(&sink, name, &elements[0], count, options, &found, error);
    MemUninstall();
    ReleasePattern(&elements[0], count);

    std::string why;
    if (rc != RC_NO_MATCH) return "result " + Num(rc);
    if (!MemBalanced(&tree, &why)) return why;
    if (error[0] != 0) return "error text written";
    if (found != want_found) return "files found " + Num(found) + " want " + Num(want_found);
    const std::vector<std::string>& got = recording.results;
    for (size_t i = 0; i < got.size() || i < want.size(); i++) {
        if (i >= got.size()) return "line " + Num((long)i) + " missing: " + want[i].substr(0, 200);
        if (i >= want.size()) return "line " + Num((long)i) + " extra: " + got[i].substr(0, 200);
        if (got[i] != want[i])
            return "line " + Num((long)i) + " \"" + got[i].substr(0, 200) + "\" want \"" +
                   want[i].substr(0, 200) + "\"";
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCase c;
    if (!ReadFuzzCase(data, size, &c)) return 0;
    SelectTierFor(size);
    unsigned options = 0;
    if (c.flags & 1) options |= OPT_CASE_SENSITIVE;
    if (c.flags & 2) options |= OPT_ALL_LINES;
    if (c.flags & 4) options |= OPT_LINE_NUMBERS;

    std::string name = c.text.substr(0, 300);
    for (char& ch : name)
        if (ch == 0) ch = '0';
    if (!name.empty()) {
        std::string name_pattern = (c.flags & 8) ? c.pattern + ">" : c.pattern;
        Check(CompareName(name_pattern, name, options & OPT_CASE_SENSITIVE), "name mode", c);
    }
    Check(CompareLines(c.pattern, c.text, options), "lines", c);

    // The reference reads bytes; a text that starts with a byte order mark
    // would otherwise be decoded by the scan and differ from it for that alone.
    unsigned file_options = options | OPT_RAW_BYTES;
    if (c.flags & 16) file_options |= OPT_LIST_NONMATCHING;
    if (c.flags & 128) file_options |= OPT_FAST_RESPONSE;
    // Whole reads, and reads cut short anywhere (the scan must read on).
    static const unsigned short_reads[] = {0, 1, 4093, 32767};
    Check(CompareFileScan(c.pattern, c.text, file_options, short_reads[(c.flags >> 5) & 3]),
          "file scan", c);
    return 0;
}
