// trawlex16.exe under Wine, driven and read from this 32-bit program in the
// same prefix: it starts the 16-bit program in a fixture directory, waits for
// its main window, reads the results list and the labels by messages, and
// closes it. The 16-bit program's exit code does not come back through Wine,
// so everything is observed in its windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kMainCaption[] = "TRAWLEX/16 -- Corvane File and Text Search";
const char kVersion[] = "TRAWLEX/16 1.00";
enum {
    kCurrentFile = 204,
    kFiles = 206,
    kResults = 216,
    kSearch = 217,
    kAbout = 220,
    kVersionText = 231
};

std::string WindowsPath(const std::string& unixPath) {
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

// A fresh directory for one test, short enough that the 16-bit program can
// reach it (its paths hold at most 80 characters).
std::string MakeFixtureDir(const char* name) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    std::string root = std::string(base) + "t16" + std::to_string(GetCurrentProcessId()) + name;
    CreateDirectoryA(root.c_str(), NULL);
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

struct FindRequest {
    DWORD process;
    const char* caption;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    FindRequest* r = (FindRequest*)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == r->process && IsWindowVisible(window) && WindowText(window) == r->caption) {
        r->found = window;
        return FALSE;
    }
    return TRUE;
}

// The top-level window of `process` with this caption, waited for up to `ms`.
HWND WaitForWindow(DWORD process, const char* caption, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        FindRequest r = {process, caption, NULL};
        EnumWindows(MatchWindow, (LPARAM)&r);
        if (r.found) return r.found;
        Sleep(50);
    }
    return NULL;
}

struct ChildRequest {
    DWORD process;
    int childId;
    HWND found;
};

BOOL CALLBACK MatchWindowWithChild(HWND window, LPARAM param) {
    ChildRequest* r = (ChildRequest*)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == r->process && IsWindowVisible(window) && GetDlgItem(window, r->childId) != NULL) {
        r->found = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of `process` holding a control with this id.
HWND WaitForWindowWithChild(DWORD process, int childId, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        ChildRequest r = {process, childId, NULL};
        EnumWindows(MatchWindowWithChild, (LPARAM)&r);
        if (r.found) return r.found;
        Sleep(50);
    }
    return NULL;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    wchar_t className[32] = L"";
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, L"Static") == 0) *(std::string*)param += WindowText(child);
    return TRUE;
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
    for (int waited = 0; waited < ms; waited += 50) {
        std::string status = WindowText(GetDlgItem(main, kCurrentFile));
        if (WindowText(GetDlgItem(main, kSearch)) == "Search" && status.find(" found)") != std::string::npos)
            return status;
        Sleep(50);
    }
    return "(no status line)";
}

class Trawlex16 : public ::testing::Test {
protected:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;

    void Start(const std::string& arguments, const std::string& directory) {
        std::string command = "\"" + WindowsPath(TRAWLEX16_PATH) + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        started_ = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, directory.c_str(), &startup,
                                  &process_) != 0;
        ASSERT_TRUE(started_) << command;
    }

    HWND MainWindow() { return WaitForWindow(process_.dwProcessId, kMainCaption, 30000); }

    // A search started with /G: its lines once the run has ended.
    std::vector<std::string> Search(const std::string& arguments, const std::string& directory,
                                    std::string* status = nullptr) {
        Start("/G " + arguments, directory);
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

    void TearDown() override {
        if (!started_) return;
        HWND main = WaitForWindow(process_.dwProcessId, kMainCaption, 100);
        if (main) PostMessageA(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 15000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 1);
            ADD_FAILURE() << "trawlex16.exe did not end after WM_CLOSE";
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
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
    std::string text;
    EnumChildWindows(box, CollectStaticText, (LPARAM)&text);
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
        for (int waited = 0; IsWindow(about) && waited < 10000; waited += 50) Sleep(50);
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
    std::string text;
    EnumChildWindows(box, CollectStaticText, (LPARAM)&text);
    EXPECT_EQ(text, "File search failed for \"" + spec.substr(0, 79) + "\"");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForStatus(main, 30000), "Completed  (0 files found)");
}

}  // namespace
