// Runs the real compiler and matcher and the reference model on the same input
// and describes the first difference ("" when they agree). Shared by the
// differential tests and the fuzz targets.
#ifndef TRAWLEX_TESTS_COMPARE_REAL_H
#define TRAWLEX_TESTS_COMPARE_REAL_H

#include <string>

#include "common/trawlex.h"
#include "reference/reference_matcher.h"

// Compiles with CompilePattern through a counting heap and with RefCompile:
// same result, same completed elements, count never above capacity, text
// pointer rules, and every block given back after ReleasePattern.
std::string CompareCompile(const std::string& pattern, int capacity, unsigned options);

// Name mode: MatchName against RefMatchName (names without NUL), and the
// caller's string unchanged afterwards. Patterns that do not compile are skipped.
std::string CompareName(const std::string& pattern, const std::string& name, unsigned options);

// File mode of the matcher alone (MatchText over the whole text as one region)
// against RefMatchLines: each match's start, end, line and line number.
std::string CompareLines(const std::string& pattern, const std::string& text, unsigned options);

// Compiles `pattern` for real; 0 on success, with the element count.
int CompileReal(const std::string& pattern, PatternElement* elements, int capacity,
                unsigned options, int* count);

#endif
