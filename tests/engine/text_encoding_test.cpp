// Files stored with a byte order mark: UTF-16 (either order) searched as its
// text in UTF-8, a UTF-8 mark kept out of the first line, invalid sequences
// shown as U+FFFD; files without a mark read as bytes; the raw-bytes option.
// A UTF-16 copy of a text must give the lines its UTF-8 original gives,
// also where a code unit, a surrogate pair or a CR LF straddles a read or a
// decoded chunk, and where a failed attempt has to decode a chunk again.
#include <gtest/gtest.h>

#include "common/trawlex.h"
#include "engine/file_scan.h"
#include "engine/text_decode.h"
#include "engine_harness.h"

namespace {

typedef std::vector<std::string> Lines;

const std::string kLE = "\xFF\xFE";
const std::string kBE = "\xFE\xFF";
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kCafe = "caf\xC3\xA9";            // café in UTF-8
const std::string kGrin = "\xF0\x9F\x98\x80";       // U+1F600, a surrogate pair in UTF-16
const std::string kReplacement = "\xEF\xBF\xBD";

// Well-formed UTF-8 to UTF-16 code units.
std::vector<unsigned> Units(const std::string& utf8) {
    std::vector<unsigned> units;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        unsigned cp;
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; k++) cp = cp << 6 | ((unsigned char)utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            units.push_back(0xD800 + ((cp - 0x10000) >> 10));
            units.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units.push_back(cp);
        }
    }
    return units;
}

std::string Bytes(const std::vector<unsigned>& units, int big_endian) {
    std::string out;
    for (unsigned u : units) {
        char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

std::string Utf16(const std::string& utf8, int big_endian) {
    return (big_endian ? kBE : kLE) + Bytes(Units(utf8), big_endian);
}

class TextEncodingTest : public InFixtureDir {};

TEST_F(TextEncodingTest, MarkedFilesAreSearchedAsTheirTextAndUnmarkedOnesAsBytes) {
    struct Case {
        const char* what;
        std::string file;
        std::string expr;
        unsigned options;
        Lines lines;
    } cases[] = {
        {"UTF-8 without a mark", kCafe + " au lait\n", "<" + kCafe, 0, {"t:  [1]  " + kCafe + " au lait"}},
        {"UTF-8 with a mark, which is not in line 1", kUtf8Mark + kCafe + "\n", "<" + kCafe, 0,
         {"t:  [1]  " + kCafe}},
        {"UTF-16 LE", Utf16(kCafe + "\r\nnext " + kCafe + "\n", 0), "<next " + kCafe + ">", 0,
         {"t:  [2]  next " + kCafe}},
        {"UTF-16 BE", Utf16("one\n" + kCafe + "\r\n", 1), "<" + kCafe + ">", 0, {"t:  [2]  " + kCafe}},
        {"UTF-16 LE, the line's CR belongs to its end", Utf16("a\r\nb\r\n", 0), "a>b", 0, {"t:  [2]  a\r"}},
        {"a surrogate pair", Utf16("x" + kGrin + "y\n", 0), "x" + kGrin + "y", 0,
         {"t:  [1]  x" + kGrin + "y"}},
        {"an unpaired high surrogate", kLE + std::string("x\0\x00\xD8y\0\n\0", 8), "x?", 0,
         {"t:  [1]  x" + kReplacement + "y"}},
        {"an unpaired low surrogate, big-endian", kBE + std::string("\0x\xDC\x00\0y\0\n", 8), "y", 0,
         {"t:  [1]  x" + kReplacement + "y"}},
        {"a high surrogate last in the file", kLE + std::string("z\0\x3D\xD8", 4), "z", 0,
         {"t:  [1]  z" + kReplacement}},
        {"an odd byte count", kLE + std::string("o\0k\0A", 5), "ok", 0, {"t:  [1]  ok" + kReplacement}},
        {"a mark and nothing else", kLE, "*", OPT_LIST_NONMATCHING, {"t:  ** No match **"}},
        {"a UTF-8 mark and nothing else", kUtf8Mark, "*", OPT_LIST_NONMATCHING, {"t:  ** No match **"}},
        {"an ASCII word in UTF-16 is found", Utf16("PowerShell wrote this\n", 0), "wrote", 0,
         {"t:  [1]  PowerShell wrote this"}},
        // U+0101 and U+4E00 have no byte of 0x80 or above, in sixteen units read at once.
        {"characters past U+00FF among ASCII, LE", Utf16("0123456789\xC4\x81\xE4\xB8\x80" "abcdef\n", 0),
         "<0123456789\xC4\x81\xE4\xB8\x80" "abc", 0, {"t:  [1]  0123456789\xC4\x81\xE4\xB8\x80" "abcdef"}},
        {"characters past U+00FF among ASCII, BE", Utf16("\xE4\xB8\x80" "0123456789abcdefgh\n", 1),
         "<\xE4\xB8\x80" "0123", 0, {"t:  [1]  \xE4\xB8\x80" "0123456789abcdefgh"}},
        {"Latin-1 without a mark stays bytes", "caf\xE9\n", "caf\xE9", 0, {"t:  [1]  caf\xE9"}},
        // Raw bytes: the marks are text, and UTF-16 is bytes with NULs between.
        {"raw: a UTF-8 mark is in line 1", kUtf8Mark + kCafe + "\n", "<" + kCafe, OPT_RAW_BYTES | OPT_LIST_NONMATCHING,
         {"t:  ** No match **"}},
        {"raw: UTF-16 is not text", Utf16("word\n", 0), "word", OPT_RAW_BYTES | OPT_LIST_NONMATCHING,
         {"t:  ** No match **"}},
        {"raw: UTF-16 bytes can be matched", Utf16("w\n", 0), "<^xFF^xFEw", OPT_RAW_BYTES,
         {"t:  [1]  \xFF\xFEw\x01"}},
    };
    for (const Case& c : cases) {
        // An edition that reads bytes only gives the raw lines without being asked.
        unsigned options = c.options;
        if (!EDITION_DECODES_TEXT) {
            unsigned mark = 0;
            DetectByteOrderMark((const unsigned char*)c.file.data(), (unsigned)c.file.size(), &mark);
            if (!(options & OPT_RAW_BYTES) && mark != 0) continue;
            options &= ~(unsigned)OPT_RAW_BYTES;
        }
        tree.File("t", c.file);
        SearchResult r = Search("t", c.expr, options | OPT_LINE_NUMBERS);
        EXPECT_EQ(r.lines, c.lines) << c.what;
        EXPECT_EQ(r.rc, 0) << c.what;
    }
}

// Line 1 of `n` bytes of filler lines ("f"), as Filler gives them.
std::string Fill(size_t n) { return Filler(n); }

// Two texts whose UTF-16 copies put a CR LF and a surrogate pair across the
// first read (raw byte 32768, unit 16383) and across the first decoded chunk
// (decoded byte 32768), with filler lines around them.
std::vector<std::string> StraddlingTexts() {
    const size_t unitsInFirstRead = (SCAN_CHUNK - UTF16_BOM_LENGTH) / 2;   // 16383
    // CR as the last unit of the first read; a pair that does not fit the
    // first decoded chunk (two bytes of room left).
    std::string first = Fill(unitsInFirstRead - 2) + "a\r\n";
    first += Fill(SCAN_CHUNK - 4 - first.size()) + "b " + kGrin + " pair\n";
    // The pair's halves in two reads; a CR as the first decoded chunk's last byte.
    std::string second = Fill(unitsInFirstRead - 3) + "c " + kGrin + " d\n";
    second += Fill(SCAN_CHUNK - 2 - second.size()) + "e\r\n";
    for (std::string* text : {&first, &second}) *text += Fill(40000) + "g " + kCafe + "\r\nend\n";
    return {first, second};
}

TEST_F(TextEncodingTest, AUtf16CopyGivesTheLinesOfItsUtf8Original) {
    if (!EDITION_DECODES_TEXT) GTEST_SKIP() << "this edition reads every file as bytes";
    const std::vector<std::string> exprs = {"<a>", "<b ", "pair", kGrin, "<c", "<e>", "f>f>zz", "a>f",
                                            "e>f", kCafe + ">end", "<d>"};
    const unsigned readLimits[] = {0, 1001, 4093};
    for (const std::string& text : StraddlingTexts()) {
        tree.File("u8", text);
        tree.File("le", Utf16(text, 0));
        tree.File("be", Utf16(text, 1));
        tree.File("m8", kUtf8Mark + text);
        for (const std::string& expr : exprs) {
            const unsigned options = OPT_ALL_LINES | OPT_LINE_NUMBERS | OPT_LIST_NONMATCHING;
            SearchResult original = Search("u8", expr, options);
            ASSERT_EQ(original.rc, 0);
            for (const char* copy : {"le", "be", "m8"}) {
                for (unsigned limit : readLimits) {
                    Knobs knobs;
                    knobs.faults.read_limit = limit;
                    SearchResult r = Search(copy, expr, options, knobs);
                    Lines expected = original.lines;
                    for (std::string& line : expected) {
                        if (line.compare(0, 2, "u8") == 0) line.replace(0, 2, copy);
                    }
                    EXPECT_EQ(r.lines, expected) << expr << " in " << copy << ", reads of " << limit;
                    EXPECT_EQ(r.rc, 0) << expr << " in " << copy;
                }
            }
        }
    }
}

TEST_F(TextEncodingTest, AFailedAttemptDecodesItsChunksAgainAndFailuresNameTheFile) {
    if (!EDITION_DECODES_TEXT) GTEST_SKIP() << "this edition reads every file as bytes";
    // "1x" ends the first decoded chunk's last line; the attempt x>y crosses
    // into the second chunk and fails, so both chunks are decoded again.
    const std::string text = Fill(SCAN_CHUNK - 3) + "1x\n" + "2z\n" + "end x\ny\n";
    tree.File("f", Utf16(text, 0));
    SearchResult baseline = Search("f", "x>y", OPT_LINE_NUMBERS);
    ASSERT_EQ(baseline.lines, (Lines{"f:  [" + std::to_string(FillerLines(SCAN_CHUNK - 3) + 4) + "]  end x"}));
    ASSERT_GE(baseline.tally.seeks, 1);

    Knobs seek;
    seek.faults.fail_seek = 1;
    SearchResult r = Search("f", "x>y", 0, seek);
    EXPECT_EQ(r.rc, ERR_SEEK);
    EXPECT_EQ(r.error, "f");
    EXPECT_TRUE(r.lines.empty());

    for (long k = 1; k <= baseline.tally.reads; k++) {
        Knobs read;
        read.faults.fail_read = k;
        SearchResult failed = Search("f", "x>y", 0, read);
        EXPECT_EQ(failed.rc, ERR_READ) << "read " << k;
        EXPECT_EQ(failed.error, "f") << "read " << k;
    }

    // The stage the decoder takes, refused: out of memory, nothing left held.
    Knobs noStage;
    noStage.faults.fail_take = 2;
    EXPECT_EQ(Search("f", "x>y", 0, noStage).rc, ERR_OUT_OF_MEMORY);
}

}  // namespace
