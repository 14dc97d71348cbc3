/*
 * Answers a search's platform calls from a vector of nodes. MemInstall points Platform at Layer,
 * and the callbacks then work on Tree, under Guard, until MemUninstall. Paths are cleaned by
 * Normalize and matched by Find; a directory enumeration is a snapshot kept in Listings, and an
 * open file is a slot in Files. The numbered faults strike when a running count in MemCounts
 * reaches the planned number, so counts left from an earlier run would shift them. Calls out of
 * order, such as closing twice, abort.
 */
#include "reliability/mem_tree.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "common/edition.h"

namespace {

// Owned by the caller; null until MemInstall and again after MemUninstall.
MemTree* Tree = nullptr;
// A threaded search calls in from several threads: one call at a time.
std::recursive_mutex Guard;
// The lock must be recursive: MemFindFirst calls MemTake, and MemFindClose calls MemRelease, with
// Guard already held.
typedef std::lock_guard<std::recursive_mutex> Hold;
// There is one slot, so installs must not nest: a second MemInstall would save Layer itself here
// and lose the real one.
const PlatformLayer* Previous = nullptr;

// A directory's entries as they stood at find-first. Both vectors share one index, PlatFind's
// position.
struct Listing {
    std::vector<std::string> names;
    std::vector<unsigned> attributes;
};
std::map<void*, Listing> Listings;   // keyed by the block the listing took
char ExactLookup;                    // the handle of a one-entry lookup
std::map<PlatFind*, std::string> OpenPatterns;   // what each open enumeration was asked for

struct OpenFile {
    size_t node;     // index into the tree's nodes, which a search never adds to
    size_t offset;
    bool open;
};
// A PlatFile is an index here plus one. Closed slots stay until the next MemInstall, so an old
// number cannot come to mean a newer file.
std::vector<OpenFile> Files;
// So a block given back twice or never taken stops the run. A search holds
// few at once, and a list keeps its room from run to run where a set would
// take a block for each.
std::vector<void*> LiveBlocks;

// Lexical clean-up: "" and "." segments dropped, ".." pops; a path that is
// absolute or climbs above the root is outside the tree.
// Built in place in `out`: the fuzzer calls this for every lookup.
bool Normalize(const std::string& path, std::string* out) {
    if (!path.empty() && path[0] == PATH_SEPARATOR) return false;
    out->clear();
    size_t i = 0;
    // Each pass takes one segment, [i, j). "a/./b//../c" grows as "a", "a/b", back to "a", then
    // "a/c".
    while (i <= path.size()) {
        size_t j = path.find(PATH_SEPARATOR, i);
        if (j == std::string::npos) j = path.size();
        size_t length = j - i;
        if (length == 2 && path[i] == '.' && path[i + 1] == '.') {
            if (out->empty()) return false;
            size_t last = out->rfind(PATH_SEPARATOR);
            out->resize(last == std::string::npos ? 0 : last);
        } else if (length != 0 && !(length == 1 && path[i] == '.')) {
            if (!out->empty()) out->push_back(PATH_SEPARATOR);
            out->append(path, i, length);
        }
        i = j + 1;
    }
    return true;
}

// The match is exact, case included. The pointer goes into Tree->nodes and holds only until a node
// is added.
MemNode* Find(const std::string& path) {
    std::string clean;
    if (!Normalize(path, &clean)) return nullptr;
    for (MemNode& n : Tree->nodes)
        if (n.path == clean) return &n;
    return nullptr;
}

bool IsDirectory(const std::string& clean) {
    if (clean.empty()) return true;   // the root
    for (const MemNode& n : Tree->nodes)
        if (n.path == clean && (n.attributes & ATTR_DIRECTORY)) return true;
    return false;
}

unsigned Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 0x20u : c; }
// Orders names without regard to ASCII case, so "a" comes before "B". On a common prefix the
// shorter name goes first.
bool NameBefore(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (Fold((unsigned char)a[i]) != Fold((unsigned char)b[i]))
            return Fold((unsigned char)a[i]) < Fold((unsigned char)b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    // Names that differ only in case still need a fixed order, since std::sort may swap equal
    // elements.
    return a < b;
}

// A null return means a planned refusal and nothing else, because a real malloc failure aborts.
void* MemTake(unsigned size) {
    Hold hold(Guard);
    long n = ++Tree->counts.takes;
    if (Tree->faults.fail_take == n) {
        // Taking the count back makes later requests fail too: with fail_take 3, the third call
        // goes to 3 and back to 2, and so does the fourth.
        Tree->counts.takes--;
        Tree->counts.refused_takes++;
        Tree->counts.refused_sizes.push_back(size);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure.
    void* block = malloc(size ? size : 1);
    if (!block) abort();
    LiveBlocks.push_back(block);
    return block;
}

void MemRelease(void* block) {
    Hold hold(Guard);
    if (!block) return;
    auto live = std::find(LiveBlocks.begin(), LiveBlocks.end(), block);
    // The order of the list does not matter, so the last entry fills the gap and nothing has to
    // shift.
    if (live == LiveBlocks.end()) abort();
    *live = LiveBlocks.back();
    LiveBlocks.pop_back();
    Tree->counts.releases++;
    free(block);
}

// Copies the entry at find->position, which must be in range. A name too long for the buffer is
// cut to PLAT_NAME_SIZE - 1 bytes.
void SetEntry(PlatFind* find, const Listing& l) {
    const std::string& name = l.names[find->position];
    find->entry.attributes = l.attributes[find->position];
    size_t n = std::min(name.size(), (size_t)PLAT_NAME_SIZE - 1);
    memcpy(find->entry.name, name.data(), n);
    find->entry.name[n] = 0;
}

// Serves two kinds of lookup: ALL_FILES_PATTERN lists a directory, and any other name is looked up
// as one exact path. On failure the handle stays null and nothing is registered, so there is
// nothing to close.
int MemFindFirst(const char* pattern, PlatFind* find) {
    Hold hold(Guard);
    find->handle = nullptr;
    find->position = 0;
    long n = ++Tree->counts.find_firsts;
    std::string p = pattern;
    Tree->counts.find_patterns.push_back(p);
    size_t cut = p.rfind(PATH_SEPARATOR);
    // The separator stays on dir. For "/x" that gives "/", which Normalize rejects; without it dir
    // would be "", the root.
    std::string dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    std::string clean_dir;
    bool inside = Normalize(dir, &clean_dir);
    if (Tree->faults.fail_find_first == n) return Tree->faults.find_reason;
    if (name == ALL_FILES_PATTERN) {
        if (!inside || !IsDirectory(clean_dir)) return PLAT_PATH_NOT_FOUND;
        // An empty deny_dir means no denial, so the root's listing cannot be denied this way.
        if (!Tree->faults.deny_dir.empty() && clean_dir == Tree->faults.deny_dir)
            return Tree->faults.find_reason;
        Listing l;
        std::string prefix = clean_dir.empty() ? "" : clean_dir + PATH_SEPARATOR_TEXT;
        std::vector<const MemNode*> kids;
        kids.reserve(Tree->nodes.size());
        for (const MemNode& node : Tree->nodes) {
            // For directory "a" the prefix is "a/": this keeps "a/b.txt" and drops "a" itself and
            // "ab.txt".
            if (node.path.size() <= prefix.size() || node.path.compare(0, prefix.size(), prefix) != 0)
                continue;
            // A further separator means a deeper descendant, such as "a/c/d.txt".
            if (node.path.find(PATH_SEPARATOR, prefix.size()) != std::string::npos) continue;
            kids.push_back(&node);
        }
        // Whole paths can be compared because the entries share the same prefix, so the names
        // decide.
        std::sort(kids.begin(), kids.end(), [](const MemNode* a, const MemNode* b) {
            return NameBefore(a->path, b->path);
        });
        l.names.reserve(kids.size());
        l.attributes.reserve(kids.size());
        for (const MemNode* k : kids) {
            l.names.push_back(k->path.substr(prefix.size()));
            l.attributes.push_back(k->attributes);
        }
        if (l.names.empty()) return PLAT_FILE_NOT_FOUND;
        // The block's content is never used. It serves as handle and map key, and makes an open
        // listing count as a taken block that fail_take can refuse.
        void* block = MemTake(16);
        if (!block) return PLAT_NO_MEMORY;
        Listings[block] = std::move(l);
        find->handle = block;
        SetEntry(find, Listings[block]);
        Tree->counts.finds_opened++;
        OpenPatterns[find] = p;
        return PLAT_OK;
    }
    if (name.empty()) return PLAT_FILE_NOT_FOUND;
    MemNode* node = Find(p);
    // Tells a missing name in an existing directory from a missing directory.
    if (!node) return inside && IsDirectory(clean_dir) ? PLAT_FILE_NOT_FOUND : PLAT_PATH_NOT_FOUND;
    if (name.size() >= PLAT_NAME_SIZE) return PLAT_FAILED;
    find->handle = &ExactLookup;
    find->entry.attributes = node->attributes;
    memcpy(find->entry.name, name.c_str(), name.size() + 1);
    Tree->counts.finds_opened++;
    OpenPatterns[find] = p;
    return PLAT_OK;
}

// Needs the same PlatFind object that find-first filled, as its address is the key. A failure or
// the end leaves the enumeration open, so it must still be closed.
int MemFindNext(PlatFind* find) {
    Hold hold(Guard);
    long n = ++Tree->counts.find_nexts;
    auto open = OpenPatterns.find(find);
    if (open == OpenPatterns.end()) abort();   // find-next on what is not open
    Tree->counts.find_patterns.push_back(open->second);
    if (Tree->faults.fail_find_next == n) return Tree->faults.find_reason;
    if (find->handle == &ExactLookup) return PLAT_NO_MORE_FILES;
    auto it = Listings.find(find->handle);
    if (it == Listings.end()) abort();   // find-next on a closed enumeration
    // The first entry was delivered by find-first, so three names allow two successful calls.
    if (find->position + 1 >= it->second.names.size()) return PLAT_NO_MORE_FILES;
    find->position++;
    SetEntry(find, it->second);
    return PLAT_OK;
}

void MemFindClose(PlatFind* find) {
    Hold hold(Guard);
    if (!find->handle || OpenPatterns.erase(find) == 0) abort();   // closing what is not open
    if (find->handle != &ExactLookup) {
        auto it = Listings.find(find->handle);
        if (it == Listings.end()) abort();
        // The entry goes before its block, so no key is left pointing at freed memory.
        Listings.erase(it);
        MemRelease(find->handle);
    }
    find->handle = nullptr;
    Tree->counts.finds_closed++;
}

int MemGetAttributes(const char* path, unsigned* attributes) {
    Hold hold(Guard);
    std::string p = path;
    if (p.empty()) return PLAT_FILE_NOT_FOUND;
    if (p.back() == PATH_SEPARATOR) {
        *attributes = ATTR_DIRECTORY;
        return PLAT_OK;
    }
    std::string clean;
    if (!Normalize(p, &clean)) return PLAT_PATH_NOT_FOUND;
    // The root has no node of its own, so paths such as "." or "a/.." are answered here.
    if (clean.empty()) {
        *attributes = ATTR_DIRECTORY;
        return PLAT_OK;
    }
    MemNode* node = Find(p);
    if (!node) return PLAT_FILE_NOT_FOUND;
    *attributes = node->attributes;
    return PLAT_OK;
}

int MemOpenRead(const char* path, PlatFile* file) {
    Hold hold(Guard);
    Tree->counts.opened_paths.push_back(path);
    MemNode* node = Find(path);
    // The walk never opens a hidden or system entry (a device, a FIFO).
    if (node && (node->attributes & (ATTR_HIDDEN | ATTR_SYSTEM))) abort();
    // Only the open fails for the vanish file; its node still shows up in listings.
    if (!node || (node->attributes & ATTR_DIRECTORY) || node->path == Tree->faults.vanish)
        return PLAT_FILE_NOT_FOUND;
    Files.push_back(OpenFile{(size_t)(node - &Tree->nodes[0]), 0, true});
    Tree->counts.opens++;
    *file = (PlatFile)Files.size();   // never 0
    return PLAT_OK;
}

// Turns a PlatFile into its slot and aborts on one out of range or already closed. The pointer
// holds until Files grows.
OpenFile* FileOf(PlatFile file) {
    if (file < 1 || (size_t)file > Files.size() || !Files[(size_t)file - 1].open) abort();
    return &Files[(size_t)file - 1];
}

// At the end of the data it returns PLAT_OK with *got 0. A planned failure also counts as a read
// and leaves the offset alone.
int MemRead(PlatFile file, void* buffer, unsigned size, unsigned* got) {
    Hold hold(Guard);
    OpenFile* f = FileOf(file);
    *got = 0;
    long n = ++Tree->counts.reads;
    if (Tree->faults.fail_read == n) return PLAT_FAILED;
    // The change happens once, before the data is used: with grow_after_reads 2, the third read
    // already sees grow_data.
    if (Tree->faults.grow_after_reads && n == Tree->faults.grow_after_reads + 1) {
        MemNode* g = Find(Tree->faults.grow_path);
        if (g) g->data = Tree->faults.grow_data;
    }
    const std::string& data = Tree->nodes[f->node].data;
    // The offset can lie past the end after a seek or a change to shorter data; the plain
    // subtraction would then wrap round.
    size_t left = f->offset < data.size() ? data.size() - f->offset : 0;
    size_t k = std::min((size_t)size, left);
    // With 10 bytes, offset 4 and 16 asked, 6 are left; a short_read of 4 delivers 4, and the next
    // read the last 2.
    if (Tree->faults.short_read && k > Tree->faults.short_read) k = Tree->faults.short_read;
    if (k) memcpy(buffer, data.data() + f->offset, k);
    f->offset += k;
    *got = (unsigned)k;
    return PLAT_OK;
}

int MemSeek(PlatFile file, uint32_t offset) {
    Hold hold(Guard);
    OpenFile* f = FileOf(file);
    long n = ++Tree->counts.seeks;
    if (Tree->faults.fail_seek == n) return PLAT_FAILED;
    // Absolute and not checked against the size; MemRead treats an offset past the end as end of
    // data.
    f->offset = offset;
    return PLAT_OK;
}

void MemClose(PlatFile file) {
    Hold hold(Guard);
    OpenFile* f = FileOf(file);
    f->open = false;
    Tree->counts.closes++;
}

// The tree's failures have no system behind them.
int MemLastError() { return 0; }

// The entries are positional, so their order must follow PlatformLayer's members.
const PlatformLayer Layer = {MemTake,          MemRelease,  MemFindFirst, MemFindNext,
                             MemFindClose,     MemGetAttributes, MemOpenRead, MemRead,
                             MemSeek,          MemClose,    MemLastError,
                             0,                0,           0,           0,           0};

// Recurses with MemAddDir up to the root: for "a/b/c.txt" it adds "a", then "a/b". It stops at the
// first parent that already has a node.
void AddParents(MemTree* tree, const std::string& path) {
    size_t cut = path.rfind(PATH_SEPARATOR);
    if (cut == std::string::npos) return;
    std::string parent = path.substr(0, cut);
    for (const MemNode& n : tree->nodes)
        if (n.path == parent) return;
    MemAddDir(tree, parent);
}

}  // namespace

// The path is stored as given, while Find looks for cleaned paths, so pass it without "." or ".."
// segments.
void MemAddDir(MemTree* tree, const std::string& path, unsigned attributes) {
    AddParents(tree, path);
    tree->nodes.push_back(MemNode{path, attributes | ATTR_DIRECTORY, ""});
}

void MemAddFile(MemTree* tree, const std::string& path, const std::string& data,
                unsigned attributes) {
    AddParents(tree, path);
    tree->nodes.push_back(MemNode{path, attributes & ~(unsigned)ATTR_DIRECTORY, data});
}

// Drops what an earlier run left open but keeps tree->counts, which the caller must reset. Guard
// is not held, so no search may be running.
void MemInstall(MemTree* tree) {
    Tree = tree;
    Previous = Platform;
    Files.clear();
    Listings.clear();
    OpenPatterns.clear();
    LiveBlocks.clear();
    Platform = &Layer;
}

void MemUninstall() {
    Platform = Previous;
    Tree = nullptr;
}

// Refused blocks are not in takes, so they do not upset the balance. 5 taken and 4 released gives
// "blocks taken 5, released 4; ". why may be null.
bool MemBalanced(const MemTree* tree, std::string* why) {
    const MemCounts& c = tree->counts;
    std::string w;
    if (c.takes != c.releases)
        w += "blocks taken " + std::to_string(c.takes) + ", released " + std::to_string(c.releases) + "; ";
    if (c.opens != c.closes)
        w += "files opened " + std::to_string(c.opens) + ", closed " + std::to_string(c.closes) + "; ";
    if (c.finds_opened != c.finds_closed)
        w += "enumerations opened " + std::to_string(c.finds_opened) + ", closed " +
             std::to_string(c.finds_closed) + "; ";
    if (why) *why = w;
    return w.empty();
}
