// stack16: the host program that measures, when trawlex16 is built, what its
// stack must hold with the directory walk nested to its limit, and checks it
// against the stack size. It reads the call graphs that the compiler writes
// beside the 16-bit objects (-fcallgraph-info=su: every function's frame and
// its calls): the frames from start-up down to the search run, a walk level,
// and below the deepest level the largest of the file scan's deepest chain,
// the name match's and a drain of the message queue.
//
// What the graphs cannot show is charged by rule: a call into the platform
// (a routine of no object: one of the thunks) costs the thunk's frame and the
// platform's own reserve; a call through a pointer may reach any routine that
// nothing calls by name (the platform table, the file scan's reading side,
// the search sink's routines).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

enum {
    THUNK_FRAME = 48,        // a bridge's saved registers, its arguments and the far return
    CALLBACK_FRAME = 40      // an exported entry's saved registers and the near call
};

struct Node {
    long bytes = -1;             // -1: no object defines it
    bool bounded = true;
    std::vector<std::string> calls;
};

static std::map<std::string, Node> Graph;
static std::vector<std::string> ByPointer;       // what a call through a pointer may reach
static long PlatformReserve = 0;

static std::string Field(const std::string& line, const char* key) {
    size_t at = line.find(key);
    if (at == std::string::npos) return "";
    at += strlen(key);
    size_t end = line.find('"', at);
    return end == std::string::npos ? "" : line.substr(at, end - at);
}

static int ReadGraph(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, f)) {
        std::string line = buffer;
        if (line.compare(0, 6, "node: ") == 0) {
            std::string title = Field(line, "title: \"");
            std::string label = Field(line, "label: \"");
            Node& n = Graph[title];
            size_t bytes = label.rfind("\\n");
            if (bytes != std::string::npos && label.find(" bytes (", bytes) != std::string::npos) {
                n.bytes = atol(label.c_str() + bytes + 2);
                n.bounded = label.find("(dynamic)", bytes) == std::string::npos;
            }
        } else if (line.compare(0, 6, "edge: ") == 0) {
            Graph[Field(line, "sourcename: \"")].calls.push_back(Field(line, "targetname: \""));
        }
    }
    fclose(f);
    return 1;
}

// Defined functions whose title (file:name or name) ends with this mangled name part.
static std::string Find(const std::string& name) {
    for (auto& entry : Graph)
        if (entry.second.bytes >= 0 && entry.first.size() >= name.size() &&
            entry.first.compare(entry.first.size() - name.size(), name.size(), name) == 0)
            return entry.first;
    return "";
}

static std::set<std::string> OnChain;
static long Deepest = 0;

// A chain goes through at most this many calls through pointers: the file
// scan's reading side, called from the matcher, calls the platform table.
enum { POINTER_HOPS = 2 };

// The deepest chain below `title`; a routine already on the chain is not
// followed again (nothing in the file scan calls itself).
static void Walk(const std::string& title, long above, int hopsLeft) {
    if (OnChain.count(title)) return;
    Node& n = Graph[title];
    long here = above;
    OnChain.insert(title);
    if (n.bytes < 0) {
        // The platform: a bridge and the platform's own use of the stack.
        here += THUNK_FRAME + PlatformReserve;
        if (here > Deepest) Deepest = here;
    } else {
        here += n.bytes;
        if (here > Deepest) Deepest = here;
        for (const std::string& callee : n.calls) {
            if (callee != "__indirect_call") Walk(callee, here, hopsLeft);
            else if (hopsLeft > 0)
                for (const std::string& p : ByPointer) Walk(p, here, hopsLeft - 1);
        }
    }
    OnChain.erase(title);
}

static long Measure(const std::string& root) {
    Deepest = 0;
    Walk(root, 0, POINTER_HOPS);
    return Deepest;
}

static int Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "stack16: %s%s\n", what, detail.c_str());
    return 1;
}

static long Frame(const std::string& name) {
    std::string title = Find(name);
    return title.empty() ? -1 : Graph[title].bytes;
}

int main(int argc, char** argv) {
    // stack16 STACK_SIZE PLATFORM_RESERVE DEPTH_LIMIT GRAPH...
    if (argc < 5) {
        fprintf(stderr, "usage: stack16 STACK_SIZE PLATFORM_RESERVE DEPTH_LIMIT GRAPH...\n");
        return 2;
    }
    long stackSize = atol(argv[1]);
    PlatformReserve = atol(argv[2]);
    int limit = atoi(argv[3]);
    for (int i = 4; i < argc; i++)
        if (!ReadGraph(argv[i])) return Fail("cannot read ", argv[i]);

    // The chain down to the top walk level: start-up, the message loop, the
    // platform's dispatch, the main dialog's entry and procedure, the run.
    static const char* const toRun[] = {"TrawlexMain16", "_Z12PumpMessagesi", "MainDialog16",
                                        "_Z14MainDialogProcttti",
                                        "_Z9RunSearchPK10SearchSinkPKcS3_tPjPc"};
    long base = THUNK_FRAME + PlatformReserve + CALLBACK_FRAME;
    for (const char* name : toRun) {
        long f = Frame(name);
        if (f < 0) return Fail("missing from the call graphs: ", name);
        base += f;
    }
    // A level: the walk's frame and that of the pass it nests from, unless
    // the compiler has folded the pass into the walk.
    long level = Frame("_Z8WalkSpecPK10SearchSinkPK8FileSpecPK14PatternElementijPjPc");
    long pass = Frame("DirectoryPassEPK10SearchSinkPK8FileSpecPNS_9WalkLevelEPK14PatternElementijPjPc");
    if (level < 0) return Fail("missing from the call graphs: ", "WalkSpec");
    if (pass > 0) level += pass;
    // Below the deepest level, the largest of the file scan (measured along
    // its calls, through the pointers to its reading side, the sink and the
    // platform table), the name match and a drain: the sink's yield, the
    // message loop again, the platform's dispatch, the dialog procedure, and
    // the platform inside the close question's box.
    std::set<std::string> called;
    for (auto& entry : Graph)
        for (const std::string& c : entry.second.calls) called.insert(c);
    for (auto& entry : Graph) {
        if (entry.second.bytes >= 0 && !entry.second.bounded)
            return Fail("a frame of unbounded size: ", entry.first);
        if (entry.second.bytes >= 0 && !called.count(entry.first) && entry.first.find("Dialog16") == std::string::npos &&
            entry.first != "TrawlexMain16")
            ByPointer.push_back(entry.first);
    }
    std::string scanRoot = Find("_Z10ScanFileToPK10SearchSinkPcPK14PatternElementijPjS2_");
    if (scanRoot.empty()) return Fail("missing from the call graphs: ", "ScanFileTo");
    std::string nameRoot = Find("_Z9MatchNamePcPK14PatternElementij");
    if (nameRoot.empty()) return Fail("missing from the call graphs: ", "MatchName");
    long yield = Frame("_Z11DialogYieldPvi");
    if (yield < 0) return Fail("missing from the call graphs: ", "DialogYield");
    long scan = Measure(scanRoot);
    long name = Measure(nameRoot);
    if (name > scan) scan = name;
    long drain = yield + Frame("_Z12PumpMessagesi") + Frame("MainDialog16") +
                 Frame("_Z14MainDialogProcttti") + 2 * (THUNK_FRAME + PlatformReserve) + CALLBACK_FRAME;
    long leaf = scan > drain ? scan : drain;

    long total = base + limit * level + level + leaf;
    long fits = (stackSize - base - level - leaf) / level;
    printf("trawlex16 stack: %ld of %ld bytes with the walk nested %d levels below the top "
           "(to the run %ld, a level %ld, file scan %ld, drain %ld, platform reserve %ld); "
           "%ld levels would fit\n",
           total, stackSize, limit, base, level, scan, drain, PlatformReserve, fits);
    if (total > stackSize) {
        fprintf(stderr, "stack16: the walk nested %d levels needs %ld bytes of stack, %ld too many; "
                "lower WALK_DEPTH_LIMIT to %ld\n", limit, total, total - stackSize, fits);
        return 1;
    }
    return 0;
}
