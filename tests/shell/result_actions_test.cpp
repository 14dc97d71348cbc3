// Acting on result lines through the real dialog: opening the file a line
// belongs to (double click and the list's menu), the copies on the clipboard,
// the menu itself and F1. The shell's open verb is real: a file type these
// tests register starts a recorder in place of an editor, and one type
// without an association opens in Notepad.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "resources/resource_ids.h"
#include "shell/dialog_driver.h"
#include "shell/result_actions.h"
#include "support/clipboard_text.h"
#include "support/temp_tree.h"

namespace {

typedef std::vector<std::string> Strings;

const char kType[] = ".trxopen";
const char kProgId[] = "TrawlexTest.Open";
const int kNoOpenWaitMs = 1500;   // how long a case that opens nothing is watched

// Works only while a test runs, since current_test_info() returns null outside one. The result
// joins suite and test, as in "ResultActions.F1OpensHelpExceptDuringARun".
std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Folds only A to Z, whatever the locale. Windows treats paths that differ in case as the same
// file, so the tests compare paths and window titles through this.
std::string Lower(std::string s) {
    for (char& c : s) c = (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return s;
}

// Cuts before the last backslash, so the result has none at its end: "C:\t\a.exe" gives "C:\t".
std::string ProgramDirectory() {
    char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string p(path, length);
    return p.substr(0, p.rfind('\\'));
}

// True for a directory as well as for a file.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened and an empty file both give "". The read is binary, so line ends
// come back as they were written.
std::string ReadFileText(const std::string& path) {
    std::string text;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return text;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
    fclose(in);
    return text;
}

// Pumps the program's queue until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
    // The condition is tested before the time, so `ms` of 0 still tests once, without pumping.
    // With 100 it is tested at 0, 50 and 100. Only the sleeps are counted; time spent in Pump
    // comes on top.
    for (int waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= ms) return false;
        Pump();
        Sleep(50);
    }
}

// What the list's menu showed, each time it opened, and the key it is answered with.
struct MenuItem {
    std::string text;
    bool grayed;
};
// These are globals because a hook procedure gets no pointer of its own from the caller. SetUp
// puts them back for each test.
std::vector<std::vector<MenuItem>> MenusSeen;
WPARAM MenuAnswer;   // a character that picks an item, or 0 for Escape
HHOOK MenuHook;

// A WH_CALLWNDPROC hook sees a sent message before the window procedure does. The items are
// therefore read as they stand before the dialog handles WM_INITMENUPOPUP, and an item it grayed
// only there would be recorded as enabled.
LRESULT CALLBACK MenuWatch(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* call = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && call->message == WM_INITMENUPOPUP && call->hwnd == MainWindow) {
        HMENU menu = (HMENU)call->wParam;
        std::vector<MenuItem> items;
        for (int i = 0; i < GetMenuItemCount(menu); i++) {
            char text[128] = "";
            GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
            UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
            // A separator has no string, so its text stays the "" the buffer was started with.
            items.push_back({text, (state & MF_GRAYED) != 0});
        }
        MenusSeen.push_back(items);
        // The menu's own loop takes the key from the queue once it runs.
        if (MenuAnswer != 0) PostMessageA(MainWindow, WM_CHAR, MenuAnswer, 1);
        else PostMessageA(MainWindow, WM_KEYDOWN, VK_ESCAPE, 1);
    }
    return CallNextHookEx(MenuHook, code, wParam, lParam);
}

// The help engine's window, stood in for: WinHelp hands its commands to
// the window of this class, and starts the help program only when none exists.
std::vector<unsigned> HelpCommands;
HWND HelpWindow;

// Receives what WinHelp sends by WM_COPYDATA and keeps only the command number, in order of
// arrival, for the test to compare.
LRESULT CALLBACK HelpProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        // The help record: its size, then the command.
        const WORD* record = (const WORD*)data->lpData;
        // The command is the second 16-bit word, bytes 2 and 3 of the record, so at least 4 bytes
        // must be there before it is read.
        if (record != nullptr && data->cbData >= 4) HelpCommands.push_back(record[1]);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets its own file tree, file type registration, menu hook and empty clipboard. The
// order of the fields matters: tree_ is built before cwd_, which takes its root, and is destroyed
// after it. The record goes into a second tree, so it does not appear among the files being
// searched.
class ResultActions : public ::testing::Test {
protected:
    ResultActions() : cwd_(tree_.Root()) {}

    void SetUp() override {
        ResetDriver();
        ArmWatchdog(TestName().c_str(), 90);
        record_ = records_.Path("record.txt");
        // The recorder inherits this variable from the test's process, so it has to be set before
        // anything is opened.
        SetEnvironmentVariableA("TRAWLEX_OPEN_RECORD", record_.c_str());
        // The quotes around %1 keep a path with spaces in one argument. Without them the recorder
        // would write such a path over several lines.
        std::string command = "\"" + ProgramDirectory() + "\\open_recorder.exe\" \"%1\"";
        // RegSetValueA sets a key's default value and creates the key if needed. The extension
        // leads to the program id, and the id's shell\open\command to the recorder.
        RegSetValueA(HKEY_CLASSES_ROOT, kType, REG_SZ, kProgId, (DWORD)strlen(kProgId));
        RegSetValueA(HKEY_CLASSES_ROOT, (std::string(kProgId) + "\\shell\\open\\command").c_str(), REG_SZ,
                     command.c_str(), (DWORD)command.size());
        MenusSeen.clear();
        MenuAnswer = 0;
        // The hook covers this thread only, so the module handle may be NULL. The dialog has to
        // run on the same thread for its menus to be seen.
        MenuHook = SetWindowsHookExA(WH_CALLWNDPROC, MenuWatch, NULL, GetCurrentThreadId());
        EmptyTheClipboard();
        // Two lines match "hello" here and none in miss.trxopen; the line indexes used in the
        // tests rest on this.
        tree_.File("hit.trxopen", "hello one\nnothing\nhello two\n");
        tree_.File("miss.trxopen", "nothing\n");
    }

    void TearDown() override {
        // There may be no window left: a test can fail before opening it, or close it itself, as
        // the F1 test does.
        if (IsWindow(MainWindow)) {
            // A test that ends in the middle of a search may leave these set; the close should
            // start from a state with no search running.
            SearchState.searching = SearchState.stop_requested = SearchState.close_pending = 0;
            CloseAndRun();
        }
        UnhookWindowsHookEx(MenuHook);
        // The whole tree is deleted because the program id has the shell\open\command keys below
        // it.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kType);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
        ArmWatchdog("", 0);
    }

    void OpenWindow() {
        ASSERT_TRUE(Open(""));
        AttachProbe();
        Pump();
        SetForegroundWindow(MainWindow);
        Pump();
    }

    // Clears the four boxes before checking those asked for, so a search does not depend on the
    // one before it. The file names are relative to the tree's root. Callers read the list as soon
    // as this returns.
    void Search(const std::string& files, const std::string& text, std::vector<int> boxes = {}) {
        for (int id : {CTL_ALL_LINES, CTL_LIST_NONMATCHING, CTL_LINE_NUMBERS, CTL_SUBDIRS}) SetCheck(id, false);
        for (int id : boxes) SetCheck(id, true);
        SetItemText(CTL_FILES, files);
        SetItemText(CTL_TEXT, text);
        PostCommand(CTL_SEARCH);
        Pump();
    }

    // The recorder's arguments, once it has run; "" when it did not within `ms`.
    std::string Opened(int ms) {
        std::string text;
        // The result of the wait is not needed: after a timeout there is no file, and the read
        // below gives "".
        WaitFor([&] { return FileExists(record_); }, ms);
        text = ReadFileText(record_);
        // Removed so that the next call waits for a new record and does not find this one.
        DeleteFileA(record_.c_str());
        // Only the last line end goes, so one argument compares equal to a plain path, while two
        // arguments keep a newline between them and do not.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    TempTree tree_;
    TempTree records_;
    ScopedCwd cwd_;
    std::string record_;
};

// Scrolls the line to the top as far as the list allows, so that its rectangle lies in the visible
// part. The point is in the list's client coordinates, halfway down the line: top 32 and bottom 48
// give 40.
LPARAM LinePoint(int line) {
    HWND list = Item(CTL_RESULTS);
    SendMessageA(list, LB_SETTOPINDEX, (WPARAM)line, 0);
    RECT r = {};
    SendMessageA(list, LB_GETITEMRECT, (WPARAM)line, (LPARAM)&r);
    return MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
}

// Mouse messages as the list receives them from a real double click.
void DoubleClick(int line) {
    // The messages are posted, so nothing happens until the queue is next pumped, by the caller or
    // by a search that is running.
    HWND list = Item(CTL_RESULTS);
    LPARAM at = LinePoint(line);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
}

void RightClick(LPARAM at) {
    HWND list = Item(CTL_RESULTS);
    PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageA(list, WM_RBUTTONUP, 0, at);
}

// A menu item picked by its mnemonic, on the menu opened over `line`.
void PickFromMenu(int line, char key) {
    // Set before the click is pumped, because the hook reads it when the menu opens, and put back
    // to 0 afterwards so that a later menu is answered with Escape.
    MenuAnswer = (WPARAM)key;
    RightClick(LinePoint(line));
    Pump();
    MenuAnswer = 0;
}

// Posted key messages do not change the thread's keyboard state, which GetKeyState reads, so a
// held Ctrl or Shift has to be set here. The high bit, 0x80, means down.
void SetKeyDown(int key, bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[key] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Ctrl+C on the list, through the dialog's keyboard handling.
void PressCtrlC() {
    SetKeyDown(VK_CONTROL, true);
    // Ctrl must stay down until Pump has handled this message; released earlier, the key would be
    // a plain C.
    PostMessageA(Item(CTL_RESULTS), WM_KEYDOWN, 'C', 1);
    Pump();
    SetKeyDown(VK_CONTROL, false);
    Pump();
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so the dialog is not told of the change.
void Select(int line) { SendMessageA(Item(CTL_RESULTS), LB_SETCURSEL, (WPARAM)line, 0); }

// 87 characters with the last slash, or 98 with "far.trxopen", which is long enough for the list
// to shorten the path with "....".
std::string LongDirectory() {
    return "deep/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/";
}

// ---------------------------------------------------------------- opening

TEST_F(ResultActions, EachKindOfLineOpensItsFileOrNothing) {
    std::string longFile = LongDirectory() + "far.trxopen";
    tree_.File(longFile, "hello far\n");
    tree_.File("locked.trxopen", "hello\n");
    for (int i = 0; i < 3; i++) tree_.File("many/f" + std::to_string(i) + ".trxopen", "hello\n");
    std::string hit = tree_.Path("hit.trxopen");
    HANDLE held = INVALID_HANDLE_VALUE;
    // The searches are stored as functions because they need the dialog, which opens only after
    // this table is built. They run one by one in the loop below.
    struct Case {
        const char* name;
        std::function<void()> search;
        int line;                // -1: the last line
        std::string lineStart;   // what the line begins with, to show the case is the one meant
        std::string opens;       // "" for nothing
    } cases[] = {
        {"match line", [&] { Search("hit.trxopen", "hello"); }, 0, "hit.trxopen:  hello one", hit},
        {"header line", [&] { Search("hit.trxopen", "hello", {CTL_ALL_LINES}); }, 0, "hit.trxopen:", hit},
        {"indented line under its header", [&] { Search("miss.trxopen hit.trxopen", "hello", {CTL_ALL_LINES}); },
         2, "  ", hit},
        {"listed path", [&] { Search("hit.trxopen", ""); }, 0, "hit.trxopen", hit},
        {"no-match line", [&] { Search("miss.trxopen", "hello", {CTL_LIST_NONMATCHING}); }, 0,
         "miss.trxopen:  ** No match **", tree_.Path("miss.trxopen")},
        {"fitted path", [&] { Search(Native(longFile), "hello"); }, 0, "deep\\aaaaaaaaaaaaaaaaaaaaaaaaaaa....bbbb",
         tree_.Path(longFile)},
        {"not found", [&] { Search("gone*.trxopen", "hello"); }, 0, "gone*.trxopen:  ** Not found **", ""},
        {"unavailable",
         [&] {
             // Share mode 0 makes other opens of the file fail, so the search cannot read it. The
             // handle is closed before the double click, so it is the kind of line, not the lock,
             // that keeps the file from being opened.
             held = CreateFileA(tree_.Path("locked.trxopen").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
             Search("locked.trxopen", "hello");
             CloseHandle(held);
         },
         0, "locked.trxopen:  ** Unavailable **", ""},
        {"terminated",
         [&] {
             // Posting the search command again during the run stops it, which leaves the
             // terminated line last in the list. The callback is removed afterwards so that it
             // does not act on another search.
             Probe.onLine = [](int line) { if (line == 1) PostCommand(CTL_SEARCH); };
             Search("many\\*.trxopen", "hello");
             Probe.onLine = nullptr;
         },
         -1, TERMINATED_TEXT, ""},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.search();
        Strings lines = ResultLines();
        ASSERT_FALSE(lines.empty());
        // -1 becomes the last index, so a list of 2 lines gives 1. The check after it guards the
        // indexing.
        int line = c.line < 0 ? (int)lines.size() - 1 : c.line;
        ASSERT_LT(line, (int)lines.size());
        // rfind from position 0 can match only at the start, so this is a test for a prefix.
        ASSERT_EQ(lines[(size_t)line].rfind(c.lineStart, 0), 0u) << lines[(size_t)line];
        DoubleClick(line);
        Pump();
        // A case that opens nothing costs the full 1500 ms, since only time can show it. The
        // others go on as soon as the record appears.
        std::string opened = Opened(c.opens.empty() ? kNoOpenWaitMs : 10000);
        EXPECT_EQ(Lower(opened), Lower(c.opens));
        EXPECT_TRUE(Log.boxes.empty()) << Log.boxes.size();
        Log.boxes.clear();
    }
    // The terminated case is the last in the table, so its lines are still in the list here.
    EXPECT_EQ(ResultLines().back(), TERMINATED_TEXT) << "opening changed nothing in the list";
}

TEST_F(ResultActions, DoubleClickBelowTheLastLineOpensNothing) {
    OpenWindow();
    Search("hit.trxopen", "hello");
    // A line is selected on purpose: if the double click acted on the selection and not on the
    // point under the mouse, hit.trxopen would open and the test would fail.
    Select(0);
    RECT client;
    GetClientRect(Item(CTL_RESULTS), &client);
    HWND list = Item(CTL_RESULTS);
    LPARAM below = MAKELPARAM(10, client.bottom - 4);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, below);
    PostMessageA(list, WM_LBUTTONUP, 0, below);
    Pump();
    EXPECT_EQ(Opened(kNoOpenWaitMs), "");
}

TEST_F(ResultActions, FileRemovedAfterTheSearchShowsABoxAndTheDialogGoesOn) {
    OpenWindow();
    Search("hit.trxopen", "hello");
    // The line stays in the list while its file is gone, so the failure comes only when the line
    // is opened.
    ASSERT_TRUE(DeleteFileA(tree_.Path("hit.trxopen").c_str()));
    DoubleClick(0);
    Pump();
    ASSERT_EQ(Log.boxes.size(), 1u);
    EXPECT_EQ(Log.boxes[0].caption, VERSION_TEXT);
    EXPECT_EQ(Lower(Log.boxes[0].text), Lower("File not found \"" + tree_.Path("hit.trxopen") + "\""));
    EXPECT_EQ(Log.boxes[0].owner, MainWindow);
    EXPECT_EQ(Opened(kNoOpenWaitMs), "");
    Search("miss.trxopen", "nothing");
    EXPECT_EQ(ResultLines(), Strings{"miss.trxopen:  nothing"});
}

TEST_F(ResultActions, MenuOpenOpensTheSelectedLinesFile) {
    OpenWindow();
    Search("miss.trxopen hit.trxopen", "hello", {CTL_LIST_NONMATCHING});
    PickFromMenu(1, 'o');
    EXPECT_EQ(Lower(Opened(10000)), Lower(tree_.Path("hit.trxopen")));
    EXPECT_EQ(MenusSeen.size(), 1u);
}

// Notepad under Wine, for a type without an association and for a program
// type, which is shown rather than run.
TEST_F(ResultActions, NotepadOpensUnassociatedAndProgramFiles) {
    tree_.File("plain.zq7", "hello plain\n");
    // Running the batch file would create ran.txt, whose absence is checked at the end. Its text
    // also contains "hello", so the search lists it.
    tree_.File("run.bat", "echo hello > ran.txt\r\n");
    OpenWindow();
    for (const char* name : {"plain.zq7", "run.bat"}) {
        SCOPED_TRACE(name);
        Search(name, "hello");
        DoubleClick(0);
        Pump();
        HWND notepad = NULL;
        std::string wanted = Lower(name);
        WaitFor([&] {
            // Cleared on every try, so a window found once but since gone or retitled does not
            // count.
            notepad = NULL;
            // Goes through all top-level Notepad windows, because one that was open before the
            // test could come first.
            for (HWND w = FindWindowA("Notepad", NULL); w != NULL; w = FindWindowExA(NULL, w, "Notepad", NULL)) {
                char title[512] = "";
                GetWindowTextA(w, title, sizeof title);
                if (Lower(title).find(wanted) != std::string::npos) notepad = w;
            }
            return notepad != NULL;
        }, 20000);
        ASSERT_NE(notepad, (HWND)NULL) << "no Notepad window for the file";
        PostMessageA(notepad, WM_CLOSE, 0, 0);
        WaitFor([&] { return !IsWindow(notepad); }, 10000);
        EXPECT_FALSE(IsWindow(notepad));
        EXPECT_TRUE(Log.boxes.empty());
    }
    EXPECT_FALSE(FileExists(tree_.Path("ran.txt"))) << "the batch file was run";
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM all) {
    ((std::vector<HWND>*)all)->push_back(window);
    return TRUE;
}

// A snapshot of the handles; a window may close at any time after it is taken.
std::vector<HWND> TopWindows() {
    std::vector<HWND> all;
    EnumWindows(CollectWindow, (LPARAM)&all);
    return all;
}

// The folder opens in the shell's folder window (Explorer), which the test then closes.
TEST_F(ResultActions, OpenContainingFolderShowsTheFilesFolder) {
    tree_.File("inner dir/inner.trxopen", "hello\n");
    OpenWindow();
    Search("\"inner dir\\inner.trxopen\"", "hello");
    // Taken before the menu is used, so that a window already showing a folder of the same name is
    // neither accepted as the result nor closed by the test.
    std::vector<HWND> before = TopWindows();
    PickFromMenu(0, 'f');
    HWND folder = NULL;
    WaitFor([&] {
        for (HWND w : TopWindows()) {
            bool old = false;
            for (HWND b : before) old = old || b == w;
            char cls[64] = "", title[512] = "";
            GetClassNameA(w, cls, sizeof cls);
            GetWindowTextA(w, title, sizeof title);
            if (!old && std::string(cls) == "ExplorerWClass" && Lower(title) == "inner dir") folder = w;
        }
        return folder != NULL;
    }, 20000);
    ASSERT_NE(folder, (HWND)NULL) << "no folder window for \"inner dir\"";
    EXPECT_TRUE(Log.boxes.empty());
    EXPECT_EQ(Opened(0), "") << "the file itself is not opened";
    PostMessageA(folder, WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindow(folder); }, 10000);
}

// ---------------------------------------------------------------- copying

TEST_F(ResultActions, CopiesCarryFullPathsInListOrderWithTheStatusLineLast) {
    std::string longFile = LongDirectory() + "far.trxopen";
    tree_.File(longFile, "hello far\n");
    std::string longShown = Native(longFile);
    OpenWindow();
    Search("hit.trxopen " + Native(longFile), "hello", {CTL_ALL_LINES, CTL_LINE_NUMBERS});
    Strings lines = ResultLines();
    ASSERT_EQ(lines.size(), 5u);
    ASSERT_NE(lines[3].find("...."), std::string::npos) << "the long path is fitted: " << lines[3];
    Strings copied = {"hit.trxopen:", lines[1], lines[2], longShown + ":", lines[4]};

    // Ctrl+C on the fitted header, and on an indented line, which shows no
    // path: copied alone it says its file's, as the header gives it.
    Select(3);
    PressCtrlC();
    EXPECT_EQ(ClipboardText(), copied[3]);
    Select(4);
    PressCtrlC();
    EXPECT_EQ(ClipboardText(), longShown + ":" + lines[4]);
    PickFromMenu(1, 'c');
    EXPECT_EQ(ClipboardText(), "hit.trxopen:" + lines[1]);
    // The menu's Copy line.
    PickFromMenu(3, 'c');
    EXPECT_EQ(ClipboardText(), copied[3]);

    PickFromMenu(0, 'a');
    std::string all;
    for (const std::string& line : copied) all += line + "\r\n";
    all += "Completed  (2 files found)";
    EXPECT_EQ(ClipboardText(), all);
    EXPECT_EQ(ResultLines(), lines) << "copying changed nothing in the list";
}

// Text as files hold it today: UTF-8 (without and with a mark), UTF-16 and
// Latin-1 beside a name in the ANSI code page. The list shows each line as
// Unicode text (read back as such), the copies carry both the ANSI and the
// Unicode text, and a UTF-16 file opens from its line.
TEST_F(ResultActions, Utf8AndUtf16LinesAreShownAndCopiedAsUnicodeText) {
    const std::string cafe = "caf\xC3\xA9";
    const std::string grin = "\xF0\x9F\x98\x80";
    tree_.File("a8.trxopen", "x " + cafe + "\n");
    tree_.File("b8.trxopen", "\xEF\xBB\xBFg " + grin + " " + cafe + "\n");
    tree_.File("c16.trxopen", std::string("\xFF\xFEy\0 \0c\0a\0f\0\xE9\0\r\0\n\0", 18));
    tree_.File("d1.trxopen", "z caf\xE9\n");
    tree_.File("caf\xE9.trxopen", "w " + cafe + "\n");   // the name in the ANSI code page
    OpenWindow();
    Search("a8.trxopen b8.trxopen c16.trxopen d1.trxopen caf\xE9.trxopen", "caf");
    const Strings unicode = {"a8.trxopen:  x " + cafe, "b8.trxopen:  g " + grin + " " + cafe,
                             "c16.trxopen:  y " + cafe, "d1.trxopen:  z " + cafe,
                             cafe + ".trxopen:  w " + cafe};
    EXPECT_EQ(ResultLinesAsUtf8(), unicode);
    // As ANSI text the same lines read in the code page, each UTF-16 unit it
    // cannot hold (here the two of a surrogate pair) as ?.
    const Strings ansi = {"a8.trxopen:  x caf\xE9", "b8.trxopen:  g ?? caf\xE9", "c16.trxopen:  y caf\xE9",
                          "d1.trxopen:  z caf\xE9", "caf\xE9.trxopen:  w caf\xE9"};
    EXPECT_EQ(ResultLines(), ansi);

    Select(1);
    PressCtrlC();
    EXPECT_EQ(ClipboardUnicodeAsUtf8(), unicode[1]);
    EXPECT_EQ(ClipboardText(), ansi[1]);
    PickFromMenu(0, 'a');
    std::string all, allAnsi;
    for (size_t i = 0; i < unicode.size(); i++) {
        all += unicode[i] + "\r\n";
        allAnsi += ansi[i] + "\r\n";
    }
    EXPECT_EQ(ClipboardUnicodeAsUtf8(), all + "Completed  (5 files found)");
    EXPECT_EQ(ClipboardText(), allAnsi + "Completed  (5 files found)");

    DoubleClick(2);
    EXPECT_EQ(Lower(Opened(10000)), Lower(tree_.Path("c16.trxopen")));
    DoubleClick(4);
    EXPECT_EQ(Lower(Opened(10000)), Lower(tree_.Path("caf\xE9.trxopen")));

    // A name the code page cannot hold comes as ? in its place: that name
    // opens nothing, and the file is listed as unavailable.
    std::wstring wide = L"zh\x0416.trxopen";
    HANDLE made = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(made, "caf\n", 4, &wrote, NULL);
    CloseHandle(made);
    Search("zh*.trxopen", "caf");
    EXPECT_EQ(ResultLines(), (Strings{"zh?.trxopen:  ** Unavailable **"}));
}

// An expression typed in the dialog is ANSI text: one with a letter outside
// ASCII finds its word in an ANSI file and in UTF-8 and UTF-16 files alike,
// each file listed once, and a file without it once as not matching.
TEST_F(ResultActions, ANonAsciiExpressionFindsItsWordInAnsiUtf8AndUtf16Files) {
    const std::string cafe = "caf\xC3\xA9";
    tree_.File("a8.trxopen", "x " + cafe + "\nmore " + cafe + "\n");
    tree_.File("b8.trxopen", "\xEF\xBB\xBF" + cafe + " first\n");
    tree_.File("c16.trxopen", std::string("\xFF\xFEy\0 \0c\0a\0f\0\xE9\0\r\0\n\0", 18));
    tree_.File("d1.trxopen", "z caf\xE9\n");
    tree_.File("e.trxopen", "cafe, no accent\n");
    OpenWindow();
    const std::string files = "a8.trxopen b8.trxopen c16.trxopen d1.trxopen e.trxopen";
    struct Case {
        std::string text;
        std::vector<int> boxes;
        Strings lines;
    } cases[] = {
        {"caf\xE9", {CTL_LIST_NONMATCHING},
         {"a8.trxopen:  x " + cafe, "b8.trxopen:  " + cafe + " first", "c16.trxopen:  y " + cafe,
          "d1.trxopen:  z " + cafe, "e.trxopen:  ** No match **"}},
        {"<caf\xE9", {CTL_ALL_LINES, CTL_LINE_NUMBERS},
         {"b8.trxopen:", "  [1]  " + cafe + " first"}},
        {"caf\xE9>", {CTL_ALL_LINES, CTL_LINE_NUMBERS},
         {"a8.trxopen:", "  [1]  x " + cafe, "  [2]  more " + cafe, "c16.trxopen:", "  [1]  y " + cafe,
          "d1.trxopen:", "  [1]  z " + cafe}},
        // In ASCII alone the expression is searched once, as typed.
        {"caf", {CTL_LIST_NONMATCHING},
         {"a8.trxopen:  x " + cafe, "b8.trxopen:  " + cafe + " first", "c16.trxopen:  y " + cafe,
          "d1.trxopen:  z " + cafe, "e.trxopen:  cafe, no accent"}},
    };
    for (const Case& c : cases) {
        Search(files, c.text, c.boxes);
        EXPECT_EQ(ResultLinesAsUtf8(), c.lines) << c.text;
    }
}

// Another program that holds the clipboard a moment (here another thread)
// delays the copy; it is not lost.
DWORD WINAPI HoldClipboard(void* opened) {
    if (!OpenClipboard(NULL)) return 1;
    SetEvent((HANDLE)opened);
    Sleep(200);
    CloseClipboard();
    return 0;
}

TEST_F(ResultActions, CopyWaitsForAClipboardHeldAMoment) {
    OpenWindow();
    Search("hit.trxopen", "hello");
    HANDLE opened = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE holder = CreateThread(NULL, 0, HoldClipboard, opened, 0, NULL);
    ASSERT_EQ(WaitForSingleObject(opened, 5000), WAIT_OBJECT_0);
    Select(0);
    PressCtrlC();
    WaitForSingleObject(holder, 5000);
    CloseHandle(holder);
    CloseHandle(opened);
    EXPECT_EQ(ClipboardText(), "hit.trxopen:  hello one");
}

TEST_F(ResultActions, DuringASearchOpenAndCopiesWorkAndTheListStaysWhole) {
    for (int i = 0; i < 5; i++) tree_.File("many/f" + std::to_string(i) + ".trxopen", "hello\n");
    OpenWindow();
    std::string allSoFar;
    Probe.onLine = [&](int line) {
        // When the callback gets 2, the list holds the lines of f0 and f1, which is what the copy
        // is compared with.
        if (line != 2) return;
        PickFromMenu(0, 'a');
        allSoFar = ClipboardText();
        // Only posted here, while the menu pick above pumps the queue inside the callback. The
        // double click is handled later, and its record is read after the search.
        DoubleClick(1);
    };
    Search("many\\*.trxopen", "hello");
    Probe.onLine = nullptr;
    EXPECT_EQ(allSoFar, "many\\f0.trxopen:  hello\r\nmany\\f1.trxopen:  hello") << "what was there, no status line yet";
    EXPECT_EQ(Lower(Opened(10000)), Lower(tree_.Path("many\\f1.trxopen")));
    EXPECT_EQ(ResultLines().size(), 5u);
    EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "Completed  (5 files found)");
}

// ---------------------------------------------------------------- saving

// Save results writes what Copy all copies, byte for byte, for a result far
// larger than one piece or one block; the file is named in the real Save As
// dialog, which leaves the start directory current.
TEST_F(ResultActions, SaveResultsWritesWhatCopyAllCopies) {
    const int kLines = 78000;
    std::string big;
    for (int i = 0; i < kLines; i++) big += "hello " + std::to_string(i) + "\n";
    tree_.File("big.trxopen", big);
    TempTree out;
    std::string saved = out.Path("saved.txt");
    ArmWatchdog(TestName().c_str(), 240);   // a list this long is slow to read under Wine
    OpenWindow();
    Search("hit.trxopen big.trxopen", "hello", {CTL_ALL_LINES, CTL_LINE_NUMBERS});
    ASSERT_EQ(SendMessageA(Item(CTL_RESULTS), LB_GETCOUNT, 0, 0), kLines + 4);
    PickFromMenu(0, 'a');
    std::string all = ClipboardText();
    ASSERT_EQ(all.substr(0, 21), "hit.trxopen:\r\n  [1]  ");
    ASSERT_EQ(all.substr(all.size() - 28), "\r\nCompleted  (2 files found)");

    std::string start = CurrentDirectory();
    Log.openSteps = {saved};
    PickFromMenu(0, 's');
    EXPECT_EQ(Log.openDialogs, 1);
    EXPECT_TRUE(Log.boxes.empty());
    EXPECT_EQ(ReadFileText(saved), all);
    EXPECT_EQ(CurrentDirectory(), start);

    // Saved again over the same file: the dialog asks first; Yes replaces it.
    // A second search's smaller result leaves nothing of the first behind.
    Search("hit.trxopen", "hello");
    Log.openSteps = {saved};
    Log.answers = {IDYES};
    PickFromMenu(0, 's');
    ASSERT_EQ(Log.boxes.size(), 1u);
    EXPECT_EQ(ReadFileText(saved), "hit.trxopen:  hello one\r\nCompleted  (1 file found)");

    // Cancelled: nothing written.
    Log.boxes.clear();
    Log.openSteps = {"<cancel>"};
    DeleteFileA(saved.c_str());
    PickFromMenu(0, 's');
    EXPECT_FALSE(FileExists(saved));
    EXPECT_TRUE(Log.boxes.empty());
}

TEST_F(ResultActions, SaveResultsToAFileThatCannotBeWrittenSaysSo) {
    TempTree out;
    std::string saved = out.Path("held.txt");
    OpenWindow();
    Search("hit.trxopen", "hello");
    HANDLE held = CreateFileA(saved.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Log.openSteps = {saved};
    Log.answers = {IDYES, IDOK};   // replace it; then the failure's box
    PickFromMenu(0, 's');
    CloseHandle(held);
    ASSERT_EQ(Log.boxes.size(), 2u);
    EXPECT_EQ(Log.boxes[1].caption, VERSION_TEXT);
    EXPECT_EQ(Lower(Log.boxes[1].text), Lower("The results could not be saved to \"" + saved + "\""));
    EXPECT_EQ(ReadFileText(saved), "") << "the file another program holds is left alone";
}

// ---------------------------------------------------------------- the editor

// The user's editor, set in the Editor dialog, opens every kind of line at
// its line: a match's own (counted also when the list shows no numbers), 1
// for a header, a listed path or a file without a match. The stand-in
// editor records its arguments.
TEST_F(ResultActions, EditorOpensEachKindOfLineAtItsLine) {
    tree_.File("inner dir/spaced.trxopen", "nothing\nhello spaced\n");
    std::string recorder = ProgramDirectory() + "\\open_recorder.exe";
    std::string hit = tree_.Path("hit.trxopen");
    std::string command = "\"" + recorder + "\" -n%line% \"%path%\"";
    OpenWindow();
    Log.editorAnswers = {{command, true}};
    PickFromMenu(0, 'e');
    ASSERT_EQ(Log.editorShown.size(), 1u);
    EXPECT_EQ(Log.editorShown[0].command, "");
    EXPECT_FALSE(Log.editorShown[0].use);
    struct Case {
        const char* name;
        std::function<void()> search;
        int line;
        std::string lineStart;
        std::string opens;
    } cases[] = {
        {"match line", [&] { Search("hit.trxopen", "two"); }, 0, "hit.trxopen:  hello two", "-n3\n" + hit},
        {"header line", [&] { Search("hit.trxopen", "hello", {CTL_ALL_LINES}); }, 0, "hit.trxopen:", "-n1\n" + hit},
        {"indented line", [&] { Search("hit.trxopen", "hello", {CTL_ALL_LINES}); }, 2, "  hello two",
         "-n3\n" + hit},
        {"listed path", [&] { Search("hit.trxopen", ""); }, 0, "hit.trxopen", "-n1\n" + hit},
        {"no-match line", [&] { Search("miss.trxopen", "hello", {CTL_LIST_NONMATCHING}); }, 0,
         "miss.trxopen:  ** No match **", "-n1\n" + tree_.Path("miss.trxopen")},
        {"path with a blank", [&] { Search("\"inner dir\\spaced.trxopen\"", "hello"); }, 0, "inner dir",
         "-n2\n" + tree_.Path("inner dir\\spaced.trxopen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.search();
        Strings lines = ResultLines();
        ASSERT_LT(c.line, (int)lines.size());
        ASSERT_EQ(lines[(size_t)c.line].rfind(c.lineStart, 0), 0u) << lines[(size_t)c.line];
        DoubleClick(c.line);
        Pump();
        EXPECT_EQ(Lower(Opened(10000)), Lower(c.opens));
        EXPECT_TRUE(Log.boxes.empty()) << Log.boxes.size();
        Log.boxes.clear();
    }

    // A %path% outside quotes is quoted: the path stays one argument. The menu's Open goes there too.
    Log.editorAnswers = {{"\"" + recorder + "\" %path% +%LINE%", true}};
    PickFromMenu(0, 'e');
    PickFromMenu(0, 'o');
    EXPECT_EQ(Lower(Opened(10000)), Lower(tree_.Path("inner dir\\spaced.trxopen") + "\n+2"));

    // The dialog shows the setting again; Cancel keeps it; unchecked, Open is
    // the type's own program again, with the path alone.
    PickFromMenu(0, 'e');
    ASSERT_EQ(Log.editorShown.size(), 3u);
    EXPECT_EQ(Log.editorShown[2].command, "\"" + recorder + "\" %path% +%LINE%");
    EXPECT_TRUE(Log.editorShown[2].use);
    Log.editorAnswers = {{command, false}};
    PickFromMenu(0, 'e');
    Search("hit.trxopen", "two");
    DoubleClick(0);
    Pump();
    EXPECT_EQ(Lower(Opened(10000)), Lower(hit));
}

// What the command names is run only as a program file found without the
// searched tree; what cannot be run safely gets a box and starts nothing.
TEST_F(ResultActions, EditorCommandsThatCannotRunSafelyAreRefused) {
    std::string recorder = ProgramDirectory() + "\\open_recorder.exe";
    ASSERT_TRUE(CopyFileA(recorder.c_str(), tree_.Path("planted.exe").c_str(), FALSE));
    tree_.File("sub/x.txt", "");
    ASSERT_TRUE(CopyFileA(recorder.c_str(), tree_.Path("sub\\planted.exe").c_str(), FALSE));
    tree_.File("run.bat", "echo hello > ran.txt\r\n");
    std::string hit = tree_.Path("hit.trxopen");
    std::string many;
    for (int i = 0; i < 40; i++) many += " %path%";
    struct Case {
        std::string command;
        std::string box;
    } cases[] = {
        {"planted.exe %path%", "The editor's program was not found: \"planted.exe\""},
        {"planted %path%", "The editor's program was not found: \"planted\""},
        {"sub\\planted.exe %path%", "The editor's program was not found: \"sub\\planted.exe\""},
        {".\\planted.exe %path%", "The editor's program was not found: \".\\planted.exe\""},
        {"\"" + tree_.Path("run.bat") + "\" %path%", "The editor's program was not found: \"" + tree_.Path("run.bat") + "\""},
        {"\"" + recorder + " %path%", "The editor's program was not found: \"\"" + recorder + " %path%\""},
        {"\"" + recorder + "\"" + many, "The editor's command line is too long for \"" + hit + "\""},
    };
    OpenWindow();
    Search("hit.trxopen", "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Log.editorAnswers = {{c.command, true}};
        PickFromMenu(0, 'e');
        Log.boxes.clear();
        DoubleClick(0);
        Pump();
        ASSERT_EQ(Log.boxes.size(), 1u);
        EXPECT_EQ(Lower(Log.boxes[0].text), Lower(c.box));
        EXPECT_EQ(Log.boxes[0].caption, VERSION_TEXT);
        EXPECT_EQ(Opened(kNoOpenWaitMs), "");
    }
    EXPECT_FALSE(FileExists(tree_.Path("ran.txt"))) << "the batch file was run";
}

// ---------------------------------------------------------------- the menu and keys

TEST_F(ResultActions, MenuOpensFromMouseAndKeysWithItsItems) {
    OpenWindow();
    // The separator is the item without text.
    const std::vector<MenuItem> enabled = {{"&Open", false},
                                           {"Open containing &folder", false},
                                           {"", false},
                                           {"&Copy line\tCtrl+C", false},
                                           {"Copy &all results", false},
                                           {"", false},
                                           {"&Save results...", false},
                                           {"", false},
                                           {"&Editor...", false}};
    // Before any search: nothing to open, copy or save; the editor can be named.
    RightClick(MAKELPARAM(10, 10));
    Pump();
    ASSERT_EQ(MenusSeen.size(), 1u);
    for (const MenuItem& item : MenusSeen[0])
        if (!item.text.empty()) {
            EXPECT_EQ(item.grayed, item.text != "&Editor...") << item.text;
        }

    Search("hit.trxopen", "hello");
    Select(0);
    struct Case {
        const char* name;
        std::function<void()> press;
    } cases[] = {
        {"right click", [] { RightClick(LinePoint(0)); }},
        {"menu key", [] { PostMessageA(Item(CTL_RESULTS), WM_KEYDOWN, VK_APPS, 1); }},
        {"Shift+F10",
         [] {
             SetKeyDown(VK_SHIFT, true);
             PostMessageA(Item(CTL_RESULTS), WM_SYSKEYDOWN, VK_F10, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenusSeen.clear();
        c.press();
        Pump();
        SetKeyDown(VK_SHIFT, false);
        ASSERT_EQ(MenusSeen.size(), 1u);
        ASSERT_EQ(MenusSeen[0].size(), enabled.size());
        for (size_t i = 0; i < enabled.size(); i++) {
            EXPECT_EQ(MenusSeen[0][i].text, enabled[i].text);
            if (!enabled[i].text.empty()) {
                EXPECT_FALSE(MenusSeen[0][i].grayed) << enabled[i].text;
            }
        }
    }
    // F10 alone is not the menu's key.
    MenusSeen.clear();
    PostMessageA(Item(CTL_RESULTS), WM_SYSKEYDOWN, VK_F10, 1);
    Pump();
    EXPECT_TRUE(MenusSeen.empty());
    EXPECT_EQ(Opened(0), "");
}

TEST_F(ResultActions, F1OpensHelpExceptDuringARun) {
    WNDCLASSA help = {};
    help.lpfnWndProc = HelpProc;
    help.hInstance = GetModuleHandleA(NULL);
    help.lpszClassName = "MS_WINHELP";
    RegisterClassA(&help);
    // The window must exist before F1 is pressed, or WinHelp would start the real help program.
    HelpWindow = CreateWindowA("MS_WINHELP", "", 0, 0, 0, 0, 0, NULL, NULL, help.hInstance, NULL);
    ASSERT_NE(HelpWindow, (HWND)NULL);
    HelpCommands.clear();
    for (int i = 0; i < 3; i++) tree_.File("many/f" + std::to_string(i) + ".trxopen", "hello\n");
    OpenWindow();
    PostKey(CTL_FILES, VK_F1);
    Pump();
    EXPECT_EQ(HelpCommands, std::vector<unsigned>{HELP_CONTENTS});
    Probe.onLine = [](int line) { if (line == 1) PostKey(CTL_RESULTS, VK_F1); };
    Search("many\\*.trxopen", "hello");
    Probe.onLine = nullptr;
    // Still the one command from before the run: the key pressed during the search added none.
    EXPECT_EQ(HelpCommands, std::vector<unsigned>{HELP_CONTENTS}) << "Help is disabled during a run";
    PostKey(CTL_RESULTS, VK_F1);
    Pump();
    // The extra parentheses are needed because the macro would otherwise take the comma inside the
    // braces as the start of another argument.
    EXPECT_EQ(HelpCommands, (std::vector<unsigned>{HELP_CONTENTS, HELP_CONTENTS}));
    // The dialog closes while the help window still exists, so a help command sent on the way out
    // would also arrive there. The window then goes before its class, which cannot be unregistered
    // while a window uses it.
    CloseAndRun();
    DestroyWindow(HelpWindow);
    UnregisterClassA("MS_WINHELP", help.hInstance);
}

}  // namespace
