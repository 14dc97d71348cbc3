// The stack measure run as the build runs it, on call graphs written in the
// compiler's format: the chain down to the search run, a walk level, the file
// scan followed through a call by pointer into the platform, the name match,
// and the drain through the sink's yield;
// a walk limit that the stack does not hold, a frame of unbounded size and a
// missing routine each stop the build with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_tree.h"

namespace {

struct Frame {
    const char* title;
    const char* size;   // the label's last line, e.g. "96 bytes (static)"; null: not defined here
};
struct Call {
    const char* from;
    const char* to;
};

const char kRunSearch[] = "_Z9RunSearchPK10SearchSinkPKcS3_tPjPc";
const char kWalkSpec[] = "_Z8WalkSpecPK10SearchSinkPK8FileSpecPK14PatternElementijPjPc";
const char kScanFile[] = "_Z10ScanFileToPK10SearchSinkPcPK14PatternElementijPjS2_";
const char kMatchName[] = "_Z9MatchNamePcPK14PatternElementij";
const char kYield[] = "_Z11DialogYieldPvi";

// Start-up 100, loop 50, entry 20, procedure 30, run 40; a level 600; the
// scan 20 + 400 and, through a pointer, a reading side of 1000 that calls the
// platform; the name match 30; the sink's yield 8, which calls the loop.
// Nothing calls the reading side or the yield by name.
const std::vector<Frame> kFrames = {
    {"TrawlexMain16", "100 bytes (static)"},
    {"_Z12PumpMessagesi", "50 bytes (static)"},
    {"MainDialog16", "20 bytes (static)"},
    {"_Z14MainDialogProcttti", "30 bytes (dynamic,bounded)"},
    {kRunSearch, "40 bytes (static)"},
    {kWalkSpec, "600 bytes (dynamic,bounded)"},
    {kScanFile, "20 bytes (static)"},
    {kMatchName, "30 bytes (static)"},
    {kYield, "8 bytes (static)"},
    {"scan.cpp:ScanFile", "400 bytes (static)"},
    {"scan.cpp:ReadSide", "1000 bytes (static)"},
    {"DispatchMessage", nullptr},
    {"ReadFromPlatform", nullptr},
    {"__indirect_call", nullptr},
};
const std::vector<Call> kCalls = {
    {"TrawlexMain16", "_Z12PumpMessagesi"},
    {"_Z12PumpMessagesi", "DispatchMessage"},
    {"MainDialog16", "_Z14MainDialogProcttti"},
    {"_Z14MainDialogProcttti", kRunSearch},
    {kRunSearch, kWalkSpec},
    {kWalkSpec, kWalkSpec},
    {kWalkSpec, kScanFile},
    {kWalkSpec, kMatchName},
    {kYield, "_Z12PumpMessagesi"},
    {kScanFile, "scan.cpp:ScanFile"},
    {"scan.cpp:ScanFile", "__indirect_call"},
    {"scan.cpp:ReadSide", "ReadFromPlatform"},
};

std::string GraphText(const std::vector<Frame>& frames, const std::vector<Call>& calls) {
    std::string text = "graph: { title: \"fixture.cpp\"\n";
    for (const Frame& f : frames) {
        text += std::string("node: { title: \"") + f.title + "\" label: \"" + f.title + "\\nfixture.cpp:1:1";
        if (f.size) text += std::string("\\n") + f.size;
        text += "\" }\n";
    }
    for (const Call& c : calls)
        text += std::string("edge: { sourcename: \"") + c.from + "\" targetname: \"" + c.to +
                "\" label: \"fixture.cpp:2:2\" }\n";
    return text + "}\n";
}

struct Outcome {
    int status;
    std::string output;
};

Outcome Measure(const std::string& graph, const std::string& arguments) {
    TempTree tree;
    tree.File("fixture.ci", graph);
    Outcome r;
    r.status = RunCommand(std::string(STACK16_PATH) + " " + arguments + " " + tree.Path("fixture.ci"), &r.output);
    return r;
}

// A thunk's frame is 48 bytes and an exported entry's 40, each platform call
// adds the reserve: the run's chain is 48 + 1024 + 40 + 240 = 1352; the scan
// through the pointer 20 + 400 + 1000 + 48 + 1024 = 2492; the drain 8 + 50 +
// 20 + 30 + 2 * 1072 + 40 = 2292.
TEST(Stack16, FiguresFollowTheScanThroughItsPointerCall) {
    Outcome r = Measure(GraphText(kFrames, kCalls), "8192 1024 6");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "trawlex16 stack: 8044 of 8192 bytes with the walk nested 6 levels below the top (to the run 1352, "
              "a level 600, file scan 2492, drain 2292, platform reserve 1024); 6 levels would fit\n");
}

TEST(Stack16, RefusesWhatTheStackDoesNotHold) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"8192 1024 7", "stack16: the walk nested 7 levels needs 8644 bytes of stack, 452 too many; lower "
                        "WALK_DEPTH_LIMIT to 6\n"},
        // Without the reading side behind the pointer the walk would fit here.
        {"8000 1024 6", "stack16: the walk nested 6 levels needs 8044 bytes of stack, 44 too many; lower "
                        "WALK_DEPTH_LIMIT to 5\n"},
        // The drain holds two platform calls, a box inside a dispatch.
        {"8192 2048 2", "stack16: the walk nested 2 levels needs 8516 bytes of stack, 324 too many; lower "
                        "WALK_DEPTH_LIMIT to 1\n"},
    };
    for (const Case& c : cases) {
        Outcome r = Measure(GraphText(kFrames, kCalls), c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST(Stack16, RefusesGraphsItCannotMeasure) {
    std::vector<Frame> unbounded = kFrames;
    unbounded[9].size = "400 bytes (dynamic)";
    Outcome r = Measure(GraphText(unbounded, kCalls), "8192 1024 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "stack16: a frame of unbounded size: scan.cpp:ScanFile\n");

    std::vector<Frame> noWalk = kFrames;
    noWalk[5].size = nullptr;
    r = Measure(GraphText(noWalk, kCalls), "8192 1024 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, std::string("stack16: missing from the call graphs: WalkSpec\n"));
}

}  // namespace
