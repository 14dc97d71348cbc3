// An independent, plainly written model of the pattern language and of the
// file scan's result lines, used to cross-check the real compiler, matcher and
// scan. It shares no code with src/pattern or src/engine: its own tokenizer, its
// own element records, its own per-line matcher, its own chunk model.
#ifndef TRAWLEX_TESTS_REFERENCE_MATCHER_H
#define TRAWLEX_TESTS_REFERENCE_MATCHER_H

#include <stdint.h>

#include <string>
#include <vector>

struct RefElement {
    int kind;                 // the EK_* numbers
    int length;
    int gap;
    int fold;
    std::string text;         // EK_CHAR: one byte; EK_STRING: the run (may hold NUL)
    unsigned char table[256]; // EK_CLASS membership
};

struct RefPattern {
    int error;                      // 0 or the ErrorCode
    std::vector<RefElement> elements;   // the completed elements, on failure too
};

// Compiles `text` (a NUL-free pattern) as the compiler must.
RefPattern RefCompile(const std::string& text, int capacity, unsigned options);

// Name mode: does `name` (no NUL) match the whole compiled name pattern?
bool RefMatchName(const RefPattern& pattern, const std::string& name, unsigned options);

// One match as the matcher hands it to the report, in offsets of the scanned text
// (lines as the scan buffer shows them, see RefScanLines).
struct RefMatch {
    size_t match_start;
    size_t match_end;
    size_t line_start, line_end;   // the line where the match ended
    uint32_t line_number;
    bool crossed;
    std::string context;           // the saved start line's context, when crossed
    size_t context_match_offset;
};

// The text as the scan sees it: every line ends in an LF, a forced one where
// the chunking cuts a long line or the file ends without one. `cuts` (when
// given) receives the offset of each forced LF that cuts a line, which ends
// no line of the file.
std::string RefScanLines(const std::string& file_text, std::vector<size_t>* cuts = nullptr);

// File mode over the lines of RefScanLines: every match in order (the first
// only, unless OPT_ALL_LINES), numbered by the LFs of `lines`.
std::vector<RefMatch> RefMatchLines(const RefPattern& pattern, const std::string& lines,
                                    unsigned options);

// The result lines a file scan writes for the file `path` (shorter than 79
// characters) holding `file_text`, and how many files it counts as found.
std::vector<std::string> RefScanFile(const RefPattern& pattern, const std::string& path,
                                     const std::string& file_text, unsigned options,
                                     uint32_t* files_found);

// The shown text of one match by the window rule.
std::string RefWindow(const std::string& lines, const RefMatch& match);

#endif
