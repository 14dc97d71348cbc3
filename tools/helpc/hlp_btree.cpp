// B+ tree writer. The leaves are filled in key order, as full as a page
// allows; each level of index pages above them names, for every page below
// but the first, the first key under it, until one page (the root) remains.
// Pages are numbered in the order they are made, so the root is the last.
#include "helpc/hlp_btree.h"

namespace {

struct TreeNode {
    unsigned firstEntry;   // the entry whose key leads this page's subtree
    unsigned first;        // leaf: first entry; index page: first child node
    unsigned count;        // leaf: entries; index page: children
    unsigned used;         // bytes of the page in use, its header included
};

// Static: the writer runs once per program and the table is large.
TreeNode Nodes[HLP_TREE_MAX_PAGES];

void PutStructure(HlpBytes* out, const char* structure) {
    char field[16] = {0};
    for (unsigned i = 0; i < 15 && structure[i]; i++) field[i] = structure[i];
    HlpPutBytes(out, field, 16);
}

}  // namespace

int WriteHlpTree(HlpBytes* out, const char* structure, unsigned flags, unsigned pageSize,
                 const HlpTreeEntry* entries, unsigned count) {
    unsigned nodeCount = 0;

    // Leaves.
    unsigned leafCount = 0;
    unsigned i = 0;
    do {
        if (nodeCount >= HLP_TREE_MAX_PAGES) return 1;
        TreeNode* leaf = &Nodes[nodeCount++];
        leaf->firstEntry = i;
        leaf->first = i;
        leaf->count = 0;
        leaf->used = 8;
        while (i < count) {
            unsigned size = entries[i].keyLength + entries[i].dataLength;
            if (leaf->used + size > pageSize) {
                if (leaf->count == 0) return 1;   // an entry larger than a page
                break;
            }
            leaf->used += size;
            leaf->count++;
            i++;
        }
        leafCount++;
    } while (i < count);

    // Index levels, each built from the one below.
    unsigned levels = 1;
    unsigned levelStart = 0, levelCount = leafCount;
    while (levelCount > 1) {
        unsigned next = nodeCount;
        unsigned child = levelStart;
        while (child < levelStart + levelCount) {
            if (nodeCount >= HLP_TREE_MAX_PAGES) return 1;
            TreeNode* index = &Nodes[nodeCount++];
            index->firstEntry = Nodes[child].firstEntry;
            index->first = child;
            index->count = 1;   // the first child has no key: it is the page's PreviousPage
            index->used = 6;
            child++;
            while (child < levelStart + levelCount) {
                unsigned size = entries[Nodes[child].firstEntry].keyLength + 2;
                if (index->used + size > pageSize) {
                    if (index->count == 1) return 1;   // not even one key fits
                    break;
                }
                index->used += size;
                index->count++;
                child++;
            }
        }
        levelStart = next;
        levelCount = nodeCount - next;
        levels++;
    }

    HlpPutWord(out, 0x293B);
    HlpPutWord(out, flags);
    HlpPutWord(out, pageSize);
    PutStructure(out, structure);
    HlpPutWord(out, 0);                 // must be zero
    HlpPutWord(out, 0);                 // page splits
    HlpPutWord(out, nodeCount - 1);     // the root
    HlpPutWord(out, 0xFFFF);
    HlpPutWord(out, nodeCount);
    HlpPutWord(out, levels);
    HlpPutLong(out, count);

    for (unsigned n = 0; n < nodeCount; n++) {
        const TreeNode* node = &Nodes[n];
        HlpPutWord(out, pageSize - node->used);   // free bytes, padded with zeros below
        if (n < leafCount) {
            HlpPutWord(out, node->count);
            HlpPutWord(out, n == 0 ? 0xFFFF : n - 1);
            HlpPutWord(out, n + 1 == leafCount ? 0xFFFF : n + 1);
            for (unsigned e = node->first; e < node->first + node->count; e++) {
                HlpPutBytes(out, entries[e].key, entries[e].keyLength);
                HlpPutBytes(out, entries[e].data, entries[e].dataLength);
            }
        } else {
            HlpPutWord(out, node->count - 1);
            HlpPutWord(out, node->first);
            for (unsigned c = node->first + 1; c < node->first + node->count; c++) {
                const HlpTreeEntry* lead = &entries[Nodes[c].firstEntry];
                HlpPutBytes(out, lead->key, lead->keyLength);
                HlpPutWord(out, c);
            }
        }
        HlpPutZeros(out, pageSize - node->used);
    }
    return out->overflow ? 1 : 0;
}
