// The Windows edition's start-up, main window, results list and messages,
// driven in process through the program's own message pump.
//
// TRAWLEX_SHELL_PLATFORM tells which prefix setting this run has: "nt" (the
// default: the NT family, CTL3D present), "win98" (the Windows 95 family) or
// "noctl3d" (CTL3D disabled by a DLL override) or "record" (a stand-in CTL3D
// that records the calls made to it).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "common/messages.h"
#include "resources/resource_ids.h"
#include "shell/dialog_driver.h"
#include "support/temp_tree.h"

namespace {

// Opens the program's real window over a small tree of files, posts commands as a user would cause
// them, and compares the controls, the list and the message boxes with what is expected. ShellTest
// prepares the tree and the driver, OpenWindow attaches the list probe, and Search returns when
// its run is over. Tests that act during a run do so from Probe.onLine, which is called as the
// list takes a line; they post messages and, where the moment matters, wait so that the next yield
// handles them. Log, Probe and the program's globals are shared, so scenarios run one after
// another and ResetDriver comes before a test's own settings.
typedef std::vector<std::string> Strings;

const char* const kCloseQuestion = "Search in process -- press OK to close\nor Cancel to continue search";
const char* const kListFull = "There is not enough memory\nto display any more results";
const Strings kOk = {"OK"};

// An unset and an empty variable both mean "nt".
std::string Variant() {
    const char* v = getenv("TRAWLEX_SHELL_PLATFORM");
    return v != nullptr && v[0] != '\0' ? v : "nt";
}

class DriverEnvironment : public ::testing::Environment {
public:
    // Called once before the first test, on the thread that runs the tests, which is the thread
    // the hook has to watch.
    void SetUp() override { InstallDriver(); }
};
::testing::Environment* const kDriver = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

// Fills the fields and presses Search; the run goes on in the next Pump.
void StartSearch(const std::string& files, const std::string& text) {
    // The texts are set at once and the button press waits in the queue, so both fields are filled
    // when the program comes to read them.
    SetItemText(CTL_FILES, files);
    SetItemText(CTL_TEXT, text);
    PostCommand(CTL_SEARCH);
}

// Gives for example "StartUp.GoSwitchSearchesWithoutAClick". It needs a running test, since the
// framework has no current test outside one.
std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Every test starts in a fresh fixture tree, which is the start directory,
// and leaves no window behind.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() : cwd_(tree_.Root()) {}

    void SetUp() override {
        ResetDriver();
        // One limit of 60 seconds for the whole test, including its loops over several cases.
        ArmWatchdog(TestName().c_str(), 60);
        tree_.File("a.txt", "hello world\nno\nsecond HELLO\n");
        tree_.File("b.txt", "nothing here\n");
        tree_.File("sub/c.txt", "Hello again\n");
        tree_.File("sub/d.log", "hello log\n");
        tree_.File("sp/my file.txt", "hello spaced\n");
    }

    void TearDown() override {
        if (IsWindow(MainWindow)) {
            // A test that failed in the middle of a run can leave these flags set. Cleared, they
            // make the window idle, so the close below goes through without the question about the
            // running search.
            SearchState.searching = SearchState.stop_requested = SearchState.close_pending = 0;
            CloseAndRun();
        }
        ArmWatchdog("", 0);
    }

    // A window opened with `commandLine`, its results list probed.
    void OpenWindow(const std::string& commandLine = "") {
        // A failed ASSERT leaves this helper alone, not the test that called it, so the caller
        // carries on with its next statement.
        ASSERT_TRUE(Open(commandLine));
        ASSERT_TRUE(IsWindow(MainWindow));
        // With the go switch the search is still queued at this point, so attaching before the
        // Pump lets the probe see that run from its first line.
        AttachProbe();
        Pump();
    }

    void Search(const std::string& files, const std::string& text) {
        StartSearch(files, text);
        // The run takes place inside this call, so results, label and boxes can be read as soon as
        // Search returns.
        Pump();
    }

    // `count` files that each hold one matching line, so that a run drains
    // the queue after every one of them.
    void ManyFiles(int count) {
        // Numbers from 10 on keep the names at two digits, so f10, f11 and so on sort in the order
        // they were made.
        for (int i = 0; i < count; i++) tree_.File("many/f" + std::to_string(10 + i) + ".txt", "hello\n");
    }

    int Terminations() {
        int n = 0;
        for (const std::string& line : ResultLines()) n += line == TERMINATED_TEXT;
        return n;
    }

    // Declared before cwd_ because members are built in this order and the constructor passes the
    // tree's root to cwd_. On the way out cwd_ goes first, while the directory still exists.
    TempTree tree_;
    ScopedCwd cwd_;
};

bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }

// The yields after a file and inside one skip their drain within DRAIN_GAP_MS
// of the last drain, by the system's tick count (which moves in steps of up
// to some 16 ms): a message posted during a run is handled at the next yield
// once that much has passed.
void LetTheNextYieldDrain() {
    // The wait does not read the queue, so a message posted before it is still there for the
    // program's yield. The unsigned difference also holds when the tick count wraps.
    DWORD start = GetTickCount();
    while (GetTickCount() - start <= DRAIN_GAP_MS) Sleep(1);
}
void Activate();

// The boxes seen so far, for failure messages.
std::string Boxes() {
    std::string all;
    for (const BoxRecord& box : Log.boxes) all += "[" + box.caption + "] " + box.text + "\n";
    return all;
}

// The option bits of the check boxes `ids`.
SearchOptions OptionsOf(const std::vector<int>& ids) {
    // Gives the bits a run should have read from the boxes: the ids of the subdirectory and
    // fast-response boxes give OPT_SUBDIRS | OPT_FAST_RESPONSE, and an empty list gives 0.
    const struct {
        int id;
        SearchOptions bit;
    } map[] = {{CTL_SUBDIRS, OPT_SUBDIRS},     {CTL_CASE_SENSITIVE, OPT_CASE_SENSITIVE},
               {CTL_LIST_NONMATCHING, OPT_LIST_NONMATCHING}, {CTL_ALL_LINES, OPT_ALL_LINES},
               {CTL_LINE_NUMBERS, OPT_LINE_NUMBERS}, {CTL_FAST_RESPONSE, OPT_FAST_RESPONSE}};
    SearchOptions bits = 0;
    for (int id : ids)
        for (const auto& m : map)
            if (m.id == id) bits |= m.bit;
    return bits;
}

// ---------------------------------------------------------------- start-up

class StartUp : public ShellTest {};

// Covers both switch characters, two letters behind one slash and a capital letter. The first
// plain word becomes the expression, and the rest go to the files field with their quotes kept.
TEST_F(StartUp, CommandLinePresetsFieldsAndBoxes) {
    OpenWindow("/sN -r hello a.txt \"b c.txt\"");
    EXPECT_EQ(ItemText(CTL_TEXT), "hello");
    EXPECT_EQ(ItemText(CTL_FILES), "a.txt \"b c.txt\"");
    struct {
        int id;
        bool on;
    } boxes[] = {{CTL_SUBDIRS, true},  {CTL_CASE_SENSITIVE, false}, {CTL_LIST_NONMATCHING, false},
                 {CTL_ALL_LINES, false}, {CTL_LINE_NUMBERS, true},    {CTL_FAST_RESPONSE, true}};
    for (const auto& b : boxes) EXPECT_EQ(Checked(b.id), b.on) << b.id;
    EXPECT_EQ(ItemText(CTL_DIRECTORY), tree_.Root());
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "");
    EXPECT_TRUE(ResultLines().empty()) << "no search without the go switch";
    EXPECT_TRUE(Log.boxes.empty());
    EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(StartUp, WindowCarriesTheTemplateAndTheClassIcon) {
    OpenWindow();
    EXPECT_EQ(ItemText(CTL_SEARCH), "Search");
    char caption[128];
    GetWindowTextA(MainWindow, caption, sizeof caption);
    EXPECT_STREQ(caption, MAIN_CAPTION);
    HICON icon = (HICON)GetClassLongPtrA(MainWindow, GCLP_HICON);
    ASSERT_NE(icon, (HICON)NULL);
    // The class icon is resource 101, one 32 by 32 image in 16 colours.
    ICONINFO info = {};
    // GetIconInfo hands out copies of the two bitmaps, which belong to the caller and are deleted
    // below.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The stored resource is read as well, because a loaded icon may have been converted to the
    // screen's colour depth and would not tell how many bits the image was drawn with.
    HRSRC group = FindResourceA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(ICON_MAIN), (LPCSTR)RT_GROUP_ICON);
    ASSERT_NE(group, (HRSRC)NULL);
    const BYTE* directory = (const BYTE*)LockResource(LoadResource(GetModuleHandleA(NULL), group));
    ASSERT_NE(directory, (const BYTE*)NULL);
    // The group's header (reserved, type, count), then 14-byte entries:
    // width, height, colours, reserved, planes, bits per pixel, ...
    EXPECT_EQ(directory[4] | directory[5] << 8, 1) << "one image";
    // The header is three 2-byte fields, so the first entry starts at offset 6: width at 6, height
    // at 7, colours at 8, and bits per pixel at 12 and 13, low byte first.
    EXPECT_EQ(directory[6], 32);
    EXPECT_EQ(directory[7], 32);
    EXPECT_EQ(directory[8], 16);
    EXPECT_EQ(directory[12] | directory[13] << 8, 4) << "bits per pixel";
    // 240 by 220 dialog units, converted as the dialog converts them.
    RECT units = {0, 0, 240, 220};
    // Dialog units depend on the dialog's font, so the expected size in pixels is worked out by
    // the window itself instead of being written down here.
    MapDialogRect(MainWindow, &units);
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    // Every control where the template puts it; a combo box's height is its
    // dropped-down list, so only its closed field is measured.
    struct Place {
        int id, x, y, w, h;
    } places[] = {
        {CTL_DIRECTORY_CAPTION, 5, 5, 66, 10}, {CTL_DIRECTORY, 71, 5, 164, 10},
        {CTL_SEARCHING_CAPTION, 5, 16, 38, 10}, {CTL_CURRENT_FILE, 50, 16, 185, 10},
        {CTL_FILES_LABEL, 5, 33, 23, 10},      {CTL_FILES, 33, 31, 165, 0},
        {CTL_TEXT_LABEL, 5, 51, 23, 10},       {CTL_TEXT, 33, 49, 202, 0},
        {CTL_SUBDIRS, 39, 66, 95, 12},         {CTL_CASE_SENSITIVE, 39, 79, 95, 12},
        {CTL_LIST_NONMATCHING, 39, 92, 100, 12}, {CTL_ALL_LINES, 148, 66, 80, 12},
        {CTL_LINE_NUMBERS, 148, 79, 80, 12},   {CTL_FAST_RESPONSE, 148, 92, 80, 12},
        {CTL_RESULTS_CAPTION, 6, 108, 50, 10}, {CTL_RESULTS, 5, 119, 230, 80},
        {CTL_SEARCH, 46, 203, 30, 14},         {CTL_EXIT, 85, 203, 30, 14},
        {CTL_HELP, 124, 203, 30, 14},          {CTL_ABOUT, 163, 203, 30, 14},
        {CTL_BROWSE, 205, 30, 30, 14},
    };
    for (const Place& p : places) {
        // The width and height stand in the right and bottom fields and come back as sizes, not
        // edges. Converting a sum could differ by a pixel: with a horizontal base unit of 6, 5
        // units round to 8 pixels, so 5 and 5 give 16, while 10 units give 15.
        RECT want = {p.x, p.y, p.w, p.h};   // each converted on its own, as the template is
        MapDialogRect(MainWindow, &want);
        RECT got;
        GetWindowRect(Item(p.id), &got);
        // The rectangle is passed as two points, which turns both corners from screen to client
        // coordinates.
        MapWindowPoints(NULL, MainWindow, (POINT*)&got, 2);
        EXPECT_EQ(got.left, want.left) << p.id;
        EXPECT_EQ(got.top, want.top) << p.id;
        EXPECT_EQ(got.right - got.left, want.right) << p.id;
        if (p.h != 0) {
            EXPECT_EQ(got.bottom - got.top, want.bottom) << p.id;
        }
    }
    LONG style = GetWindowLongA(MainWindow, GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
              (LONG)(WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(CloseAndRun(), 0);
}

// The search has already run when OpenWindow returns, in its Pump. An expression that came from
// the command line enters the history like a typed one.
TEST_F(StartUp, GoSwitchSearchesWithoutAClick) {
    OpenWindow("/g hello a.txt");
    EXPECT_EQ(ResultLines(), Strings{"a.txt:  hello world"});
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (1 file found)");
    EXPECT_EQ(History(CTL_TEXT), Strings{"hello"});
    EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(StartUp, CommandLineErrorsShowTheirBoxAndEndWithTheirCode) {
    // One expression and 33 files make 67 characters, well inside the 127 that are read, so the
    // count is what fails and not the length.
    std::string tooMany = "x";
    for (int i = 0; i < 33; i++) tooMany += " f";
    // A switch that is wrong at its first letter is quoted with its slash, "/q"; one that is wrong
    // further on is quoted without its leading character, "sx" and "s;".
    struct Case {
        std::string line;
        int code;
        const char* text;
    } cases[] = {
        {"/q", 1, "Invalid switch \"/q\""},
        {"-sx hello", 1, "Invalid switch \"sx\""},
        {"/s;", 1, "Invalid switch \"s;\""},
        {"hello /t again a.txt", 2, "More than one expression specified"},
        {tooMany, 4, "Too many file specifications"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Empties the log for each case, so that a count of one box below speaks for this case
        // alone.
        ResetDriver();
        EXPECT_EQ(StartTrawlex(GetModuleHandleA(NULL), c.line.c_str(), SW_SHOWNORMAL), c.code);
        ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
        const BoxRecord& box = Log.boxes[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, VERSION_TEXT);
        EXPECT_EQ(box.owner, (HWND)NULL);
        EXPECT_EQ(box.buttons, kOk);
        EXPECT_FALSE(box.anyIcon);
        EXPECT_EQ(MainWindow, (HWND)NULL) << "no window after a command-line error";
    }
}

TEST_F(StartUp, OnlyTheFirst127CharactersCount) {
    // The characters from 128 on hold a bad switch, which is never seen.
    std::string line = "x " + std::string(123, 'f') + "yz /q";
    // The expression and its space take 2 characters, the f's 123 and "yz" 2, which makes 127: the
    // cut falls right behind "yz", and " /q" is lost.
    OpenWindow(line);
    EXPECT_EQ(ItemText(CTL_TEXT), "x");
    EXPECT_EQ(ItemText(CTL_FILES), std::string(123, 'f') + "yz");
    EXPECT_TRUE(Log.boxes.empty());
    EXPECT_EQ(CloseAndRun(), 0);
    // Within the first 127 it is seen.
    ResetDriver();
    // Here 2 and 122 and 3 make 127, so the q is the last character that is read.
    std::string seen = "x " + std::string(122, 'f') + " /q";
    ASSERT_EQ(seen.size(), 127u);
    EXPECT_EQ(StartTrawlex(GetModuleHandleA(NULL), seen.c_str(), SW_SHOWNORMAL), 1);
}

TEST_F(StartUp, DialogThatCannotBeLoadedEndsWithCode1) {
    // A module without the program's templates.
    SetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", NULL);
    int code = 0;
    // The module is loaded in this process but has no dialog of the program's, so start-up gets as
    // far as creating the window and fails there. That is after CTL3D was registered, which is why
    // its release is checked below.
    EXPECT_FALSE(OpenTrawlex(GetModuleHandleA("kernel32.dll"), "", SW_SHOWNORMAL, &code));
    EXPECT_EQ(code, 1);
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Log.boxes[0].text, "Cannot load dialog box");
    EXPECT_EQ(Log.boxes[0].caption, "Error") << "the system's default caption";
    EXPECT_EQ(Log.boxes[0].owner, (HWND)NULL);
    EXPECT_EQ(Log.boxes[0].buttons, kOk);
    EXPECT_TRUE(Log.boxes[0].exclamationIcon);
    EXPECT_EQ(Ctl3dRegistered, 0) << "CTL3D released on the way out";
    EXPECT_EQ(GetModuleHandleA("CTL3D32.DLL"), (HMODULE)NULL);
    if (Variant() == "record") {
        // Registered with the instance start-up was given, unregistered before the end.
        char calls[256] = "";
        GetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", calls, sizeof calls);
        // The recorder writes "other" because the instance passed in is not the test program's
        // own.
        EXPECT_STREQ(calls, "Register(other) AutoSubclass(other) Unregister(other)");
    }
}

TEST_F(StartUp, HelpFileLiesBesideTheProgram) {
    char program[MAX_PATH + 1];
    GetModuleFileNameA(NULL, program, sizeof program);
    std::string expected = program;
    // Cuts behind the last backslash and keeps it, so the file name can follow directly.
    expected = expected.substr(0, expected.rfind('\\') + 1) + "TRAWLEX.HLP";
    OpenWindow();
    EXPECT_EQ(std::string(HelpFilePath), expected);
    EXPECT_EQ(CloseAndRun(), 0);

    // The directory has 3 + 245 + 1 = 249 characters. With the 11 of "TRAWLEX.HLP" that makes 260,
    // and the extra "e\" in the last case raises it to 262, where the bare file name is expected
    // instead.
    std::string longDir = "C:\\" + std::string(245, 'd') + "\\";
    struct Case {
        std::string program;
        std::string help;
    } cases[] = {
        {"C:\\tools\\trawlex32.exe", "C:\\tools\\TRAWLEX.HLP"},
        {"trawlex32.exe", "TRAWLEX.HLP"},
        {longDir + "trawlex32.exe", longDir + "TRAWLEX.HLP"},   // 260 characters fit
        {longDir + "e\\trawlex32.exe", "TRAWLEX.HLP"},          // 262 would not
    };
    for (const Case& c : cases) {
        char help[PROGRAM_PATH_SIZE];
        // Filled with a letter, the buffer shows it when the function leaves out the terminator or
        // writes nothing.
        memset(help, 'x', sizeof help);
        BuildHelpPath(c.program.c_str(), help, sizeof help);
        EXPECT_EQ(std::string(help), c.help) << c.program;
    }
}

// The platform family and CTL3D, as this run's prefix sets them.
TEST_F(StartUp, PlatformFamilyAndCtl3d) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    // Asks whether this system can load the library at all. It is freed again right away, because
    // a reference kept here would make the later check for its unloading fail.
    HMODULE probe = LoadLibraryA("CTL3D32.DLL");
    bool ctl3dThere = probe != NULL;
    if (probe != NULL) FreeLibrary(probe);

    // The recorder appends to this variable, so entries from an earlier start would otherwise
    // stand in front of this one's.
    SetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", NULL);
    OpenWindow();
    if (Variant() == "win98") {
        ASSERT_EQ(version.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_WINDOWS) << "the prefix is not set to win98";
        EXPECT_EQ(IsWindows95, 1);
        EXPECT_EQ(Ctl3dRegistered, 0) << "the Windows 95 family draws 3-D controls itself";
    } else {
        ASSERT_EQ(version.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
        EXPECT_EQ(IsWindows95, 0);
        if (Variant() == "noctl3d") {
            ASSERT_FALSE(ctl3dThere) << "the prefix does not disable CTL3D";
            EXPECT_EQ(Ctl3dRegistered, 0);
        } else {
            ASSERT_TRUE(ctl3dThere);
            // The "record" run comes through here too, with the recording library in the place of
            // the real one.
            EXPECT_EQ(Ctl3dRegistered, 1);
            EXPECT_NE(GetModuleHandleA("CTL3D32.DLL"), (HMODULE)NULL);
        }
    }
    // Whatever the platform, the window searches and closes.
    Search("a.txt", "hello");
    EXPECT_EQ(ResultLines(), Strings{"a.txt:  hello world"});
    EXPECT_EQ(CloseAndRun(), 0);
    EXPECT_EQ(Ctl3dRegistered, 0) << "unregistered when the loop ends";
    EXPECT_EQ(GetModuleHandleA("CTL3D32.DLL"), (HMODULE)NULL);
    if (Variant() == "record") {
        char calls[256] = "";
        GetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", calls, sizeof calls);
        EXPECT_STREQ(calls, "Register(program) AutoSubclass(program) Unregister(program)");
    }
}

// ---------------------------------------------------------------- searching

class Searching : public ShellTest {};

// The lines the console edition prints for the same tree, with '\' for '/'.
TEST_F(Searching, ResultLinesAndStatusOfTheOptions) {
    // The cases run one after another in the same window. They show that a.txt, with two matching
    // lines, gives just its first unless all lines are asked for, and that files without a match
    // are listed on request but not counted as found. A directory name stands for the files in it,
    // and an empty text lists the file names alone.
    struct Case {
        const char* files;
        const char* text;
        std::vector<int> boxes;
        Strings lines;
        const char* status;
    } cases[] = {
        {"a.txt", "hello", {}, {"a.txt:  hello world"}, "Completed  (1 file found)"},
        {"a.txt", "hello", {CTL_LINE_NUMBERS}, {"a.txt:  [1]  hello world"}, "Completed  (1 file found)"},
        {"a.txt", "hello", {CTL_ALL_LINES, CTL_LINE_NUMBERS},
         {"a.txt:", "  [1]  hello world", "  [3]  second HELLO"}, "Completed  (1 file found)"},
        {"a.txt", "HELLO", {CTL_CASE_SENSITIVE}, {"a.txt:  second HELLO"}, "Completed  (1 file found)"},
        {"*.txt", "hello", {CTL_LIST_NONMATCHING}, {"a.txt:  hello world", "b.txt:  ** No match **"},
         "Completed  (1 file found)"},
        {"*.txt", "hello", {CTL_SUBDIRS},
         {"a.txt:  hello world", "sp\\my file.txt:  hello spaced", "sub\\c.txt:  Hello again"},
         "Completed  (3 files found)"},
        {"sub", "hello", {CTL_FAST_RESPONSE}, {"sub\\c.txt:  Hello again", "sub\\d.log:  hello log"},
         "Completed  (2 files found)"},
        {"*.txt", "", {}, {"a.txt", "b.txt"}, "Completed  (2 files found)"},
        {"*.log", "", {CTL_SUBDIRS, CTL_FAST_RESPONSE}, {"sub\\d.log"}, "Completed  (1 file found)"},
        {"\"sp\\my file.txt\"", "hello", {}, {"sp\\my file.txt:  hello spaced"}, "Completed  (1 file found)"},
        {"nothere.txt", "hello", {}, {"nothere.txt:  ** Not found **"}, "Completed  (0 files found)"},
        {"b.txt", "hello", {}, {}, "Completed  (0 files found)"},
    };
    OpenWindow();
    const int allBoxes[] = {CTL_SUBDIRS,   CTL_CASE_SENSITIVE, CTL_LIST_NONMATCHING,
                            CTL_ALL_LINES, CTL_LINE_NUMBERS,   CTL_FAST_RESPONSE};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.files) + " / " + c.text);
        // The boxes keep what the case before set, so they are cleared first and then the wanted
        // ones are checked.
        for (int id : allBoxes) SetCheck(id, false);
        for (int id : c.boxes) SetCheck(id, true);
        Search(c.files, c.text);
        EXPECT_EQ(ResultLines(), c.lines);
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE), c.status);
        EXPECT_EQ(ItemText(CTL_SEARCH), "Search");
        // The mask keeps the low six bits, one for each of the six check boxes.
        EXPECT_EQ(CurrentOptions & 0x3F, OptionsOf(c.boxes)) << "the boxes are read at the start";
    }
    EXPECT_TRUE(Log.boxes.empty());
    EXPECT_EQ(CloseAndRun(), 0);
}

// The go switch has no check box. Reading the boxes at the start of a run must therefore leave its
// bit as it was, and the second search shows that it does.
TEST_F(Searching, GoBitFromTheCommandLineStaysForLaterRuns) {
    OpenWindow("/g hello a.txt");
    EXPECT_TRUE(CurrentOptions & OPT_GO);
    Search("a.txt", "world");
    EXPECT_TRUE(CurrentOptions & OPT_GO) << "the check boxes name only their own bits";
    EXPECT_EQ(ResultLines(), Strings{"a.txt:  hello world"});
}

// The state is collected from the probe, while the program is still adding its first line. The
// first four values are the buttons that must be locked, the next five the controls that must stay
// usable.
TEST_F(Searching, ButtonsAreLockedDuringTheRunAndFreedAfterIt) {
    ManyFiles(3);
    OpenWindow();
    std::vector<bool> during;
    std::string captionDuring;
    HWND focusDuring = NULL;
    std::string fileDuring;
    Probe.onLine = [&](int line) {
        // The callback runs for each of the three lines; without this, `during` would collect its
        // nine values three times.
        if (line != 1) return;
        for (int id : {CTL_EXIT, CTL_HELP, CTL_ABOUT, CTL_BROWSE}) during.push_back(Enabled(id));
        for (int id : {CTL_SEARCH, CTL_FILES, CTL_TEXT, CTL_SUBDIRS, CTL_RESULTS}) during.push_back(Enabled(id));
        captionDuring = ItemText(CTL_SEARCH);
        focusDuring = GetFocus();
        fileDuring = ItemText(CTL_CURRENT_FILE);
    };
    // GetFocus tells something useful only when the window is active, so it is brought to the
    // front before the run starts.
    Activate();
    Search("many\\*.txt", "hello");
    EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, true, true, true, true, true}));
    EXPECT_EQ(captionDuring, "Stop");
    EXPECT_EQ(focusDuring, Item(CTL_RESULTS)) << "the list has the focus, so Enter there is Stop";
    EXPECT_EQ(fileDuring, "many\\f10.txt") << "the label names the file being searched";
    for (int id : {CTL_EXIT, CTL_HELP, CTL_ABOUT, CTL_BROWSE, CTL_SEARCH}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(ItemText(CTL_SEARCH), "Search");
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (3 files found)");

    // After an error the same, with the error's box first.
    Probe.onLine = nullptr;
    // The bracket has no end, so the expression is refused. The buttons have to come back on this
    // way out too, and the label still gets its closing line.
    Search("a.txt", "[");
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Log.boxes[0].text, "Invalid class");
    EXPECT_EQ(Log.boxes[0].caption, VERSION_TEXT);
    for (int id : {CTL_EXIT, CTL_HELP, CTL_ABOUT, CTL_BROWSE}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(ItemText(CTL_SEARCH), "Search");
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (0 files found)");
}

TEST_F(Searching, BoxChangedDuringARunCountsFromTheNextRun) {
    ManyFiles(2);
    OpenWindow();
    // The box changes at once, between the two lines of the first run. If the program looked at it
    // again for each file, the second line would already show a number.
    Probe.onLine = [](int line) { if (line == 1) SetCheck(CTL_LINE_NUMBERS, true); };
    Search("many\\*.txt", "hello");
    EXPECT_EQ(ResultLines(), (Strings{"many\\f10.txt:  hello", "many\\f11.txt:  hello"}));
    Probe.onLine = nullptr;
    Search("many\\*.txt", "hello");
    EXPECT_EQ(ResultLines(), (Strings{"many\\f10.txt:  [1]  hello", "many\\f11.txt:  [1]  hello"}));
}

TEST_F(Searching, ErrorTextNamesTheOffendingItem) {
    OpenWindow();
    // A specification too long for the walk fails with its path.
    Search(std::string(300, 'd') + "\\*.txt", "hello");
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    // The start and the closing quote are compared, which leaves open how much of the
    // 300-character name the box shows.
    EXPECT_EQ(Log.boxes[0].text.rfind("File search failed for \"ddd", 0), 0u) << Log.boxes[0].text;
    EXPECT_EQ(Log.boxes[0].text.back(), '"');
    EXPECT_EQ(Log.boxes[0].owner, (HWND)NULL);
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (0 files found)");
}

// A line longer than a chunk reaches the list as two pieces: both carry the
// line's own number, and the line after it keeps its number in the file.
TEST_F(Searching, BothPiecesOfACutLineShowTheLinesOwnNumber) {
    tree_.File("long.txt", "A\nFIRST" + std::string(40000, 'x') + "SECOND\nAFTER\n");
    OpenWindow();
    for (int id : {CTL_ALL_LINES, CTL_LINE_NUMBERS, CTL_CASE_SENSITIVE}) SetCheck(id, true);
    Search("long.txt", "[FSA][IEF][RCT]");
    EXPECT_EQ(ResultLines(), (Strings{"long.txt:", "  [2]  FIRST" + std::string(123, 'x') + "....",
                                      "  [2]  ...." + std::string(122, 'x') + "SECOND",
                                      "  [3]  AFTER"}));
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (1 file found)");
    EXPECT_EQ(CloseAndRun(), 0);
}

// ---------------------------------------------------------------- the state table

class StateTable : public ShellTest {};

TEST_F(StateTable, IdleExitEscapeAndCloseEndTheProgramWithoutAsking) {
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"Exit", [] { PostCommand(CTL_EXIT); }},
        {"Escape", [] { PostKey(CTL_RESULTS, VK_ESCAPE); }},
        {"Close", [] { PostMessageA(MainWindow, WM_CLOSE, 0, 0); }},
        {"System menu", [] { PostMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDriver();
        OpenWindow();
        // The action only posts its message; the real loop started on the next line handles it and
        // returns the exit code.
        c.act();
        EXPECT_EQ(RunToQuit(), 0);
        EXPECT_FALSE(IsWindow(MainWindow));
        EXPECT_TRUE(Log.boxes.empty()) << Boxes();
    }
}

TEST_F(StateTable, StopAndEnterDuringARunTerminateItOnce) {
    ManyFiles(5);
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"Stop", [] { PostCommand(CTL_SEARCH); }},
        {"Enter on the list", [] { PostKey(CTL_RESULTS, VK_RETURN); }},
        // A second Stop arrives in Stopping and is ignored.
        {"Stop twice", [] { PostCommand(CTL_SEARCH); PostCommand(CTL_SEARCH); }},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the count of emptied lists starts again for each of them.
        Probe.resets = 0;
        Probe.onLine = [&](int line) {
            if (line != 2) return;
            c.act();
            // Without this wait the drain after the second file could fall inside the gap and be
            // skipped, and a third file's line would come before the stop.
            LetTheNextYieldDrain();
        };
        Search("many\\*.txt", "hello");
        Strings lines = ResultLines();
        // Two file lines and the termination line, with three of the five files left unsearched.
        ASSERT_EQ(lines.size(), 3u) << "stopped at the drain after the second file's line";
        EXPECT_EQ(lines[2], TERMINATED_TEXT);
        EXPECT_EQ(Terminations(), 1);
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "** Terminated **  (2 files found)");
        EXPECT_EQ(Probe.resets, 1) << "one run";
        EXPECT_EQ(ItemText(CTL_SEARCH), "Search");
        EXPECT_TRUE(Enabled(CTL_EXIT));
        EXPECT_TRUE(IsWindow(MainWindow));
    }
    EXPECT_TRUE(Log.boxes.empty());
}

TEST_F(StateTable, ExitAndEscapeAreIgnoredDuringARun) {
    ManyFiles(3);
    OpenWindow();
    Probe.onLine = [](int line) {
        // Both are posted during the run and have to be taken and dropped there, before the window
        // is idle again.
        if (line == 1) PostKey(CTL_RESULTS, VK_ESCAPE);
        if (line == 2) PostCommand(CTL_EXIT);   // as if the disabled button still sent it
    };
    Search("many\\*.txt", "hello");
    EXPECT_EQ(ResultLines().size(), 3u);
    EXPECT_EQ(Terminations(), 0);
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (3 files found)");
    // Had one of the two messages stayed queued, it would be handled now, with no search running,
    // and would close the window.
    Pump();
    EXPECT_TRUE(IsWindow(MainWindow)) << "nothing was left queued to close it";
}

TEST_F(StateTable, CloseDuringARunAsksAndCancelLetsTheRunFinish) {
    ManyFiles(3);
    OpenWindow();
    // Queued before the run, because the hook takes its answer at the moment the box is activated.
    Log.answers = {IDCANCEL};
    Probe.onLine = [](int line) { if (line == 1) PostMessageA(MainWindow, WM_CLOSE, 0, 0); };
    Search("many\\*.txt", "hello");
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    const BoxRecord& box = Log.boxes[0];
    EXPECT_EQ(box.text, kCloseQuestion);
    EXPECT_EQ(box.caption, VERSION_TEXT);
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(box.buttons, (Strings{"OK", "Cancel"}));
    EXPECT_FALSE(box.anyIcon);
    EXPECT_EQ(ResultLines().size(), 3u);
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (3 files found)");
    Pump();
    EXPECT_TRUE(IsWindow(MainWindow));
}

TEST_F(StateTable, CloseDuringARunAnsweredOkStopsItAndClosesWithoutAskingAgain) {
    ManyFiles(4);
    OpenWindow();
    // No answer is queued in this test, so the hook gives OK to the question.
    Probe.onLine = [&](int line) {
        if (line != 1) return;
        // After the confirmed close everything is ignored: a Search, Escape, another close.
        PostMessageA(MainWindow, WM_CLOSE, 0, 0);
        PostCommand(CTL_SEARCH);
        PostKey(CTL_RESULTS, VK_ESCAPE);
        PostMessageA(MainWindow, WM_CLOSE, 0, 0);
        LetTheNextYieldDrain();
    };
    // The window ends with the run, so the real message loop has to run here; it takes the queued
    // search first and then returns the exit code.
    StartSearch("many\\*.txt", "hello");
    EXPECT_EQ(RunToQuit(), 0);
    EXPECT_FALSE(IsWindow(MainWindow));
    ASSERT_EQ(Log.boxes.size(), 1u) << "asked once";
    EXPECT_EQ(Log.boxes[0].text, kCloseQuestion);
    EXPECT_EQ(Probe.resets, 1) << "no second run";
    EXPECT_EQ(Probe.lines, 2) << "the first file's line, then the termination";
}

TEST_F(StateTable, StopThenEscapeOrCloseEndsTheWindowAfterTheRun) {
    ManyFiles(4);
    struct Case {
        const char* name;
        std::function<void()> then;
    } cases[] = {
        {"Escape", [] { PostKey(CTL_RESULTS, VK_ESCAPE); }},
        {"Close", [] { PostMessageA(MainWindow, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDriver();
        OpenWindow();
        Probe.onLine = [&](int line) {
            if (line == 1) {
                // The order of the posts matters: the stop is taken first, so the Escape or close
                // behind it meets a run that is already stopping and needs no question.
                PostCommand(CTL_SEARCH);
                c.then();
                LetTheNextYieldDrain();
            }
        };
        StartSearch("many\\*.txt", "hello");
        EXPECT_EQ(RunToQuit(), 0);
        EXPECT_TRUE(Log.boxes.empty()) << "Stopping closes without asking";
        // The first file's line and the termination line; files two to four add nothing.
        EXPECT_EQ(Probe.lines, 2);
    }
}

// ---------------------------------------------------------------- the mends

class QueuedBeforeTheRun : public ShellTest {};

// What arrives before the run's first drain belongs to the run: a second
// Search or Enter is its Stop, a close asks its question.
TEST_F(QueuedBeforeTheRun, SearchOrEnterGivesOneRunThatStops) {
    ManyFiles(3);
    struct Case {
        const char* name;
        const char* commandLine;
        std::function<void()> queue;
    } cases[] = {
        {"go switch and Enter", "/g hello many\\*.txt", [] { PostKey(CTL_RESULTS, VK_RETURN); }},
        {"double click", "", [] {
             StartSearch("many\\*.txt", "hello");
             PostCommand(CTL_SEARCH);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDriver();
        // Open is used directly because OpenWindow ends with a Pump, which would run the search
        // before anything could be queued behind it.
        ASSERT_TRUE(Open(c.commandLine));
        AttachProbe();
        c.queue();
        Pump();
        EXPECT_EQ(Probe.resets, 1) << "one run";
        EXPECT_EQ(Terminations(), 1);
        EXPECT_EQ(ResultLines().back(), TERMINATED_TEXT);
        // How many files were found before the stop is left open, so the label is compared up to
        // the bracket.
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE).rfind("** Terminated **  (", 0), 0u);
        EXPECT_EQ(CloseAndRun(), 0);
    }
}

TEST_F(QueuedBeforeTheRun, CloseAsksTheQuestion) {
    ManyFiles(3);
    ASSERT_TRUE(Open("/g hello many\\*.txt"));
    AttachProbe();
    // The go switch has queued the search by now and the close stands behind it, so the run's
    // first drain is what finds it.
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunToQuit(), 0);
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Log.boxes[0].text, kCloseQuestion);
    EXPECT_EQ(Probe.resets, 1);
    EXPECT_EQ(Probe.lines, 2) << "stopped at its first drain";
}

// ---------------------------------------------------------------- the keyboard

bool HasFocus(int id) {
    HWND focus = GetFocus();
    // The focus of a combo box lies in the edit field inside it, so a child of the control counts
    // as well.
    return focus != NULL && (focus == Item(id) || IsChild(Item(id), focus));
}

// The focus belongs to the active window: made active first, since another
// program on the same desktop may have taken the foreground.
void Activate() {
    SetForegroundWindow(MainWindow);
    // Lets the window handle the messages the activation brings before the caller looks at the
    // focus or posts keys.
    Pump();
}

TEST_F(ShellTest, MnemonicsMoveTheFocusAndClickCheckBoxes) {
    OpenWindow();
    struct Case {
        char letter;
        int focus;
    } cases[] = {
        {'t', CTL_TEXT}, {'e', CTL_RESULTS}, {'f', CTL_FILES}, {'s', CTL_SUBDIRS}, {'n', CTL_LINE_NUMBERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        Activate();
        // The character is posted to the list although it belongs to other controls: the program's
        // pump has to treat it as a dialog key and find the control by its underlined letter. Bit
        // 29 says that Alt is held down.
        PostMessageA(Item(CTL_RESULTS), WM_SYSCHAR, (WPARAM)c.letter, 1 << 29);   // Alt and the letter
        Pump();
        EXPECT_TRUE(HasFocus(c.focus));
    }
    // A letter that belongs to a check box clicks it as well as moving the focus; the
    // case-sensitive box, whose letter was not sent, stays clear.
    EXPECT_TRUE(Checked(CTL_SUBDIRS));
    EXPECT_TRUE(Checked(CTL_LINE_NUMBERS));
    EXPECT_FALSE(Checked(CTL_CASE_SENSITIVE));
    EXPECT_TRUE(Log.boxes.empty());
}

// ---------------------------------------------------------------- histories

TEST_F(ShellTest, HistoriesKeepDistinctTextsNewestFirst) {
    // The files field goes from "a.txt" to "*.txt", "a.txt" and stays there, since a text already
    // in the list is neither added again nor moved to the front. The expressions become "hello",
    // then "Hello" before it, then the empty text before both. Case counts, so "Hello" and "hello"
    // are two entries.
    OpenWindow();
    Search("a.txt", "hello");
    Search("a.txt", "hello");
    Search("*.txt", "Hello");
    Search("a.txt", "");
    Search("a.txt", "");
    Search("a.txt", "hello");
    EXPECT_EQ(History(CTL_FILES), (Strings{"*.txt", "a.txt"}));
    EXPECT_EQ(History(CTL_TEXT), (Strings{"", "Hello", "hello"}));
}

TEST_F(ShellTest, FieldsTakeAsMuchAsASearchReads) {
    OpenWindow();
    // The characters go to the edit field inside the combo box, because its length limit holds for
    // typed text and not for text that is set from the program.
    HWND edit = FindWindowExA(Item(CTL_TEXT), NULL, "Edit", NULL);
    ASSERT_NE(edit, (HWND)NULL);
    // Of 1030 typed characters the last 7 are refused. The letters run through the alphabet, so a
    // character lost or swapped on the way to ExpressionText would show in the comparison.
    for (int i = 0; i < 1030; i++) SendMessageA(edit, WM_CHAR, 'a' + i % 26, 1);
    std::string typed = ItemText(CTL_TEXT);
    EXPECT_EQ(typed.size(), 1023u);
    SetItemText(CTL_FILES, "a.txt");
    PostCommand(CTL_SEARCH);
    Pump();
    EXPECT_EQ(std::string(ExpressionText), typed);
    EXPECT_EQ(History(CTL_TEXT), Strings{typed});
}

// ---------------------------------------------------------------- the results list

class ResultsList : public ShellTest {};

// The width of `text` as the list draws it: its own font, default tab stops.
int DrawnWidth(const std::string& text) {
    // The font has to be selected into the device context first, or the text would be measured in
    // the default one. With no tab stops given, tabs are 8 average characters apart. The result
    // packs the width into the low word and the height into the high word.
    HWND list = Item(CTL_RESULTS);
    HDC dc = GetDC(list);
    HGDIOBJ font = (HGDIOBJ)SendMessageA(list, WM_GETFONT, 0, 0);
    HGDIOBJ previous = font != NULL ? SelectObject(dc, font) : NULL;
    DWORD size = GetTabbedTextExtentA(dc, text.c_str(), (int)text.size(), 0, NULL);
    if (previous != NULL) SelectObject(dc, previous);
    ReleaseDC(list, dc);
    return LOWORD(size);
}

// The list as it is on the screen: the client columns of item `index` that
// hold anything but the background, left to right.
std::vector<int> InkColumns(int index) {
    HWND list = Item(CTL_RESULTS);
    // The pixels are read from the screen, so another window in front of the list would be read in
    // its place.
    Activate();
    // Paints before the call returns; an ordinary repaint would wait in the queue until after the
    // pixels were read.
    RedrawWindow(list, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT item = {};
    SendMessageA(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&item);
    RECT client;
    GetClientRect(list, &client);
    HDC dc = GetDC(list);
    // The bottom right corner of the client area serves as the background colour, so the items
    // must leave that corner free.
    COLORREF background = GetPixel(dc, client.right - 1, client.bottom - 1);
    std::vector<int> columns;
    for (int x = 0; x < client.right; x++) {
        bool ink = false;
        // A pixel that can't be read gives CLR_INVALID, which differs from the background and
        // counts as ink, so the item must lie inside the visible part of the list.
        for (int y = item.top; y < item.bottom && !ink; y++) ink = GetPixel(dc, x, y) != background;
        if (ink) columns.push_back(x);
    }
    ReleaseDC(list, dc);
    return columns;
}

TEST_F(ResultsList, ExtentIsResetEachRunAndGrowsOnlyForWiderLines) {
    // The lines with 40 W's and 40 i's have the same 46 characters and differ in drawn width
    // alone, so an extent worked out from the number of characters would not pass. The i's come
    // last and must not change the extent.
    tree_.File("lines.txt", "hello " + std::string(20, 'x') + "\nhello\nhello " + std::string(40, 'W') +
                                "\nhello " + std::string(40, 'i') + "\n");
    tree_.File("short.txt", "hello\n");
    OpenWindow();
    SetCheck(CTL_ALL_LINES, true);
    Search("lines.txt", "hello");
    ASSERT_FALSE(Probe.extents.empty());
    EXPECT_EQ(Probe.extents.front(), 0) << "reset at the start";
    for (size_t i = 1; i < Probe.extents.size(); i++) EXPECT_GE(Probe.extents[i], Probe.extents[i - 1]);
    // The widest line is the one of W's, not the one with the most characters.
    int widest = DrawnWidth("  hello " + std::string(40, 'W'));
    ASSERT_GT(widest, DrawnWidth("  hello " + std::string(40, 'i')));
    int extent = (int)SendMessageA(Item(CTL_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GE(extent, widest);
    EXPECT_LE(extent, widest + 2 * AverageCharWidth) << "no more than a margin beyond it";

    // The window and its list stay as they are, so the first extent recorded from here on is the
    // one the second run sets.
    Probe.extents.clear();
    Search("short.txt", "hello");
    ASSERT_FALSE(Probe.extents.empty());
    EXPECT_EQ(Probe.extents.front(), 0);
    int shortExtent = (int)SendMessageA(Item(CTL_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0);
    // With all lines asked for, the file name stands on a line of its own, and for this file that
    // is the widest one.
    EXPECT_GE(shortExtent, DrawnWidth("short.txt:"));
    EXPECT_LT(shortExtent, extent) << "a new run starts from no extent";
}

// Read back from the screen: the end of the widest line, 71 characters in the
// list's bold font, can be scrolled into view, and tabs line up at the stops.
TEST_F(ResultsList, LongestLineEndScrollsIntoViewAndTabsStopAtTabStops) {
    // 6 characters and 65 M's give the 71 characters, and the list puts two spaces in front of
    // them.
    std::string wide = "hello " + std::string(65, 'M');
    tree_.File("wide.txt", wide + "\nhello\tQ\nhello there\tQ\n");
    OpenWindow();
    SetCheck(CTL_ALL_LINES, true);
    Search("wide.txt", "hello");
    ASSERT_EQ(ResultLines(), (Strings{"wide.txt:", "  " + wide, "  hello\tQ", "  hello there\tQ"}));
    HWND list = Item(CTL_RESULTS);
    RECT client;
    GetClientRect(list, &client);
    ASSERT_GT(DrawnWidth("  " + wide), client.right) << "the line is wider than the list";
    // Scrolls as far to the right as the extent allows, so an extent that is too small would leave
    // the end of the line cut off.
    SendMessageA(list, WM_HSCROLL, SB_RIGHT, 0);
    std::vector<int> ink = InkColumns(1);
    ASSERT_FALSE(ink.empty());
    // Together the two limits say that the line ends inside the list and close to its edge, so the
    // extent is neither too small nor much too wide.
    EXPECT_LT(ink.back(), client.right - 2) << "background after the line's last character";
    EXPECT_GT(ink.back(), client.right - 4 * AverageCharWidth) << "the line reaches near the right edge";

    SendMessageA(list, WM_HSCROLL, SB_LEFT, 0);
    std::vector<int> shortTab = InkColumns(2);
    std::vector<int> longTab = InkColumns(3);
    ASSERT_FALSE(shortTab.empty());
    ASSERT_FALSE(longTab.empty());
    // "  hello" and "  hello there" end before different points, and each Q
    // starts at a stop: the first at the first one, the second at the next.
    int stop = 8 * AverageCharWidth;
    // "  hello" has 7 characters and ends before the stop at 8 average widths, so its Q starts
    // there. "  hello there" has 13, is past that stop and goes on to the one at 16. The last ink
    // column is the right side of the Q, hence the allowance of two characters.
    EXPECT_GT(shortTab.back(), stop) << "the first Q sits behind the first stop";
    EXPECT_LT(shortTab.back(), stop + 2 * AverageCharWidth);
    EXPECT_GT(longTab.back(), 2 * stop);
    EXPECT_LT(longTab.back(), 2 * stop + 2 * AverageCharWidth);
}

TEST_F(ResultsList, RefusedLineEndsTheRunWithMessage17) {
    ManyFiles(4);
    tree_.File("many/f12.txt", "hello " + std::string(60, 'W') + "\n");   // the refused one
    struct Case {
        const char* name;
        LRESULT refusal;
    } cases[] = {{"no space", LB_ERRSPACE}, {"error", LB_ERR}};
    OpenWindow();
    // Runs over the two files whose lines will be accepted, to learn the extent they give on their
    // own.
    Search("many\\f10.txt many\\f11.txt", "hello");
    LRESULT acceptedExtent = SendMessageA(Item(CTL_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the probe back, so the refusal is configured after it. The window stays open and
        // the probe stays in front of the list.
        ResetDriver();
        Probe.refuseAfter = 2;
        Probe.refusal = c.refusal;
        // The third file's line is refused. With its 60 W's it is much wider than the two before
        // it, so an extent set before the list had taken the line would differ from
        // acceptedExtent.
        Search("many\\*.txt", "hello");
        ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
        EXPECT_EQ(Log.boxes[0].text, kListFull);
        EXPECT_EQ(Lines(Log.boxes[0].text).size(), 2u);
        EXPECT_EQ(Log.boxes[0].caption, VERSION_TEXT);
        EXPECT_EQ(ResultLines(), (Strings{"many\\f10.txt:  hello", "many\\f11.txt:  hello"}));
        EXPECT_EQ(SendMessageA(Item(CTL_RESULTS), LB_GETHORIZONTALEXTENT, 0, 0), acceptedExtent)
            << "the refused line sets no extent";
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE).rfind("Completed  (", 0), 0u);
        EXPECT_TRUE(Enabled(CTL_EXIT));
    }
}

TEST_F(ResultsList, ShowErrorComposesItsBox) {
    // The longest text that fits a buffer of ERROR_TEXT_SIZE with its terminator; the box has to
    // show it whole, with the closing quote.
    std::string fullErrorText(ERROR_TEXT_SIZE - 1, 'p');
    struct Case {
        int code;
        std::string text;
        std::string shown;
    } cases[] = {
        {1, "/q", "Invalid switch \"/q\""},
        {14, "", "File search failed for"},
        {14, fullErrorText, "File search failed for \"" + fullErrorText + "\""},
        {17, "", kListFull},
        {3, "", "No file(s) specified"},
    };
    // An item is quoted behind the message when there is one; without it the message stands alone,
    // with no empty quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ResetDriver();
        EXPECT_EQ(ShowError(c.code, c.text.c_str()), IDOK);
        ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
        EXPECT_EQ(Log.boxes[0].text, c.shown);
        EXPECT_EQ(Log.boxes[0].caption, VERSION_TEXT);
        EXPECT_EQ(Log.boxes[0].owner, (HWND)NULL);
        EXPECT_EQ(Log.boxes[0].buttons, kOk);
        EXPECT_FALSE(Log.boxes[0].anyIcon);
    }
}

// ---------------------------------------------------------------- under load

class UnderLoad : public ShellTest {};

// `count` matching lines, "hello 0" on.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "hello " + std::to_string(i) + "\n";
    return text;
}

// Lines go into the list with its redraw off (into a shown list each would
// cost milliseconds), and what comes for the window meanwhile is answered at
// the next yield, inside a file as between files. How long the runs and the
// answers take, against a minimized window, is for the load measurements
// (tests/shell/load/measure-load): a loaded machine would fail a time here.
TEST_F(UnderLoad, TensOfThousandsOfLinesArriveInOrderWithTheListsRedrawOff) {
    struct Case {
        const char* dir;
        int files;
        int linesPerFile;
    } cases[] = {{"one", 1, 30000}, {"many", 300, 100}};
    const int pingLine = 10050;   // inside a file in both cases
    OpenWindow();
    SetCheck(CTL_ALL_LINES, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        Strings expected;
        for (int f = 0; f < c.files; f++) {
            // Numbers from 1000 on keep four digits, so the files are found in the order in which
            // `expected` is built.
            std::string name = std::string(c.dir) + "\\f" + std::to_string(1000 + f) + ".txt";
            tree_.File(name, NumberedLines(c.linesPerFile));
            expected.push_back(name + ":");
            for (int i = 0; i < c.linesPerFile; i++) expected.push_back("  hello " + std::to_string(i));
        }
        // Set back by hand, because both cases use the same window and the same probe.
        Probe.addedWhileShown = 0;
        Probe.pingAt = -1;
        Probe.onLine = [&](int line) {
            if (line != pingLine) return;
            // The ping waits in the queue until the program yields. With the gap already over,
            // that must happen before the next line is added, so the count noted is still
            // pingLine.
            PostMessageA(Item(CTL_RESULTS), PROBE_PING, 0, 0);
            LetTheNextYieldDrain();
        };
        Search(std::string(c.dir) + "\\*.txt", "hello");
        Probe.onLine = nullptr;
        EXPECT_EQ(ResultLines(), expected);
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (" + std::to_string(c.files) +
                                                  (c.files == 1 ? " file found)" : " files found)"));
        EXPECT_EQ(Probe.addedWhileShown, 0);
        EXPECT_EQ(Probe.pingAt, pingLine);
    }
}

// The stop is taken at the first yield after it comes: the line after which
// it came is the last one the file adds.
TEST_F(UnderLoad, StopDuringAFileThatAddsLinesEndsTheRunAtTheNextYield) {
    const int total = 20000;
    const int stopLine = 1000;
    tree_.File("big.txt", NumberedLines(total));
    OpenWindow();
    SetCheck(CTL_ALL_LINES, true);
    Probe.onLine = [&](int line) {
        if (line != stopLine) return;
        PostCommand(CTL_SEARCH);
        LetTheNextYieldDrain();   // the file would otherwise be read whole before the next tick
    };
    Search("big.txt", "hello");
    Probe.onLine = nullptr;
    Strings lines = ResultLines();
    // The 1000 lines taken up to the stop, the file's name among them, and the termination line.
    ASSERT_EQ(lines.size(), (size_t)stopLine + 1);
    EXPECT_EQ(lines.back(), TERMINATED_TEXT);
    // The first line is the file's name, so line i holds "hello" and i - 1. The last one, the
    // termination, is left out of the loop.
    for (size_t i = 1; i + 1 < lines.size(); i++) ASSERT_EQ(lines[i], "  hello " + std::to_string(i - 1));
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "** Terminated **  (1 file found)");
}

// ---------------------------------------------------------------- About

TEST_F(ShellTest, AboutShowsTheVersion) {
    OpenWindow();
    PostCommand(CTL_ABOUT);
    Pump();
    ASSERT_EQ(Log.boxes.size(), 1u) << Boxes();
    EXPECT_EQ(Log.boxes[0].caption, "About TRAWLEX");
    EXPECT_EQ(Log.boxes[0].text, VERSION_TEXT);
    // Unlike the boxes for errors, this one belongs to the main window.
    EXPECT_EQ(Log.boxes[0].owner, MainWindow);
    EXPECT_EQ(Log.boxes[0].buttons, kOk);
    EXPECT_TRUE(IsWindow(MainWindow));
}

// ---------------------------------------------------------------- Browse

class Browse : public ShellTest {
protected:
    void SetUp() override {
        // Comes first, because it resets the driver and fills the tree that the files below are
        // added to.
        ShellTest::SetUp();
        tree_.File("start/in.txt", "in\n");
        tree_.File("start/below/deep.txt", "deep\n");
        // The name begins with that of the start directory, so comparing the bare beginnings of
        // the paths would take this file for one inside it.
        tree_.File("start2/beside.txt", "beside\n");
        tree_.File("other/out.txt", "out\n");
    }
    // Opens the window in the start directory, runs Browse with `steps` in
    // the Open dialog and returns the File(s) field.
    std::string RunBrowse(const std::string& field, const Strings& steps) {
        // Set before the button is pressed, since the whole dialog opens, plays its steps and
        // closes within the Pump below.
        Log.openSteps = steps;
        SetItemText(CTL_FILES, field);
        PostCommand(CTL_BROWSE);
        Pump();
        return ItemText(CTL_FILES);
    }
    std::string Start() const { return tree_.Path("start"); }
};

TEST_F(Browse, AppendsPathsRelativeToTheStartDirectoryOnlyInsideIt) {
    // The directory that is current when the window opens becomes the start directory, so this
    // stands before OpenWindow.
    ScopedCwd inStart(Start());
    std::string start = Start();
    std::string parent = tree_.Root();
    // Besides the directories the cases cover the joining: an empty field gets no space in front,
    // "x.txt" gets one, and "x.txt " keeps the one it has. Inside the start directory the path is
    // shortened even when it was typed whole; outside it stays whole.
    struct Case {
        const char* name;
        std::string field;
        Strings steps;
        std::string result;
    } cases[] = {
        {"in", "", {"in.txt"}, "in.txt"},
        {"below, after moving there", "x.txt", {"<open>below", "deep.txt"}, "x.txt below\\deep.txt"},
        {"below, typed whole", "x.txt ", {start + "\\below\\deep.txt"}, "x.txt below\\deep.txt"},
        {"beside", "x.txt", {parent + "\\start2\\beside.txt"}, "x.txt " + parent + "\\start2\\beside.txt"},
        {"outside", "x.txt", {parent + "\\other\\out.txt"}, "x.txt " + parent + "\\other\\out.txt"},
    };
    OpenWindow();
    std::string label = ItemText(CTL_DIRECTORY);   // the start directory, fitted to the label
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before RunBrowse, as it empties the steps along with the rest of the log.
        ResetDriver();
        EXPECT_EQ(RunBrowse(c.field, c.steps), c.result);
        EXPECT_EQ(Log.openDialogs, 1);
        EXPECT_EQ(CurrentDirectory(), start) << "the start directory is current again";
        EXPECT_EQ(ItemText(CTL_DIRECTORY), label);
        // The low word is where the selection starts and the high word where it ends; when both
        // equal the length, the caret stands behind the last character.
        DWORD selection = (DWORD)SendMessageA(Item(CTL_FILES), CB_GETEDITSEL, 0, 0);
        EXPECT_EQ(LOWORD(selection), c.result.size()) << "caret at the end";
        EXPECT_EQ(HIWORD(selection), c.result.size()) << "nothing selected";
        // Choosing a file is not yet a search, so it leaves no entry in the history.
        EXPECT_TRUE(History(CTL_FILES).empty());
    }
    // A search after Browse runs in the start directory.
    Search(ItemText(CTL_FILES), "");
    EXPECT_EQ(ResultLines()[0], "x.txt:  ** Not found **");
}

TEST_F(Browse, CancelAfterMovingLeavesTheStartDirectoryAndTheField) {
    ScopedCwd inStart(Start());
    OpenWindow();
    EXPECT_EQ(RunBrowse("a b", {"<open>below", "<cancel>"}), "a b");
    // The driver notes the directory just before the last step, here the cancel, so this proves
    // that the dialog had really moved before it was left.
    EXPECT_EQ(Log.openDirectoryAtEnd, Start() + "\\below") << "the dialog had moved";
    EXPECT_EQ(CurrentDirectory(), Start());
    // The start directory holds in.txt and the one the dialog moved to holds deep.txt, so the name
    // listed tells where the search ran.
    Search("*.txt", "");
    EXPECT_EQ(ResultLines(), Strings{"in.txt"});
}

}  // namespace
