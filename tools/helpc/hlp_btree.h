// The B+ trees of a help file: the internal directory and the |CONTEXT and
// |TTLBTREE files. This file owns their layout: the header, the leaf pages
// chained both ways, and as many levels of index pages as the entries need.
#ifndef TRAWLEX_TOOLS_HELPC_HLP_BTREE_H
#define TRAWLEX_TOOLS_HELPC_HLP_BTREE_H

#include "helpc/hlp_bytes.h"

// One entry, already in key order. A leaf holds key and data; an index page
// holds the key of the first entry below it and that page's number.
struct HlpTreeEntry {
    const uint8_t* key;
    unsigned keyLength;
    const uint8_t* data;
    unsigned dataLength;
};

enum {
    HLP_TREE_FLAGS = 0x0002,            // every tree
    HLP_TREE_DIRECTORY_FLAGS = 0x0402,  // the internal directory
    HLP_DIRECTORY_PAGE = 1024,
    HLP_TREE_PAGE = 2048,
    HLP_TREE_MAX_PAGES = 512
};

// Appends the tree (header and pages, no file header) to `out`. `structure`
// names the entry layout ("z4", "L4", "Lz"). Returns 0, or 1 when an entry
// does not fit a page or the tree needs more than HLP_TREE_MAX_PAGES pages.
int WriteHlpTree(HlpBytes* out, const char* structure, unsigned flags, unsigned pageSize,
                 const HlpTreeEntry* entries, unsigned count);

#endif
