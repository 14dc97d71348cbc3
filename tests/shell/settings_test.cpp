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

}  // namespace
