// trawlex16.exe under Wine, driven and read from this 32-bit program in the
// same prefix: it starts the 16-bit program in a fixture directory, waits for
// its main window, reads the results list and the labels by messages, and
// closes it. The 16-bit program's exit code does not come back through Wine,
// so everything is observed in its windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/clipboard_text.h"
#include "support/ne_reader.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kMainCaption[] = "TRAWLEX/16 -- Corvane File and Text Search";
const char kVersion[] = "TRAWLEX/16 1.00";
const char kMainCaption32[] = "TRAWLEX/32 -- Corvane File and Text Search";
const char kBrowseTitle[] = "Select a file or directory";
const char kListFull[] = "There is not enough memory\nto display any more results";
enum {
    kDirectory = 202,
    kCurrentFile = 204,
    kFiles = 206,
    kText = 208,
    kResults = 216,
    kSearch = 217,
    kAbout = 220,
    kBrowse = 221,
    kVersionText = 231,
    kOpenFileName = 0x480   // the Open dialog's file name field
};

// Handles the messages other threads send to this one (the substitute list
// below lives here) while waiting.
void PumpFor(int ms) {
    DWORD end = GetTickCount() + (DWORD)ms;
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        DWORD now = GetTickCount();
        if ((int)(end - now) <= 0) return;
        MsgWaitForMultipleObjects(0, NULL, FALSE, end - now, QS_ALLINPUT);
    }
}

// Asks `done` until it holds, pumping between the asks, for up to `ms`; it
// is always asked at least once, so a wait of 0 is one look.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= ms) return false;
        PumpFor(50);
    }
}

std::string WindowsPath(const std::string& unixPath) {
    if (unixPath.size() > 1 && unixPath[1] == ':') return unixPath;   // one already
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

void WriteText(const std::string& path, const std::string& text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD wrote = 0;
    WriteFile(f, text.data(), (DWORD)text.size(), &wrote, NULL);
    CloseHandle(f);
}

// Every fixture directory made so far, removed when its test ends.
std::vector<std::string> FixtureDirs;

void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
}

// A fresh directory for one test, short enough that the 16-bit program can
// reach it (its paths hold at most 80 characters).
std::string MakeFixtureDir(const char* name) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    std::string root = std::string(base) + "t16" + std::to_string(GetCurrentProcessId()) + name;
    RemoveTree(root);
    CreateDirectoryA(root.c_str(), NULL);
    FixtureDirs.push_back(root);
    char shortRoot[MAX_PATH];
    DWORD n = GetShortPathNameA(root.c_str(), shortRoot, sizeof shortRoot);
    return n > 0 && n < sizeof shortRoot ? std::string(shortRoot) : root;
}

std::string ShortName(const std::string& path) {
    char out[MAX_PATH];
    DWORD n = GetShortPathNameA(path.c_str(), out, sizeof out);
    std::string s = n > 0 && n < sizeof out ? std::string(out) : path;
    size_t slash = s.rfind('\\');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Texts are read with the wide messages, which Wine passes between the
// 16-bit and the 32-bit side intact (the narrow ones come back widened), and
// turned back into the program's 8-bit text.
std::string Narrow(const wchar_t* text) {
    char out[2048] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, NULL, NULL);
    out[sizeof out - 1] = '\0';
    return out;
}

std::string WindowText(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    text[1023] = 0;
    return Narrow(text);
}

// A control's own text, asked of it: for a window of another process the
// system answers GetWindowText with the caption it keeps, which a combo box's
// field does not set.
std::string FieldText(HWND window) {
    wchar_t text[1024] = L"";
    SendMessageW(window, WM_GETTEXT, 1024, (LPARAM)text);
    text[1023] = 0;
    return Narrow(text);
}

struct FindRequest {
    DWORD process;
    const std::function<bool(HWND)>* match;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    FindRequest* r = (FindRequest*)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == r->process && IsWindowVisible(window) && (*r->match)(window)) {
        r->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of `process` that `match` accepts, waited for up to `ms`.
HWND WaitForTopLevel(DWORD process, const std::function<bool(HWND)>& match, int ms) {
    FindRequest r = {process, &match, NULL};
    WaitUntil(
        [&] {
            EnumWindows(MatchWindow, (LPARAM)&r);
            return r.found != NULL;
        },
        ms);
    return r.found;
}

// The top-level window of `process` with this caption.
HWND WaitForWindow(DWORD process, const char* caption, int ms) {
    return WaitForTopLevel(process, [&](HWND window) { return WindowText(window) == caption; }, ms);
}

// A top-level window of `process` holding a control with this id.
HWND WaitForWindowWithChild(DWORD process, int childId, int ms) {
    return WaitForTopLevel(process, [&](HWND window) { return GetDlgItem(window, childId) != NULL; }, ms);
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    wchar_t className[32] = L"";
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, L"Static") == 0) *(std::string*)param += WindowText(child);
    return TRUE;
}

// A message box's text: what its static controls show.
std::string StaticText(HWND box) {
    std::string text;
    EnumChildWindows(box, CollectStaticText, (LPARAM)&text);
    return text;
}

std::vector<std::string> ResultLines(HWND main) {
    HWND list = GetDlgItem(main, kResults);
    std::vector<std::string> lines;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0);
        if (length < 0) break;
        std::vector<wchar_t> line((size_t)length + 16, 0);
        SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)line.data());
        line.back() = 0;
        lines.push_back(Narrow(line.data()));
    }
    return lines;
}

// The status line once the run has ended: the Search button is back and the
// label holds the count of files found.
std::string WaitForStatus(HWND main, int ms) {
    std::string status;
    bool ended = WaitUntil(
        [&] {
            status = WindowText(GetDlgItem(main, kCurrentFile));
            return WindowText(GetDlgItem(main, kSearch)) == "Search" && status.find(" found)") != std::string::npos;
        },
        ms);
    return ended ? status : "(no status line)";
}

// Where both editions keep their settings: TRAWLEX.INI in the Windows directory.
std::string SettingsFile() {
    char directory[MAX_PATH + 1] = "";
    GetWindowsDirectoryA(directory, sizeof directory);
    return std::string(directory) + "\\TRAWLEX.INI";
}

class Trawlex16 : public ::testing::Test {
protected:
    // Every test starts as a first run.
    void SetUp() override { DeleteFileA(SettingsFile().c_str()); }

    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    const char* caption_ = kMainCaption;

    // Starts trawlex16.exe, or with `program` and `caption` the 32-bit edition.
    void Start(const std::string& arguments, const std::string& directory, const char* program = TRAWLEX16_PATH,
               const char* caption = kMainCaption) {
        Finish();  // one program at a time: one left running would hold the test's output open
        std::string command = "\"" + WindowsPath(program) + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        caption_ = caption;
        started_ = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, directory.c_str(), &startup,
                                  &process_) != 0;
        ASSERT_TRUE(started_) << command;
    }

    HWND MainWindow() { return WaitForWindow(process_.dwProcessId, caption_, 30000); }

    // A search started with /G: its lines once the run has ended.
    std::vector<std::string> Search(const std::string& arguments, const std::string& directory,
                                    std::string* status = nullptr, const char* program = TRAWLEX16_PATH,
                                    const char* caption = kMainCaption) {
        Start("/G " + arguments, directory, program, caption);
        HWND main = MainWindow();
        EXPECT_NE(main, (HWND)NULL) << "no main window";
        if (!main) return {};
        std::string s = WaitForStatus(main, 30000);
        if (status) *status = s;
        return ResultLines(main);
    }

    std::vector<std::string> Sorted(std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Ends the program started last, by closing its main window.
    void Finish() {
        if (!started_) return;
        started_ = false;
        HWND main = WaitForWindow(process_.dwProcessId, caption_, 100);
        if (main) PostMessageA(main, WM_CLOSE, 0, 0);
        if (!WaitUntil([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, 15000)) {
            TerminateProcess(process_.hProcess, 1);
            ADD_FAILURE() << "the program did not end after WM_CLOSE";
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    void TearDown() override {
        Finish();
        DeleteFileA(SettingsFile().c_str());
        for (const std::string& dir : FixtureDirs) RemoveTree(dir);
        FixtureDirs.clear();
    }
};

TEST_F(Trawlex16, SearchListsMatchingLinesWithShortNames) {
    std::string dir = MakeFixtureDir("a");
    WriteText(dir + "\\ONE.TXT", "first line\nhello world\nlast line\n");
    WriteText(dir + "\\TWO.TXT", "nothing to see\n");
    WriteText(dir + "\\A long file name.txt", "say hello again\n");
    std::string alias = ShortName(dir + "\\A long file name.txt");
    ASSERT_NE(alias, "A long file name.txt") << "the file system gave no short name";

    std::string status;
    std::vector<std::string> lines = Search("hello *.TXT", dir, &status);
    EXPECT_EQ(status, "Completed  (2 files found)");
    EXPECT_EQ(Sorted(lines), Sorted({alias + ":  say hello again", "ONE.TXT:  hello world"}));
}

// An empty File(s) field enumerates "*.*" through the system and applies no
// name pattern: a name without an extension is searched too.
TEST_F(Trawlex16, EmptyFileFieldSearchesEveryEntry) {
    std::string dir = MakeFixtureDir("b");
    WriteText(dir + "\\README", "hello from readme\n");
    WriteText(dir + "\\X.TXT", "hello from x\n");
    WriteText(dir + "\\Y.DAT", "no greeting\n");
    std::string status;
    std::vector<std::string> lines = Search("hello", dir, &status);
    EXPECT_EQ(status, "Completed  (2 files found)");
    EXPECT_EQ(Sorted(lines), Sorted({"README:  hello from readme", "X.TXT:  hello from x"}));
}

// A specification that ends with the separator, or is a bare drive, names a
// directory: the system's attribute query refuses both forms, so they must
// not come back as not found.
TEST_F(Trawlex16, DirectoryFormsNameTheirDirectory) {
    std::string dir = MakeFixtureDir("k");
    CreateDirectoryA((dir + "\\SUB").c_str(), NULL);
    WriteText(dir + "\\SUB\\F.TXT", "hello sub\n");
    WriteText(dir + "\\TOP.TXT", "hello top\n");
    std::string drive = dir.substr(0, 2);
    struct Case {
        std::string spec;
        std::vector<std::string> lines;
    } cases[] = {
        {"SUB\\", {"SUB\\F.TXT:  hello sub"}},
        {drive, {drive + "TOP.TXT:  hello top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string status;
        std::vector<std::string> lines = Search("hello " + c.spec, dir, &status);
        EXPECT_EQ(status, "Completed  (1 file found)");
        EXPECT_EQ(lines, c.lines);
    }
}

// Each walk level keeps its own find record: after a nested level has
// finished, the parent's enumeration goes on with the next sibling.
TEST_F(Trawlex16, SubdirectoriesWalksEverySibling) {
    std::string dir = MakeFixtureDir("c");
    WriteText(dir + "\\TOP.TXT", "hello top\n");
    for (const char* sub : {"S1", "S2", "S3"}) {
        CreateDirectoryA((dir + "\\" + sub).c_str(), NULL);
        WriteText(dir + "\\" + sub + "\\F.TXT", std::string("hello ") + sub + "\n");
    }
    CreateDirectoryA((dir + "\\S2\\DEEP").c_str(), NULL);
    WriteText(dir + "\\S2\\DEEP\\G.TXT", "hello deep\n");
    std::string status;
    std::vector<std::string> lines = Search("/S hello *.TXT", dir, &status);
    EXPECT_EQ(status, "Completed  (5 files found)");
    EXPECT_EQ(Sorted(lines), Sorted({"TOP.TXT:  hello top", "S1\\F.TXT:  hello S1", "S2\\F.TXT:  hello S2",
                                     "S2\\DEEP\\G.TXT:  hello deep", "S3\\F.TXT:  hello S3"}));
}

// A bad switch ends the program with its message, before any window opens.
TEST_F(Trawlex16, CommandLineErrorShowsItsBox) {
    std::string dir = MakeFixtureDir("d");
    Start("/Q hello", dir);
    HWND box = WaitForWindow(process_.dwProcessId, kVersion, 30000);
    ASSERT_NE(box, (HWND)NULL) << "no message box";
    std::string text = StaticText(box);
    EXPECT_NE(text.find("Invalid switch"), std::string::npos) << text;
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kMainCaption, 0), (HWND)NULL);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// The About box shows the version text, and opens again after it closed.
TEST_F(Trawlex16, AboutBoxShowsVersionEachTime) {
    std::string dir = MakeFixtureDir("e");
    Start("", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    for (int round = 0; round < 3; round++) {
        PostMessageA(main, WM_COMMAND, kAbout, 0);
        HWND about = WaitForWindowWithChild(process_.dwProcessId, kVersionText, 30000);
        ASSERT_NE(about, (HWND)NULL) << "round " << round;
        EXPECT_EQ(WindowText(GetDlgItem(about, kVersionText)), kVersion);
        PostMessageA(about, WM_COMMAND, IDOK, 0);
        WaitUntil([&] { return !IsWindow(about); }, 10000);
        EXPECT_FALSE(IsWindow(about)) << "round " << round;
    }
}

// The walk enters as many levels as its stack holds and lists the next
// subdirectory as unavailable.
TEST_F(Trawlex16, DeepSubdirectoryBelowTheStackBoundIsUnavailable) {
    std::string dir = MakeFixtureDir("f");
    std::string path = dir, relative;
    std::vector<std::string> want;
    for (int depth = 0; depth <= 6; depth++) {
        if (depth > 0) {
            std::string name = "L" + std::to_string(depth);
            path += "\\" + name;
            relative += name + "\\";
            CreateDirectoryA(path.c_str(), NULL);
        }
        WriteText(path + "\\F.TXT", "hello " + std::to_string(depth) + "\n");
        if (depth <= 4) want.push_back(relative + "F.TXT:  hello " + std::to_string(depth));
    }
    want.push_back("L1\\L2\\L3\\L4\\L5:  ** Unavailable **");
    std::string status;
    std::vector<std::string> lines = Search("/S hello *.TXT", dir, &status);
    EXPECT_EQ(status, "Completed  (5 files found)");
    EXPECT_EQ(Sorted(lines), Sorted(want));
}

// A specification longer than the 80 characters a path may have fails with
// its message, the path cut to the 80-byte error text.
TEST_F(Trawlex16, SpecificationLongerThanAPathFails) {
    std::string dir = MakeFixtureDir("g");
    CreateDirectoryA((dir + "\\A").c_str(), NULL);
    std::string spec;
    while (spec.size() <= 80) spec += "A\\..\\";
    spec += "*.TXT";
    Start("/G hello " + spec, dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    HWND box = WaitForWindow(process_.dwProcessId, kVersion, 30000);
    ASSERT_NE(box, (HWND)NULL) << "no message box";
    EXPECT_EQ(StaticText(box), "File search failed for \"" + spec.substr(0, 79) + "\"");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForStatus(main, 30000), "Completed  (0 files found)");
}

// Inside a specification whose directory takes most of the 80 characters, a
// file whose path fits is searched, and a subdirectory whose walk would not
// fit (its path, a separator and the name part) is listed as unavailable.
TEST_F(Trawlex16, SubdirectoryPastThePathLimitIsUnavailable) {
    std::string dir = MakeFixtureDir("l");
    std::string prefix, path = dir;
    for (char c = 'A'; c <= 'E'; c++) {
        std::string name = std::string(8, c) + "." + std::string(3, c);
        prefix += name + "\\";
        path += "\\" + name;
        CreateDirectoryA(path.c_str(), NULL);
    }
    WriteText(path + "\\F.TXT", "hello inside\n");
    CreateDirectoryA((path + "\\FFFFFFFF.FFF").c_str(), NULL);
    WriteText(path + "\\FFFFFFFF.FFF\\G.TXT", "hello too deep\n");
    ASSERT_EQ(prefix.size(), 65u);
    std::string status;
    std::vector<std::string> lines = Search("/S hello " + prefix + "*.TXT", dir, &status);
    EXPECT_EQ(status, "Completed  (1 file found)");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> sorted = Sorted(lines);
    // The unavailable line's path is fitted to the line's width like every path.
    const std::string unavailable = "\\FFFFFFFF.FFF:  ** Unavailable **";
    EXPECT_EQ(sorted[0].rfind("AAAAAAAA.AAA\\", 0), 0u) << sorted[0];
    EXPECT_EQ(sorted[0].substr(sorted[0].size() - unavailable.size()), unavailable) << sorted[0];
    EXPECT_EQ(sorted[1], prefix + "F.TXT:  hello inside");
}

// Where the names are 8.3 and the paths short, both editions give the same
// lines and status; a long name shows as its 8.3 alias in the 16-bit edition.
TEST_F(Trawlex16, SameLinesAsThe32BitEdition) {
    std::string dir = MakeFixtureDir("h");
    WriteText(dir + "\\ONE.TXT", "hello one\nskip\nHello twice hello\n");
    WriteText(dir + "\\NOMATCH.TXT", "nothing here\n");
    WriteText(dir + "\\README", "hello bare\n");
    WriteText(dir + "\\Long name here.txt", "hello long\n");
    CreateDirectoryA((dir + "\\SUB").c_str(), NULL);
    WriteText(dir + "\\SUB\\TWO.TXT", "x\nhello two\n");
    CreateDirectoryA((dir + "\\Long Folder").c_str(), NULL);
    WriteText(dir + "\\Long Folder\\INNER.TXT", "hello inner\n");
    // The 16-bit edition shows each long name as its alias.
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const char* longName : {"Long name here.txt", "Long Folder"}) {
        aliases.push_back({longName, ShortName(dir + "\\" + longName)});
        ASSERT_NE(aliases.back().second, longName) << "the file system gave no short name";
    }
    const std::string cases[] = {"/S /N /M hello *.TXT *.NON", "/A /C Hello *.TXT README", "/S \"\" *.TXT",
                                 "hello NODIR\\*.TXT SUB ONE.TXT"};
    for (const std::string& arguments : cases) {
        std::string status32, status16;
        std::vector<std::string> lines32 = Search(arguments, dir, &status32, TRAWLEX32_PATH, kMainCaption32);
        Finish();
        std::vector<std::string> lines16 = Search(arguments, dir, &status16);
        Finish();
        for (std::string& line : lines32)
            for (const auto& a : aliases)
                if (line.compare(0, a.first.size(), a.first) == 0) line = a.second + line.substr(a.first.size());
        EXPECT_FALSE(lines16.empty()) << arguments;
        EXPECT_EQ(status16, status32) << arguments;
        EXPECT_EQ(Sorted(lines16), Sorted(lines32)) << arguments;
    }
}

// A folder the user may not list, and a file the user may not read, beside
// readable ones: both editions show the folder as one Unavailable line, as
// they show the file, and search on to the end. scripts/wine-run-plain makes
// the tree and runs this test as a plain user (root reads everything).
TEST_F(Trawlex16, AFolderThatCannotBeListedIsALineAndTheSearchGoesOn) {
    const char* refused = getenv("TRAWLEX_REFUSED_DIR");
    if (!refused) GTEST_SKIP() << "no refused tree: run through scripts/wine-run-plain";
    const std::vector<std::string> want = {"A.TXT:  hello", "CLOSED:  ** Unavailable **",
                                           "NOREAD.TXT:  ** Unavailable **", "Z\\C.TXT:  hello"};
    struct Edition {
        const char* program;
        const char* caption;
    } editions[] = {{TRAWLEX32_PATH, kMainCaption32}, {TRAWLEX16_PATH, kMainCaption}};
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.program);
        std::string status;
        std::vector<std::string> lines = Search("/S hello *.*", refused, &status, e.program, e.caption);
        Finish();
        EXPECT_EQ(Sorted(lines), want);
        EXPECT_EQ(status, "Completed  (2 files found)");
    }
}

// Stop during a run: a second Search command queued behind the first reaches
// the window inside the run (the run's state is entered before its first
// drain), and the run ends at its next yield with its terminated line.
TEST_F(Trawlex16, StopEndsTheRunWithItsTerminatedLine) {
    std::string dir = MakeFixtureDir("i");
    for (int i = 0; i < 30; i++) WriteText(dir + "\\F" + std::to_string(i) + ".TXT", "hello\n");
    Start("hello *.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    PostMessageA(main, WM_COMMAND, kSearch, 0);
    PostMessageA(main, WM_COMMAND, kSearch, 0);
    std::string status = WaitForStatus(main, 30000);
    std::vector<std::string> lines = ResultLines(main);
    // The walk yields after every file it has scanned: the first one's line
    // comes before the stop is seen.
    EXPECT_EQ(status, "** Terminated **  (1 file found)");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(lines[0].find(':')), ":  hello");
    EXPECT_EQ(lines[1], "** Terminated **");
    EXPECT_EQ(WindowText(GetDlgItem(main, kSearch)), "Search");
}

// ---------------------------------------------------------------- acting on result lines

int LineIndex(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].rfind(start, 0) == 0) return (int)i;
    return -1;
}

// A point on `line` of the list, from its item height (no pointer crosses
// between the two programs).
LPARAM LinePoint(HWND list, int line) {
    int top = (int)SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    int height = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    return MAKELPARAM(6, (line - top) * height + height / 2);
}

void DoubleClickLine(HWND list, int line) {
    LPARAM at = LinePoint(list, line);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
}

std::string Lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool FileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What the recorder wrote, once it can be opened (the recorder may still
// hold it); "" when it cannot be in the time given.
std::string RecordedText(const std::string& record) {
    std::string recorded;
    WaitUntil([&] {
        HANDLE f = CreateFileA(record.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (f == INVALID_HANDLE_VALUE) return false;
        char text[512] = "";
        DWORD got = 0;
        ReadFile(f, text, sizeof text - 1, &got, NULL);
        CloseHandle(f);
        recorded.assign(text, got);
        return true;
    }, 5000);
    return recorded;
}

// The program's menu over `line`, answered with the mnemonic `key` once it shows.
void PickFromMenu(DWORD process, HWND main, int line, char key) {
    HWND list = GetDlgItem(main, kResults);
    LPARAM at = LinePoint(list, line);
    PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageA(list, WM_RBUTTONUP, 0, at);
    HWND menu = WaitForTopLevel(process, [](HWND w) {
        char cls[16] = "";
        GetClassNameA(w, cls, sizeof cls);
        return std::string(cls) == "#32768";
    }, 10000);
    ASSERT_NE(menu, (HWND)NULL) << "no menu";
    PostMessageA(main, WM_CHAR, (WPARAM)key, 1);
}

TEST_F(Trawlex16, CopyLineAndCopyAllReadBackFromTheClipboard) {
    std::string dir = MakeFixtureDir("m");
    WriteText(dir + "\\ONE.TXT", "hello one\nnothing\nhello two\n");
    WriteText(dir + "\\TWO.TXT", "hello three\n");
    EmptyTheClipboard();
    std::string status;
    std::vector<std::string> lines = Search("/A hello ONE.TXT TWO.TXT", dir, &status);
    ASSERT_EQ(lines, (std::vector<std::string>{"ONE.TXT:", "  hello one", "  hello two", "TWO.TXT:", "  hello three"}));
    HWND main = MainWindow();
    HWND list = GetDlgItem(main, kResults);

    SendMessageA(list, LB_SETCURSEL, 3, 0);
    PostMessageA(list, WM_CHAR, 3, 1);   // Ctrl+C
    EXPECT_TRUE(WaitUntil([] { return ClipboardText() == "TWO.TXT:"; }, 10000)) << ClipboardText();

    PickFromMenu(process_.dwProcessId, main, 1, 'c');
    EXPECT_TRUE(WaitUntil([] { return ClipboardText() == "ONE.TXT:  hello one"; }, 10000)) << ClipboardText();

    std::string all;
    for (const std::string& line : lines) all += line + "\r\n";
    all += status;
    PickFromMenu(process_.dwProcessId, main, 0, 'a');
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == all; }, 10000)) << ClipboardText();
    EXPECT_EQ(ResultLines(main), lines);
}

// Copy all past one 64 KiB segment: the clipboard's block spans several
// selectors, and the copy reads back whole.
TEST_F(Trawlex16, CopyAllGoesPastOneSegment) {
    std::string dir = MakeFixtureDir("c");
    const int total = 12000;
    std::string text;
    std::string expected = "BIG.TXT:";
    for (int i = 0; i < total; i++) {
        text += "hello " + std::to_string(i) + "\n";
        expected += "\r\n  hello " + std::to_string(i);
    }
    expected += "\r\nCompleted  (1 file found)";
    ASSERT_GT(expected.size(), 2u * 65536);
    WriteText(dir + "\\BIG.TXT", text);
    EmptyTheClipboard();
    Start("/G /A hello BIG.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    ASSERT_EQ(WaitForStatus(main, 60000), "Completed  (1 file found)");
    PickFromMenu(process_.dwProcessId, main, 0, 'a');
    std::string copied;
    EXPECT_TRUE(WaitUntil([&] {
        copied = ClipboardText();
        return copied.size() >= expected.size();
    }, 20000)) << copied.size();
    EXPECT_TRUE(copied == expected) << copied.size() << " bytes";
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kVersion, 0), (HWND)NULL) << "no box";
}

// Opening with the program associated with the type: a file type registered
// for the test starts a recorder; a file removed since the search gives a box.
TEST_F(Trawlex16, OpenFromALineAndAFileRemovedSinceTheSearch) {
    std::string dir = MakeFixtureDir("o");
    WriteText(dir + "\\HIT.TRX", "hello\n");
    WriteText(dir + "\\GONE.TRX", "hello\n");
    std::string record = dir + "\\RECORD.OUT";
    SetEnvironmentVariableA("TRAWLEX_OPEN_RECORD", record.c_str());
    std::string command = "\"" + WindowsPath(OPEN_RECORDER_PATH) + "\" \"%1\"";
    RegSetValueA(HKEY_CLASSES_ROOT, ".trx", REG_SZ, "TrawlexTest16.Open", 18);
    RegSetValueA(HKEY_CLASSES_ROOT, "TrawlexTest16.Open\\shell\\open\\command", REG_SZ, command.c_str(),
                 (DWORD)command.size());

    std::vector<std::string> lines = Search("hello HIT.TRX GONE.TRX NONE*.TRX", dir);
    HWND main = MainWindow();
    HWND list = GetDlgItem(main, kResults);
    int hit = LineIndex(lines, "HIT.TRX:  hello");
    int gone = LineIndex(lines, "GONE.TRX:  hello");
    int none = LineIndex(lines, "NONE*.TRX:  ** Not found **");
    ASSERT_TRUE(hit >= 0 && gone >= 0 && none >= 0);

    DoubleClickLine(list, hit);
    EXPECT_TRUE(WaitUntil([&] { return FileThere(record); }, 15000)) << "the recorder did not run";
    char full[MAX_PATH] = "";
    GetFullPathNameA((dir + "\\HIT.TRX").c_str(), sizeof full, full, NULL);
    EXPECT_EQ(Lower(RecordedText(record)), Lower(std::string(full) + "\n"));
    DeleteFileA(record.c_str());

    DoubleClickLine(list, none);
    PumpFor(1500);
    EXPECT_FALSE(FileThere(record)) << "a Not found line opens nothing";

    ASSERT_TRUE(DeleteFileA((dir + "\\GONE.TRX").c_str()));
    DoubleClickLine(list, gone);
    HWND box = WaitForWindow(process_.dwProcessId, kVersion, 15000);
    ASSERT_NE(box, (HWND)NULL) << "no message box";
    GetFullPathNameA((dir + "\\GONE.TRX").c_str(), sizeof full, full, NULL);
    EXPECT_EQ(Lower(StaticText(box)), Lower("File not found \"" + std::string(full) + "\""));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 10000));
    EXPECT_FALSE(FileThere(record));
    EXPECT_EQ(ResultLines(main), lines) << "the dialog goes on, its list as it was";

    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".trx");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TrawlexTest16.Open");
}

// The user's editor, named in the Editor dialog: a line opens there at its
// line, the path as a short name needs no quotes; a command whose program
// is not a full path or a name in the Windows directories gets a box.
TEST_F(Trawlex16, EditorOpensALineAtItsLine) {
    std::string dir = MakeFixtureDir("e");
    WriteText(dir + "\\HIT.TXT", "nothing\nhello\n");
    std::string record = dir + "\\RECORD.OUT";
    SetEnvironmentVariableA("TRAWLEX_OPEN_RECORD", record.c_str());
    char recorder[MAX_PATH] = "";
    GetShortPathNameA(WindowsPath(OPEN_RECORDER_PATH).c_str(), recorder, sizeof recorder);
    ASSERT_NE(recorder[0], '\0');
    std::vector<std::string> lines = Search("hello HIT.TXT", dir);
    ASSERT_EQ(lines, (std::vector<std::string>{"HIT.TXT:  hello"}));
    HWND main = MainWindow();
    HWND list = GetDlgItem(main, kResults);
    char full[MAX_PATH] = "";
    GetFullPathNameA((dir + "\\HIT.TXT").c_str(), sizeof full, full, NULL);

    struct Case {
        std::string command;
        std::string recorded;   // "" when a box is shown instead
        std::string box;
    } cases[] = {
        {std::string(recorder) + " -n%line% %path%", "-n2\n" + std::string(full) + "\n", ""},
        {"OPEN_R~1.EXE %path%", "", "The editor's program was not found: \"OPEN_R~1.EXE\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        PickFromMenu(process_.dwProcessId, main, 0, 'e');
        HWND editor = WaitForWindow(process_.dwProcessId, "Editor", 30000);
        ASSERT_NE(editor, (HWND)NULL) << "no Editor dialog";
        SetWindowTextA(GetDlgItem(editor, 242), c.command.c_str());
        SendMessageA(GetDlgItem(editor, 244), BM_SETCHECK, BST_CHECKED, 0);
        PostMessageA(editor, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(editor); }, 10000));
        DoubleClickLine(list, 0);
        if (c.recorded.empty()) {
            HWND box = WaitForWindow(process_.dwProcessId, kVersion, 15000);
            ASSERT_NE(box, (HWND)NULL) << "no message box";
            EXPECT_EQ(StaticText(box), c.box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 10000));
            EXPECT_FALSE(FileThere(record));
            continue;
        }
        EXPECT_TRUE(WaitUntil([&] { return FileThere(record); }, 15000)) << "the recorder did not run";
        EXPECT_EQ(Lower(RecordedText(record)), Lower(c.recorded));
        DeleteFileA(record.c_str());
    }
}

std::vector<std::string> History(HWND combo) {
    std::vector<std::string> entries;
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        wchar_t text[1100] = L"";
        if (SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= 1024) continue;
        SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        entries.push_back(Narrow(text));
    }
    return entries;
}

// TRAWLEX.INI as the 16-bit program keeps it: the histories and the boxes
// of one run are there at the next start without a command line; a damaged
// file gives the defaults without a box.
TEST_F(Trawlex16, SettingsAreKeptBetweenRuns) {
    std::string dir = MakeFixtureDir("k");
    WriteText(dir + "\\ONE.TXT", "hello\n");
    Search("/S /N hello ONE.TXT", dir);
    Finish();

    Start("", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    EXPECT_EQ(History(GetDlgItem(main, kFiles)), std::vector<std::string>{"ONE.TXT"});
    EXPECT_EQ(History(GetDlgItem(main, kText)), std::vector<std::string>{"hello"});
    for (int id : {209, 210, 211, 212, 213, 214})
        EXPECT_EQ(SendMessageW(GetDlgItem(main, id), BM_GETCHECK, 0, 0), (id == 209 || id == 213) ? 1 : 0) << id;
    Finish();

    std::string damaged = "[Files]\r\n1=" + std::string(3000, 'x') + "\r\n[Options]\r\nBoxes=-5\r\n";
    for (int i = 0; i < 2000; i++) damaged += (char)(i * 13 + 1);
    WriteText(SettingsFile(), damaged);
    Start("", dir);
    main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    EXPECT_EQ(History(GetDlgItem(main, kFiles)), std::vector<std::string>{});
    for (int id : {209, 210, 211, 212, 213, 214}) EXPECT_EQ(SendMessageW(GetDlgItem(main, id), BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kVersion, 0), (HWND)NULL) << "no box";
}

RECT PlaceIn(HWND main, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(main, id), &r);
    MapWindowPoints(NULL, main, (POINT*)&r, 2);
    return r;
}

// The 16-bit window grows as the 32-bit one does: the list takes the room,
// the fields the width, the buttons keep their row; its size is kept, and
// a window closed maximised opens maximised.
TEST_F(Trawlex16, TheWindowGrowsAndItsPlaceIsKept) {
    std::string dir = MakeFixtureDir("w");
    Start("", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    RECT start, list0, text0, search0, box0;
    GetWindowRect(main, &start);
    list0 = PlaceIn(main, kResults);
    text0 = PlaceIn(main, kText);
    search0 = PlaceIn(main, kSearch);
    box0 = PlaceIn(main, 209);
    SetWindowPos(main, NULL, 20, 30, start.right - start.left + 120, start.bottom - start.top + 80, SWP_NOZORDER);
    PumpFor(300);
    RECT list = PlaceIn(main, kResults), text = PlaceIn(main, kText), search = PlaceIn(main, kSearch),
         box = PlaceIn(main, 209);
    EXPECT_EQ(list.right - list.left, list0.right - list0.left + 120);
    EXPECT_EQ(list.bottom - list.top, list0.bottom - list0.top + 80);
    EXPECT_EQ(text.right - text.left, text0.right - text0.left + 120);
    EXPECT_EQ(search.top, search0.top + 80);
    EXPECT_EQ(search.left, search0.left + 60);
    EXPECT_EQ(box.left, box0.left);
    EXPECT_EQ(box.top, box0.top);
    // Never smaller than the template.
    SetWindowPos(main, NULL, 20, 30, 50, 50, SWP_NOZORDER);
    PumpFor(300);
    RECT small;
    GetWindowRect(main, &small);
    EXPECT_EQ(small.right - small.left, start.right - start.left);
    EXPECT_EQ(small.bottom - small.top, start.bottom - start.top);
    ShowWindow(main, SW_MAXIMIZE);
    PumpFor(300);
    Finish();

    Start("", dir);
    main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    EXPECT_TRUE(IsZoomed(main));
    ShowWindow(main, SW_RESTORE);
    PumpFor(300);
    RECT restored;
    GetWindowRect(main, &restored);
    EXPECT_EQ(restored.left, 20);
    EXPECT_EQ(restored.top, 30);
}

// A type without an association opens in Notepad (the real one, by its
// full path), which the test then closes.
TEST_F(Trawlex16, UnassociatedFileOpensInNotepad) {
    std::string dir = MakeFixtureDir("q");
    WriteText(dir + "\\PLAIN.ZQ7", "hello\n");
    Search("hello PLAIN.ZQ7", dir);
    HWND main = MainWindow();
    DoubleClickLine(GetDlgItem(main, kResults), 0);
    HWND notepad = NULL;
    WaitUntil([&] {
        for (HWND w = FindWindowA("Notepad", NULL); w != NULL; w = FindWindowExA(NULL, w, "Notepad", NULL))
            if (Lower(WindowText(w)).find("plain.zq7") != std::string::npos) notepad = w;
        return notepad != NULL;
    }, 20000);
    ASSERT_NE(notepad, (HWND)NULL) << "no Notepad window for the file";
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer), 0)
        << "the window answers while Notepad is open";
    PostMessageA(notepad, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(notepad); }, 10000));
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kVersion, 0), (HWND)NULL) << "no box";
}

// The path table's global blocks, as the system's own trace of the 16-bit
// global heap shows them: each search's blocks are released when the next
// search starts, and the last ones when the window closes. The trace is the
// error output that the program shares with this one: a run of this test
// with it in a file (with-global-trace) names the file in TRAWLEX16_TRACE.
TEST_F(Trawlex16, PathTableBlocksAreReleasedAcrossSearches) {
    const char* traced = getenv("TRAWLEX16_TRACE");
    if (traced == nullptr || traced[0] == '\0') GTEST_SKIP() << "run through with-global-trace";
    std::string trace = WindowsPath(traced);
    std::string dir = MakeFixtureDir("p");
    WriteText(dir + "\\A.TXT", "hello a\n");
    WriteText(dir + "\\B.TXT", "hello b\n");

    // Every block of the table is 32 KiB of moveable, shareable memory; its
    // handle is the one that the lock right after the allocation names.
    struct Blocks {
        int allocated = 0, freed = 0, mostHeld = 0, held = 0;
    };
    auto readTrace = [&]() {
        Blocks b;
        std::string text;
        HANDLE f = CreateFileA(trace.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               0, NULL);
        if (f != INVALID_HANDLE_VALUE) {
            std::vector<char> chunk(1 << 16);
            DWORD got = 0;
            while (ReadFile(f, chunk.data(), (DWORD)chunk.size(), &got, NULL) && got > 0) text.append(chunk.data(), got);
            CloseHandle(f);
        }
        std::vector<std::string> live;
        bool ours = false;
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = text.substr(at, end - at);
            size_t found;
            if (line.find("GLOBAL_Alloc 32768 flags=2002") != std::string::npos) {
                ours = true;
            } else if (ours && (found = line.find("GlobalLock16 (")) != std::string::npos) {
                ours = false;
                live.push_back(line.substr(found + 14, 4));
                b.allocated++;
                b.mostHeld = std::max(b.mostHeld, (int)live.size());
            } else if ((found = line.find("GlobalFree16 ")) != std::string::npos) {
                auto it = std::find(live.begin(), live.end(), line.substr(found + 13, 4));
                if (it != live.end()) {
                    live.erase(it);
                    b.freed++;
                }
            }
        }
        b.held = (int)live.size();
        return b;
    };
    Blocks before = readTrace();
    EXPECT_EQ(before.held, 0);

    Start("/G hello *.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    // One line block and one text block per search, three searches.
    for (int search = 1; search <= 3; search++) {
        if (search > 1) PostMessageA(main, WM_COMMAND, kSearch, 0);
        EXPECT_TRUE(WaitUntil([&] { return readTrace().allocated - before.allocated >= 2 * search; }, 20000))
            << "search " << search;
        EXPECT_EQ(WaitForStatus(main, 20000), "Completed  (2 files found)");
    }
    EXPECT_EQ(ResultLines(main).size(), 2u);
    Finish();
    Blocks b = readTrace();
    EXPECT_EQ(b.allocated - before.allocated, 6);
    EXPECT_EQ(b.mostHeld, 2) << "a search's blocks were still held when the next one took its own";
    EXPECT_EQ(b.freed - before.freed, 6);
    EXPECT_EQ(b.held, 0) << "blocks left allocated at the end";
}

// Types a name into the open Open dialog and presses its OK button.
void TypeIntoOpenDialog(HWND dialog, const char* name) {
    SetWindowTextA(GetDlgItem(dialog, kOpenFileName), name);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(dialog, WM_COMMAND, IDOK, (LPARAM)GetDlgItem(dialog, IDOK), SMTO_NORMAL, 15000, &answer);
}

// Save results: the Save As dialog names the file, and the lines are written
// in pieces, whole paths, CR LF between them and the status line last, far
// past one 64 KiB block. A list that a 32-bit system keeps holds more lines
// than the program's 16-bit index reads back: the first 65,536 are saved,
// and a box says so.
TEST_F(Trawlex16, SaveResultsWritesTheLinesInPieces) {
    std::string dir = MakeFixtureDir("s");
    const int total = 78000;
    const int readable = 65536;
    std::string text;
    std::string expected = "BIG.TXT:";
    for (int i = 0; i < total; i++) {
        text += "hello " + std::to_string(i) + "\n";
        if (i + 1 < readable) expected += "\r\n  hello " + std::to_string(i);
    }
    expected += "\r\nCompleted  (1 file found)";
    WriteText(dir + "\\BIG.TXT", text);
    Start("/G /A hello BIG.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    ASSERT_EQ(WaitForStatus(main, 120000), "Completed  (1 file found)");
    PickFromMenu(process_.dwProcessId, main, 0, 's');
    HWND save = WaitForWindow(process_.dwProcessId, "Save results", 30000);
    ASSERT_NE(save, (HWND)NULL) << "no Save As dialog";
    std::string saved = dir + "\\SAVED.TXT";
    TypeIntoOpenDialog(save, saved.c_str());
    HWND box = WaitForWindow(process_.dwProcessId, kVersion, 60000);
    ASSERT_NE(box, (HWND)NULL) << "no message box";
    EXPECT_EQ(Lower(StaticText(box)), Lower("Only the first 65536 lines could be saved to \"" + saved + "\""));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    std::string written;
    HANDLE f = CreateFileA(saved.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << saved;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(f, chunk, sizeof chunk, &got, NULL) && got > 0) written.append(chunk, got);
    CloseHandle(f);
    EXPECT_EQ(written.size(), expected.size());
    size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) at++;
    EXPECT_EQ(at, expected.size()) << "first difference: " << written.substr(at > 40 ? at - 40 : 0, 120);
}

// Browse: a file picked after the Open dialog moved into a subdirectory comes
// back relative to the start directory, which is current again afterwards:
// the next Open dialog starts there, and so does the next search.
TEST_F(Trawlex16, BrowseNamesAreRelativeToTheStartDirectory) {
    std::string dir = MakeFixtureDir("j");
    CreateDirectoryA((dir + "\\SUB").c_str(), NULL);
    WriteText(dir + "\\SUB\\F.TXT", "hello sub\n");
    WriteText(dir + "\\G.TXT", "hello top\n");
    Start("hello", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    std::string startLabel = WindowText(GetDlgItem(main, kDirectory));

    PostMessageA(main, WM_COMMAND, kBrowse, 0);
    HWND open = WaitForWindow(process_.dwProcessId, kBrowseTitle, 30000);
    ASSERT_NE(open, (HWND)NULL) << "no Open dialog";
    TypeIntoOpenDialog(open, "SUB");
    ASSERT_TRUE(IsWindow(open)) << "a directory's name moves the dialog, it does not end it";
    TypeIntoOpenDialog(open, "F.TXT");
    WaitUntil([&] { return !IsWindow(open); }, 10000);
    ASSERT_FALSE(IsWindow(open));
    EXPECT_EQ(FieldText(GetDlgItem(main, kFiles)), "SUB\\F.TXT");
    EXPECT_EQ(WindowText(GetDlgItem(main, kDirectory)), startLabel);

    // The second dialog opens in the start directory: a bare name is its file.
    PostMessageA(main, WM_COMMAND, kBrowse, 0);
    open = WaitForWindow(process_.dwProcessId, kBrowseTitle, 30000);
    ASSERT_NE(open, (HWND)NULL) << "no second Open dialog";
    TypeIntoOpenDialog(open, "G.TXT");
    WaitUntil([&] { return !IsWindow(open); }, 10000);
    EXPECT_EQ(FieldText(GetDlgItem(main, kFiles)), "SUB\\F.TXT G.TXT");

    PostMessageA(main, WM_COMMAND, kSearch, 0);
    PumpFor(200);
    EXPECT_EQ(WaitForStatus(main, 30000), "Completed  (2 files found)");
    EXPECT_EQ(Sorted(ResultLines(main)), Sorted({"SUB\\F.TXT:  hello sub", "G.TXT:  hello top"}));
}

// A results list that refuses a line: the 16-bit program's own list is
// replaced by one of this process that takes `limit` lines and then answers
// with the list's error for a lack of space, as a full 16-bit list does.
struct RefusingListState {
    int limit;
    int added;
    int refused;
};
RefusingListState RefusingList;
const int kLbAddString16 = 0x0401;

LRESULT CALLBACK RefusingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kLbAddString16 || message == LB_ADDSTRING) {
        if (RefusingList.added < RefusingList.limit) return RefusingList.added++;
        RefusingList.refused++;
        return LB_ERRSPACE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Trawlex16, ListThatRefusesALineGivesMessage17) {
    std::string dir = MakeFixtureDir("k");
    for (int i = 0; i < 6; i++) WriteText(dir + "\\F" + std::to_string(i) + ".TXT", "hello\n");
    Start("hello *.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);

    WNDCLASSA refusing = {};
    refusing.lpfnWndProc = RefusingListProc;
    refusing.hInstance = GetModuleHandleA(NULL);
    refusing.lpszClassName = "TrawlexRefusingList";
    RegisterClassA(&refusing);
    RefusingList = {2, 0, 0};
    HWND own = GetDlgItem(main, kResults);
    ASSERT_NE(own, (HWND)NULL);
    SetWindowLongPtrA(own, GWLP_ID, 999);
    HWND substitute = CreateWindowExA(0, refusing.lpszClassName, "", WS_CHILD, 0, 0, 10, 10, main,
                                      (HMENU)(INT_PTR)kResults, refusing.hInstance, NULL);
    ASSERT_NE(substitute, (HWND)NULL);
    ASSERT_EQ(GetDlgItem(main, kResults), substitute);

    PostMessageA(main, WM_COMMAND, kSearch, 0);
    HWND box = WaitForWindow(process_.dwProcessId, kVersion, 30000);
    ASSERT_NE(box, (HWND)NULL) << "no message box";
    EXPECT_EQ(StaticText(box), kListFull);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForStatus(main, 30000).rfind("Completed  (", 0), 0u);
    EXPECT_EQ(RefusingList.added, 2);
    EXPECT_EQ(RefusingList.refused, 1) << "the run ends at the refused line";
    DestroyWindow(substitute);
}

// A line of the results list, asked of it.
std::string ListLine(HWND list, int index) {
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)index, 0);
    if (length < 0) return "(no line)";
    std::vector<wchar_t> line((size_t)length + 16, 0);
    SendMessageW(list, LB_GETTEXT, (WPARAM)index, (LPARAM)line.data());
    line.back() = 0;
    return Narrow(line.data());
}

// More lines than a 16-bit index counts: the list answers the 65,535th and
// 65,536th lines with indexes that read as its values for no space and for
// an error, yet it took them, and the run goes on to the file's end.
TEST_F(Trawlex16, ListTakesMoreLinesThanASixteenBitIndexCounts) {
    std::string dir = MakeFixtureDir("m");
    const int total = 70000;
    std::string text;
    for (int i = 0; i < total; i++) text += "hello " + std::to_string(i) + "\n";
    WriteText(dir + "\\BIG.TXT", text);
    Start("/G /A hello BIG.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    EXPECT_EQ(WaitForStatus(main, 120000), "Completed  (1 file found)");
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kVersion, 0), (HWND)NULL) << "no message box";
    HWND list = GetDlgItem(main, kResults);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), total + 1);
    for (int index : {65534, 65535, 65536, total}) EXPECT_EQ(ListLine(list, index), "  hello " + std::to_string(index - 1));
}

// Tens of thousands of lines go into the list in order at close to the speed
// of a hidden list (each one added to a shown list took milliseconds), while
// the window goes on answering.
TEST_F(Trawlex16, TensOfThousandsOfLinesArriveInOrderWhileTheWindowAnswers) {
    std::string dir = MakeFixtureDir("n");
    const int files = 100;
    const int perFile = 300;
    std::string text;
    for (int i = 0; i < perFile; i++) text += "hello " + std::to_string(i) + "\n";
    for (int f = 0; f < files; f++) WriteText(dir + "\\F" + std::to_string(100 + f) + ".TXT", text);
    Start("/A hello *.TXT", dir);
    HWND main = MainWindow();
    ASSERT_NE(main, (HWND)NULL);
    DWORD start = GetTickCount();
    PostMessageA(main, WM_COMMAND, kSearch, 0);
    DWORD slowest = 0;
    std::string status;
    WaitUntil(
        [&] {
            DWORD sent = GetTickCount();
            DWORD_PTR reply = 0;
            SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &reply);
            slowest = std::max(slowest, GetTickCount() - sent);
            status = WindowText(GetDlgItem(main, kCurrentFile));
            return WindowText(GetDlgItem(main, kSearch)) == "Search" && status.find(" found)") != std::string::npos;
        },
        60000);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(status, "Completed  (100 files found)");
    EXPECT_LT(took, 15000u) << "30,000 lines";
    EXPECT_LT(slowest, 250u) << "the slowest answer, in ms";
    HWND list = GetDlgItem(main, kResults);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), files * (perFile + 1));
    for (int f : {0, 57, files - 1}) {
        int header = f * (perFile + 1);
        EXPECT_EQ(ListLine(list, header), "F" + std::to_string(100 + f) + ".TXT:");
        for (int i : {0, 1, perFile - 1}) EXPECT_EQ(ListLine(list, header + 1 + i), "  hello " + std::to_string(i));
    }
}

// What the program asks of Windows, read back from trawlex16.exe itself.
TEST(Trawlex16Image, AsksForWhatTheProgramNeeds) {
    RdModule m = ReadNe(RdReadFile(WindowsPath(TRAWLEX16_PATH)));
    ASSERT_EQ(m.error, "");
    ASSERT_FALSE(m.resident.empty());
    EXPECT_EQ(m.resident[0].name, "TRAWLEX16") << "the module name, in capitals as Windows compares it";
    EXPECT_EQ(m.windowsVersion, 0x030Au);
    EXPECT_EQ(m.flags & 0x0003, 0x0002u) << "each instance its own data segment";
    EXPECT_EQ(m.flags & 0x0040, 0x0040u) << "a 386 or later";
    EXPECT_EQ(m.heap, 1024u);
    EXPECT_EQ(m.stack, 8192u);
    ASSERT_EQ(m.segments.size(), 2u);
    EXPECT_EQ(m.segments[0].flags & 1, 0u) << "segment 1 holds code";
    EXPECT_EQ(m.segments[1].flags & 1, 1u) << "segment 2 holds data";
    EXPECT_EQ(m.autoData, 2u);
    EXPECT_EQ(m.cs, 1u);
    EXPECT_EQ(m.ss, 2u);

    // The dialog procedures' entries, and the far calls that hand them out
    // through procedure instances and set up the 16-bit CTL3D.
    EXPECT_EQ(m.entries.size(), 3u);
    for (const RdEntry& e : m.entries) EXPECT_EQ(e.flags & 1, 1u) << "entry " << e.ordinal << " exported";
    auto imported = [&](const char* module, unsigned ordinal) {
        for (const RdSegment::Reloc& r : m.segments[0].relocs)
            if (r.target == 1 && r.module >= 1 && r.module <= m.moduleRefs.size() &&
                m.moduleRefs[r.module - 1] == module && r.ordinal == ordinal)
                return true;
        return false;
    };
    const struct {
        const char* module;
        unsigned ordinal;
        const char* what;
    } wanted[] = {{"KERNEL", 91, "InitTask"},        {"USER", 5, "InitApp"},
                  {"KERNEL", 51, "MakeProcInstance"}, {"KERNEL", 52, "FreeProcInstance"},
                  {"USER", 87, "DialogBox"},          {"USER", 89, "CreateDialog"},
                  {"CTL3D", 12, "Ctl3dRegister"},     {"CTL3D", 16, "Ctl3dAutoSubclass"},
                  {"CTL3D", 13, "Ctl3dUnregister"},   {"COMMDLG", 1, "GetOpenFileName"},
                  {"COMMDLG", 2, "GetSaveFileName"},
                  {"SHELL", 21, "FindExecutable"},    {"USER", 416, "TrackPopupMenu"},
                  {"USER", 141, "SetClipboardData"},  {"KERNEL", 15, "GlobalAlloc"}};
    for (const auto& w : wanted) EXPECT_TRUE(imported(w.module, w.ordinal)) << w.what;
}

// The version resource as the system's own version calls read it, beside
// the 32-bit edition's: the same strings but for the edition's names.
TEST(Trawlex16Image, VersionResourceNamesTheEdition) {
    auto strings = [](const char* program) {
        std::vector<std::pair<std::string, std::string>> found;
        std::string path = WindowsPath(program);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return found;
        std::vector<char> info(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return found;
        for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFilename",
                                "ProductName", "ProductVersion"}) {
            char* value = nullptr;
            UINT length = 0;
            std::string query = std::string("\\StringFileInfo\\040904E4\\") + key;
            if (VerQueryValueA(info.data(), query.c_str(), (void**)&value, &length) && value != nullptr)
                found.push_back({key, value});
        }
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (VerQueryValueA(info.data(), "\\", (void**)&fixed, &length) && fixed != nullptr)
            found.push_back({"version", std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                            std::to_string(LOWORD(fixed->dwFileVersionMS))});
        return found;
    };
    std::vector<std::pair<std::string, std::string>> v16 = strings(TRAWLEX16_PATH), v32 = strings(TRAWLEX32_PATH);
    ASSERT_EQ(v16.size(), 8u);
    ASSERT_EQ(v32.size(), 8u);
    for (size_t i = 0; i < v16.size(); i++) {
        std::string expected = v32[i].second;
        for (size_t at; (at = expected.find("32")) != std::string::npos;) expected.replace(at, 2, "16");
        EXPECT_EQ(v16[i].second, expected) << v16[i].first;
    }
    EXPECT_EQ(v16[5].second + " " + v16[6].second, kVersion) << "product name and version";
}

// A 32-bit dialog template, decoded into the records of the 16-bit reader.
std::string WideText(const uint8_t* p, size_t* at, size_t size) {
    std::wstring w;
    while (*at + 1 < size && (p[*at] | p[*at + 1] << 8) != 0) {
        w += (wchar_t)(p[*at] | p[*at + 1] << 8);
        *at += 2;
    }
    *at += 2;
    return Narrow(w.c_str());
}

// A name or a number: numbers of the predefined control classes become their
// names, and class names are compared in capitals.
std::string NameOrOrdinal(const uint8_t* p, size_t* at, size_t size, bool className) {
    unsigned first = p[*at] | p[*at + 1] << 8;
    if (first == 0xFFFF) {
        unsigned n = p[*at + 2] | p[*at + 3] << 8;
        *at += 4;
        return n >= 0x80 && n <= 0x85 ? RdControlClasses[n - 0x80] : "#" + std::to_string(n);
    }
    std::string s = WideText(p, at, size);
    if (className)
        for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

RdDialog ReadDialog32(HMODULE module, int id) {
    RdDialog d;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
    if (!found) return d;
    const uint8_t* p = (const uint8_t*)LockResource(LoadResource(module, found));
    size_t size = SizeofResource(module, found);
    auto u16 = [&](size_t at) { return (unsigned)(p[at] | p[at + 1] << 8); };
    auto u32 = [&](size_t at) { return (uint32_t)(u16(at) | (uint32_t)u16(at + 2) << 16); };
    d.style = u32(0);
    unsigned count = u16(8);
    d.x = u16(10), d.y = u16(12), d.cx = u16(14), d.cy = u16(16);
    size_t at = 18;
    d.menu = NameOrOrdinal(p, &at, size, false);
    d.className = NameOrOrdinal(p, &at, size, true);
    d.caption = WideText(p, &at, size);
    if (d.style & DS_SETFONT) {
        d.fontSize = u16(at);
        at += 2;
        d.font = WideText(p, &at, size);
    }
    for (unsigned i = 0; i < count; i++) {
        at = (at + 3) & ~(size_t)3;
        RdControl c;
        c.style = u32(at);
        c.x = u16(at + 8), c.y = u16(at + 10), c.cx = u16(at + 12), c.cy = u16(at + 14);
        c.id = u16(at + 16);
        at += 18;
        c.className = NameOrOrdinal(p, &at, size, true);
        c.text = NameOrOrdinal(p, &at, size, false);
        at += 2 + u16(at);
        d.controls.push_back(c);
    }
    d.ok = at <= size;
    return d;
}

// Both editions' dialogs, from their executables, control by control: only
// the edition's name in the main caption differs.
TEST(Trawlex16Image, DialogsMatchThe32BitEditionControlByControl) {
    RdModule m = ReadNe(RdReadFile(WindowsPath(TRAWLEX16_PATH)));
    ASSERT_EQ(m.error, "");
    HMODULE exe32 = LoadLibraryExA(WindowsPath(TRAWLEX32_PATH).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe32, (HMODULE)NULL);
    bool icon = false;
    for (const RdResource& r : m.resources) icon = icon || (r.type == 14 && r.id == 101);
    EXPECT_TRUE(icon) << "icon 101";
    for (int id : {102, 103, 104}) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const RdResource* found = nullptr;
        for (const RdResource& r : m.resources)
            if (r.type == 5 && r.id == (unsigned)id) found = &r;
        ASSERT_NE(found, nullptr);
        RdDialog d16 = ReadDialog16(found->data);
        RdDialog d32 = ReadDialog32(exe32, id);
        ASSERT_TRUE(d16.ok);
        ASSERT_TRUE(d32.ok);
        std::string caption = d32.caption;
        size_t edition = caption.find("TRAWLEX/32");
        if (edition != std::string::npos) caption.replace(edition, 10, "TRAWLEX/16");
        EXPECT_EQ(d16.caption, caption);
        if (id == 102) {
            EXPECT_EQ(d16.caption, kMainCaption);
        }
        EXPECT_EQ(d16.style, d32.style);
        EXPECT_EQ(d16.x, d32.x);
        EXPECT_EQ(d16.y, d32.y);
        EXPECT_EQ(d16.cx, d32.cx);
        EXPECT_EQ(d16.cy, d32.cy);
        EXPECT_EQ(d16.font, d32.font);
        EXPECT_EQ(d16.fontSize, d32.fontSize);
        ASSERT_FALSE(d32.controls.empty());
        ASSERT_EQ(d16.controls.size(), d32.controls.size());
        for (size_t i = 0; i < d16.controls.size(); i++) {
            const RdControl& a = d16.controls[i];
            const RdControl& b = d32.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " (" + b.text + ")");
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.className, b.className);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.style, b.style);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.cx, b.cx);
            EXPECT_EQ(a.cy, b.cy);
        }
    }
    FreeLibrary(exe32);
}

// A copy of the program whose main dialog template is missing cannot create
// its window: the box says so under the system's own caption, and no window
// opens.
TEST_F(Trawlex16, MissingMainDialogShowsItsBoxWithTheSystemCaption) {
    std::vector<uint8_t> image = RdReadFile(WindowsPath(TRAWLEX16_PATH));
    ASSERT_EQ(ReadNe(image).error, "");
    // Renumber dialog 102 in the resource table, so that nothing answers to it.
    size_t ne = RdU32(image, 0x3C);
    size_t t = ne + RdU16(image, ne + 0x24) + 2;
    bool renumbered = false;
    while (RdU16(image, t) != 0) {
        unsigned type = RdU16(image, t), count = RdU16(image, t + 2);
        t += 8;
        for (unsigned k = 0; k < count; k++, t += 12)
            if (type == 0x8005 && RdU16(image, t + 6) == 0x8000 + 102) {
                image[t + 6] = 199;
                renumbered = true;
            }
    }
    ASSERT_TRUE(renumbered);
    std::string dir = MakeFixtureDir("m");
    std::string copy = dir + "\\NODLG.EXE";
    WriteText(copy, std::string(image.begin(), image.end()));

    Start("", dir, copy.c_str());
    HWND box = WaitForWindow(process_.dwProcessId, "Error", 30000);
    ASSERT_NE(box, (HWND)NULL) << "no box with the system's caption";
    EXPECT_EQ(StaticText(box), "Cannot load dialog box");
    EXPECT_EQ(WaitForWindow(process_.dwProcessId, kMainCaption, 0), (HWND)NULL);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 15000), (DWORD)WAIT_OBJECT_0) << "the program ends";
}

}  // namespace
