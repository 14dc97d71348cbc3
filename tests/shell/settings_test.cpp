// What the window keeps between runs in TRAWLEX.INI, through the real
// start-up and dialog: written when the window closes, read when the next
// one opens, a command line presetting the fields and boxes over it, and a
// damaged, cut or oversized file giving the defaults without a box.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/dialog_driver.h"
#include "shell/editor.h"
#include "shell/result_actions.h"
#include "shell/settings.h"
#include "support/temp_tree.h"

namespace {

typedef std::vector<std::string> Strings;

const int kBoxes[] = {CTL_SUBDIRS, CTL_CASE_SENSITIVE, CTL_LIST_NONMATCHING,
                      CTL_ALL_LINES, CTL_LINE_NUMBERS, CTL_FAST_RESPONSE};

std::vector<bool> Boxes() {
    std::vector<bool> on;
    for (int id : kBoxes) on.push_back(Checked(id));
    return on;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

class Settings : public ::testing::Test {
protected:
    Settings() : cwd_(tree_.Root()) {}

    void SetUp() override {
        ResetDriver();
        ArmWatchdog("Settings", 60);
        tree_.File("a.txt", "hello\n");
    }

    void TearDown() override {
        if (IsWindow(MainWindow)) CloseAndRun();
        DeleteFileA(SettingsFile().c_str());
        ArmWatchdog("", 0);
    }

    void OpenWindow(const std::string& commandLine = "") {
        ASSERT_TRUE(Open(commandLine));
        Pump();
    }

    void Search(const std::string& files, const std::string& text) {
        SetItemText(CTL_FILES, files);
        SetItemText(CTL_TEXT, text);
        PostCommand(CTL_SEARCH);
        Pump();
    }

    // The editor as the Editor dialog shows it when it opens, which then is cancelled.
    DriverLog::EditorValues ShownEditor() {
        size_t before = Log.editorShown.size();
        PostCommand(CMD_EDITOR);
        Pump();
        return Log.editorShown.size() > before ? Log.editorShown.back() : DriverLog::EditorValues{"<none>", false};
    }

    TempTree tree_;
    ScopedCwd cwd_;
};

TEST_F(Settings, WrittenAtCloseAndReadAtTheNextStart) {
    // Entries with blanks and quotes at their ends come back as they were.
    const Strings files = {"\"my dir\\*.c\"", " a.txt", "a.txt"};
    const Strings texts = {"", "\"quoted\"", "hello"};
    OpenWindow();
    EXPECT_EQ(History(CTL_FILES), Strings{}) << "a first run keeps nothing";
    Search("a.txt", "hello");
    Search(" a.txt", "\"quoted\"");
    SetCheck(CTL_SUBDIRS, true);
    SetCheck(CTL_LINE_NUMBERS, true);
    Search("\"my dir\\*.c\"", "");
    SetCheck(CTL_FAST_RESPONSE, true);   // checked after the last search: kept too
    Log.editorAnswers = {{"notepad.exe -n%line% \"%path%\"", true}};
    PostCommand(CMD_EDITOR);
    Pump();
    ASSERT_EQ(CloseAndRun(), 0);
    EXPECT_TRUE(Log.boxes.empty());

    OpenWindow();
    EXPECT_EQ(History(CTL_FILES), files);
    EXPECT_EQ(History(CTL_TEXT), texts);
    EXPECT_EQ(ItemText(CTL_FILES), "") << "the fields start empty";
    EXPECT_EQ(Boxes(), (std::vector<bool>{true, false, false, false, true, true}));
    DriverLog::EditorValues editor = ShownEditor();
    EXPECT_EQ(editor.command, "notepad.exe -n%line% \"%path%\"");
    EXPECT_TRUE(editor.use);
    // A search adds to the kept history as to any other.
    Search("b.txt", "hello");
    EXPECT_EQ(History(CTL_FILES), (Strings{"b.txt", files[0], files[1], files[2]}));
    ASSERT_EQ(CloseAndRun(), 0);

    // A command line presets the fields and the boxes alone, over what was
    // kept; the histories and the editor are there as before.
    OpenWindow("/c hello a.txt");
    EXPECT_EQ(ItemText(CTL_FILES), "a.txt");
    EXPECT_EQ(Boxes(), (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(History(CTL_FILES), (Strings{"b.txt", files[0], files[1], files[2]}));
    EXPECT_TRUE(ShownEditor().use);
    EXPECT_TRUE(Log.boxes.empty());
}

TEST_F(Settings, HistoriesKeepTheNewestEntries) {
    OpenWindow();
    for (int i = 0; i < KEPT_HISTORY_ENTRIES + 4; i++) Search("f" + std::to_string(i) + ".txt", "hello");
    ASSERT_EQ(CloseAndRun(), 0);
    OpenWindow();
    Strings kept = History(CTL_FILES);
    ASSERT_EQ(kept.size(), (size_t)KEPT_HISTORY_ENTRIES);
    EXPECT_EQ(kept.front(), "f" + std::to_string(KEPT_HISTORY_ENTRIES + 3) + ".txt");
    EXPECT_EQ(kept.back(), "f4.txt");
    EXPECT_EQ(History(CTL_TEXT), Strings{"hello"});
}

// A file that is damaged, cut or far too large: every value that does not
// read whole and well formed keeps its default; nothing overflows, no box
// is shown, and a search that the file might name is never started.
TEST_F(Settings, DamagedOrOversizedFilesGiveTheDefaults) {
    std::string longEntry(5000, 'x');
    std::string binary;
    for (int i = 0; i < 4096; i++) binary += (char)(i * 7 + 1);
    std::string huge;
    while (huge.size() < 4u * 1024 * 1024) huge += "[Files]\r\n1=" + std::string(900, 'z') + "\r\n";
    struct Case {
        const char* name;
        std::string file;
        Strings files;
        std::vector<bool> boxes;
        std::string editor;
        bool use;
    } cases[] = {
        {"binary", binary, {}, {false, false, false, false, false, false}, "", false},
        {"values too long and numbers that are none",
         "[Files]\r\n1=" + longEntry + "\r\n2=kept.txt\r\n3=\"" + std::string(1023, 'k') + "\"\r\n4=" +
             std::string(1024, 'c') + "\r\n[Options]\r\nBoxes=99999999999\r\n[Editor32]\r\nCommand=" + longEntry +
             "\r\nUse=1\r\n",
         {"kept.txt", std::string(1023, 'k')}, {false, false, false, false, false, false}, "", false},
        {"a start switch and a stray bit are not options",
         "[Options]\r\nBoxes=" + std::to_string(0x80 | 0x400 | 0x10) + "\r\n[Editor32]\r\nCommand=ed\r\nUse=2\r\n",
         {}, {true, false, false, false, false, false}, "ed", false},
        {"no sections", std::string(3000, '\n') + "Boxes=63\r\n1=a.txt\r\n", {}, {false, false, false, false, false, false},
         "", false},
        {"oversized", huge, {std::string(900, 'z')}, {false, false, false, false, false, false}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(SettingsFile(), c.file);
        OpenWindow();
        Strings files = History(CTL_FILES);
        if (c.files.size() == 1 && c.files[0].size() == 900) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0], c.files[0]);
        } else {
            EXPECT_EQ(files, c.files);
        }
        EXPECT_EQ(Boxes(), c.boxes);
        DriverLog::EditorValues editor = ShownEditor();
        EXPECT_EQ(editor.command, c.editor);
        EXPECT_EQ(editor.use, c.use);
        EXPECT_TRUE(Log.boxes.empty());
        EXPECT_EQ(ItemText(CTL_CURRENT_FILE), "") << "no search was started";
        ASSERT_EQ(CloseAndRun(), 0);
    }
    // What the last window wrote over the damaged file reads back whole.
    OpenWindow();
    EXPECT_EQ(History(CTL_FILES), Strings{std::string(900, 'z')});
}

// ---------------------------------------------------------------- the window's size

RECT ClientPlace(int id) {
    RECT r;
    GetWindowRect(Item(id), &r);
    MapWindowPoints(NULL, MainWindow, (POINT*)&r, 2);
    return r;
}

RECT WindowRect() {
    RECT r;
    GetWindowRect(MainWindow, &r);
    return r;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The height of a combo box's list as it drops down.
int DroppedHeight(int id) {
    SendMessageA(Item(id), CB_SHOWDROPDOWN, TRUE, 0);
    RECT dropped = {};
    SendMessageA(Item(id), CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
    SendMessageA(Item(id), CB_SHOWDROPDOWN, FALSE, 0);
    return Height(dropped);
}

// Grown by (dx, dy), the list takes all of it, the fields and labels the
// width, Browse keeps to the right and the buttons to their row, centred;
// the template's size is the smallest; maximised, the same rules hold.
TEST_F(Settings, TheWindowGrowsAndItsListTakesTheRoom) {
    OpenWindow();
    const int ids[] = {CTL_DIRECTORY, CTL_CURRENT_FILE, CTL_FILES, CTL_BROWSE, CTL_TEXT, CTL_RESULTS,
                       CTL_SEARCH, CTL_ABOUT, CTL_SUBDIRS, CTL_FAST_RESPONSE, CTL_RESULTS_CAPTION};
    std::vector<RECT> before;
    for (int id : ids) before.push_back(ClientPlace(id));
    RECT start = WindowRect();
    RECT client0;
    GetClientRect(MainWindow, &client0);
    int dropped0 = DroppedHeight(CTL_FILES), dropped1 = DroppedHeight(CTL_TEXT);
    ASSERT_GT(dropped0, 20);

    auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        RECT client;
        GetClientRect(MainWindow, &client);
        int dx = client.right - client0.right, dy = client.bottom - client0.bottom;
        ASSERT_GT(dx, 0);
        ASSERT_GT(dy, 0);
        struct Want {
            int x, y, w, h;   // what is added to the left, top, width and height
        } want[] = {{0, 0, dx, 0},  {0, 0, dx, 0},          {0, 0, dx, 0},          {dx, 0, 0, 0},
                    {0, 0, dx, 0},  {0, 0, dx, dy},         {dx / 2, dy, 0, 0},     {dx / 2, dy, 0, 0},
                    {0, 0, 0, 0},   {0, 0, 0, 0},           {0, 0, 0, 0}};
        for (size_t i = 0; i < sizeof ids / sizeof ids[0]; i++) {
            RECT now = ClientPlace(ids[i]);
            EXPECT_EQ(now.left - before[i].left, want[i].x) << ids[i];
            EXPECT_EQ(now.top - before[i].top, want[i].y) << ids[i];
            EXPECT_EQ(Width(now) - Width(before[i]), want[i].w) << ids[i];
            EXPECT_EQ(Height(now) - Height(before[i]), want[i].h) << ids[i];
        }
    };
    SetWindowPos(MainWindow, NULL, start.left, start.top, Width(start) + 151, Height(start) + 97,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    check("grown");
    ShowWindow(MainWindow, SW_MAXIMIZE);
    Pump();
    EXPECT_TRUE(IsZoomed(MainWindow));
    check("maximised");
    ShowWindow(MainWindow, SW_RESTORE);
    Pump();

    // Smaller than the template: held at the template's size, everything in place.
    SetWindowPos(MainWindow, NULL, start.left, start.top, Width(start) - 80, Height(start) - 60,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(Width(WindowRect()), Width(start));
    EXPECT_EQ(Height(WindowRect()), Height(start));
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; i++) {
        RECT now = ClientPlace(ids[i]);
        EXPECT_EQ(now.left, before[i].left) << ids[i];
        EXPECT_EQ(Width(now), Width(before[i])) << ids[i];
        EXPECT_EQ(Height(now), Height(before[i])) << ids[i];
    }
    // The dropped list of a widened field keeps its height.
    EXPECT_EQ(DroppedHeight(CTL_FILES), dropped0);
    EXPECT_EQ(DroppedHeight(CTL_TEXT), dropped1);
}

TEST_F(Settings, TheWindowsPlaceIsKeptAndAnUnlikelyOneIsNot) {
    OpenWindow();
    RECT start = WindowRect();
    SetWindowPos(MainWindow, NULL, 30, 40, Width(start) + 120, Height(start) + 90, SWP_NOZORDER);
    ASSERT_EQ(CloseAndRun(), 0);
    OpenWindow();
    RECT kept = WindowRect();
    EXPECT_EQ(kept.left, 30);
    EXPECT_EQ(kept.top, 40);
    EXPECT_EQ(Width(kept), Width(start) + 120);
    EXPECT_EQ(Height(kept), Height(start) + 90);
    EXPECT_FALSE(IsZoomed(MainWindow));
    ShowWindow(MainWindow, SW_MAXIMIZE);
    Pump();
    ASSERT_EQ(CloseAndRun(), 0);
    // Maximised again, and restored to the place it had before it was.
    OpenWindow();
    EXPECT_TRUE(IsZoomed(MainWindow));
    ShowWindow(MainWindow, SW_RESTORE);
    Pump();
    EXPECT_EQ(WindowRect().left, 30);
    EXPECT_EQ(Width(WindowRect()), Width(start) + 120);
    ASSERT_EQ(CloseAndRun(), 0);

    // Off the screen, too small or not a number: the template's place and size.
    const char* const places[] = {
        "Left=-20000\r\nTop=40\r\nWidth=600\r\nHeight=500\r\nMaximized=0\r\n",
        "Left=30\r\nTop=30000\r\nWidth=600\r\nHeight=500\r\nMaximized=1\r\n",
        "Left=30\r\nTop=40\r\nWidth=0x300\r\nHeight=500\r\nMaximized=0\r\n",
        "Left=30\r\nTop=40\r\nWidth=600\r\nHeight=500\r\nMaximized=7\r\n",
    };
    for (const char* place : places) {
        SCOPED_TRACE(place);
        WriteFile(SettingsFile(), std::string("[Window32]\r\n") + place);
        OpenWindow();
        EXPECT_EQ(Width(WindowRect()), Width(start));
        EXPECT_EQ(Height(WindowRect()), Height(start));
        EXPECT_EQ(WindowRect().left, start.left);
        EXPECT_FALSE(IsZoomed(MainWindow));
        ASSERT_EQ(CloseAndRun(), 0);
    }
    // A size below the template's is taken as the template's.
    WriteFile(SettingsFile(), "[Window32]\r\nLeft=30\r\nTop=40\r\nWidth=10\r\nHeight=10\r\nMaximized=0\r\n");
    OpenWindow();
    EXPECT_EQ(WindowRect().left, 30);
    EXPECT_EQ(Width(WindowRect()), Width(start));
    EXPECT_EQ(Height(WindowRect()), Height(start));
}

// A start directory too long for its label reads as the path fitting gives
// it, whole at the front and the end, and more of it in a wider window.
TEST_F(Settings, ALongStartDirectoryIsFittedToItsLabel) {
    std::string deep = "a directory with a long name/" + std::string(60, 'b') + "/the end";
    tree_.Dir(deep);
    ScopedCwd inside(tree_.Path(deep));
    std::string full = tree_.Path(deep);
    auto fits = [&] {
        HWND label = Item(CTL_DIRECTORY);
        std::string shown = ItemText(CTL_DIRECTORY);
        RECT r;
        GetClientRect(label, &r);
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(label, WM_GETFONT, 0, 0));
        SIZE extent = {};
        GetTextExtentPoint32A(dc, shown.c_str(), (int)shown.size(), &extent);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        EXPECT_LE(extent.cx, r.right) << shown;
        return shown;
    };
    OpenWindow();
    std::string narrow = fits();
    size_t dots = narrow.find("....");
    ASSERT_NE(dots, std::string::npos) << narrow;
    EXPECT_EQ(full.compare(0, dots, narrow, 0, dots), 0) << narrow;
    std::string tail = narrow.substr(dots + 4);
    EXPECT_EQ(full.substr(full.size() - tail.size()), tail);
    EXPECT_GE(dots * 5, (narrow.size() - 4) * 2 - 5) << "two fifths kept at the front";
    RECT start = WindowRect();
    SetWindowPos(MainWindow, NULL, 0, 0, Width(start) + 400, Height(start), SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    std::string wide = fits();
    EXPECT_GT(wide.size(), narrow.size());
    // The caption beside it reads whole on one line, left of the directory.
    RECT caption = ClientPlace(CTL_DIRECTORY_CAPTION);
    EXPECT_LE(caption.right, ClientPlace(CTL_DIRECTORY).left);
}

}  // namespace
