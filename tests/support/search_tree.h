// A generated tree for running the threaded search against the one-thread
// one: its files need every path of the scan and its names every rule of the
// walk's order, so that any difference between the two shows.
#ifndef TRAWLEX_TESTS_SUPPORT_SEARCH_TREE_H
#define TRAWLEX_TESTS_SUPPORT_SEARCH_TREE_H

#include <string>

#include "support/temp_tree.h"

// Below `top` in `tree`: directories nested a few deep, an empty one, a
// hidden one, and two whose files mostly have paths past the walk's room
// (it lists them as unavailable); empty files, files past a chunk or many, a
// line longer than a chunk, files whose every line matches, a last line
// without a line feed, names that sort one way folded and another raw,
// hidden entries and, on POSIX, a FIFO (never opened). The lines hold the
// words "needle" (in three cases, one before a CR), "hay", "#define",
// "12345", "x z", "a", "e", "stack" and the bytes 01 FF. The same seed gives
// the same tree.
void MakeSearchTree(const TempTree& tree, const std::string& top, unsigned seed);

#endif
