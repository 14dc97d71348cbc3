// TRAWLEX.HLP in the platform's own help engine: opened directly, with its
// title; and through the Help button of the real programs, trawlex32.exe and
// trawlex16.exe run as processes of their own: Help must bring up the help
// engine's window on the contents topic, its jumps must lead to their topics,
// and closing the program must close that window again.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char HelpClass[] = "MS_WINHELP";   // the help engine's main window, as WinHelp finds it
const int HelpCommand = 219;

// Lines of the contents topic as the help engine shows them: its title, its
// first paragraph, entries from the start, the middle and the end.
const char* const ContentsLines[] = {"TRAWLEX searches files for lines of text", "The File(s) field",
                                     "Patterns: an overview", "Messages and what to do about them"};

std::string Caption(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool IsTextView(HWND window) {
    std::string name = ClassOf(window);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return name.find("richedit") != std::string::npos;
}

// The text of the help engine's text views, read through the window messages.
BOOL CALLBACK CollectText(HWND window, LPARAM parameter) {
    if (!IsTextView(window)) return TRUE;
    std::vector<char> text(65536, '\0');
    LRESULT length = SendMessageA(window, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)text.data());
    std::string* all = (std::string*)parameter;
    if (length > 0) all->append(text.data(), (size_t)length);
    all->append("\n");
    return TRUE;
}

std::string ShownText(HWND help) {
    std::string shown;
    EnumChildWindows(help, CollectText, (LPARAM)&shown);
    return shown;
}

struct Search {
    DWORD process;         // 0: any process
    std::string caption;   // "": any caption
    std::string className; // "": any class
    std::vector<HWND> found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter) {
    Search* search = (Search*)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search->process && owner != search->process) return TRUE;
    if (!IsWindowVisible(window)) return TRUE;
    if (!search->caption.empty() && Caption(window) != search->caption) return TRUE;
    if (!search->className.empty() && ClassOf(window) != search->className) return TRUE;
    search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevel(DWORD process, const std::string& caption, const std::string& className) {
    Search search = {process, caption, className, {}};
    EnumWindows(FindTopLevel, (LPARAM)&search);
    return search.found;
}

std::vector<HWND> HelpWindows() { return TopLevel(0, "", HelpClass); }

HWND WaitForMainWindow(DWORD process, const std::string& caption, unsigned seconds) {
    for (unsigned tries = 0; tries < seconds * 10; tries++) {
        std::vector<HWND> found = TopLevel(process, caption, "");
        if (!found.empty()) return found[0];
        Sleep(100);
    }
    return NULL;
}

bool StartsWithTitle(const std::string& shown, const std::string& title);

// The help window whose text view shows the contents topic. The help engine
// may show a window of its own before it has read the file, so every help
// window is looked at until one shows the topic.
HWND WaitForContents(unsigned seconds, std::string* seen) {
    for (unsigned tries = 0; tries < seconds * 10; tries++) {
        seen->clear();
        for (HWND help : HelpWindows()) {
            std::string shown = ShownText(help);
            *seen += "[" + Caption(help) + "] " + shown + "\n";
            bool all = StartsWithTitle(shown, "Contents");
            for (const char* line : ContentsLines) all = all && shown.find(line) != std::string::npos;
            if (all) return help;
        }
        Sleep(100);
    }
    return NULL;
}

// The first text view of a help window.
BOOL CALLBACK FindTextView(HWND window, LPARAM parameter) {
    if (!IsTextView(window)) return TRUE;
    *(HWND*)parameter = window;
    return FALSE;
}

bool StartsWithTitle(const std::string& shown, const std::string& title) {
    return shown.compare(0, title.size(), title) == 0 && shown.size() > title.size() &&
           (shown[title.size()] == '\r' || shown[title.size()] == '\n');
}

// Clicks the jump whose text is `link` in the topic shown, as a user would,
// and waits for the help engine to show the topic titled `title`.
bool FollowJump(HWND help, const std::string& link, const std::string& title, std::string* seen) {
    HWND view = NULL;
    EnumChildWindows(help, FindTextView, (LPARAM)&view);
    *seen = ShownText(help);
    size_t at = seen->find(link);
    if (view == NULL || at == std::string::npos) return false;
    // The character's place in the view's client area, packed as for an edit control.
    LRESULT place = SendMessageA(view, EM_POSFROMCHAR, (WPARAM)(at + 1), 0);
    LPARAM point = MAKELPARAM((short)LOWORD(place) + 2, (short)HIWORD(place) + 4);
    PostMessageA(view, WM_MOUSEMOVE, 0, point);
    PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageA(view, WM_LBUTTONUP, 0, point);
    for (unsigned tries = 0; tries < 200; tries++) {
        Sleep(100);
        *seen = ShownText(help);
        if (StartsWithTitle(*seen, title)) return true;
    }
    return false;
}

bool WaitForNoHelp(unsigned seconds) {
    for (unsigned tries = 0; tries < seconds * 10; tries++) {
        if (HelpWindows().empty()) return true;
        Sleep(100);
    }
    return false;
}

// Ends what a test started, also after a failure: a help engine left running
// would hold the test's output open.
struct Program {
    PROCESS_INFORMATION info = {};
    bool started = false;
    // Runs `command`; false when it cannot be started.
    bool Start(const std::string& command) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info) != 0;
        return started;
    }
    ~Program() {
        for (HWND help : HelpWindows()) PostMessageA(help, WM_CLOSE, 0, 0);
        WaitForNoHelp(10);
        if (!started) return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

struct Edition {
    const char* name;
    const char* program;
    const char* caption;
};

class HelpWindow : public ::testing::TestWithParam<Edition> {};

TEST_P(HelpWindow, HelpShowsTheContentsAndClosesWithTheProgram) {
    const Edition& edition = GetParam();
    ASSERT_TRUE(HelpWindows().empty()) << "a help window is open already";
    Program program;
    ASSERT_TRUE(program.Start(std::string("\"") + edition.program + "\""));

    HWND main = WaitForMainWindow(program.info.dwProcessId, edition.caption, 60);
    ASSERT_NE(main, (HWND)NULL) << edition.program << " shows no main window";
    EXPECT_TRUE(HelpWindows().empty()) << "help opened before it was asked for";

    PostMessageA(main, WM_COMMAND, HelpCommand, 0);
    std::string seen;
    HWND help = WaitForContents(60, &seen);
    ASSERT_NE(help, (HWND)NULL) << "no help window shows the contents topic; the help windows show:\n" << seen;
    EXPECT_NE(Caption(help).find("Help"), std::string::npos) << Caption(help);

    // The jumps lead where they say: the contents to a field's topic, the
    // field's topic to the pattern language.
    const struct {
        const char* link;
        const char* title;
    } jumps[] = {{"The Text field", "The Text field"}, {"pattern language", "Patterns: an overview"}};
    for (const auto& jump : jumps)
        EXPECT_TRUE(FollowJump(help, jump.link, jump.title, &seen)) << jump.link << " did not lead to " << jump.title
                                                                    << "; shown:\n" << seen;

    // Closing the program tells the help engine to quit.
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(program.info.hProcess, 30000), WAIT_OBJECT_0) << edition.program << " did not end";
    DWORD exitCode = 1;
    GetExitCodeProcess(program.info.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(WaitForNoHelp(30)) << "the help window stayed open after the program closed";
    EXPECT_FALSE(IsWindow(help));
}

// The file opened by the help engine directly: its caption then carries the
// title the file's system record gives (started through WinHelp, the engine
// names its window before it has read a file).
TEST(HelpEngine, OpensTheFileWithItsTitleAtTheContents) {
    ASSERT_TRUE(HelpWindows().empty()) << "a help window is open already";
    std::string file = HELP_FILE;
    for (char& c : file)
        if (c == '/') c = '\\';
    Program program;
    ASSERT_TRUE(program.Start("winhlp32.exe \"" + file + "\""));
    std::string seen;
    HWND help = WaitForContents(60, &seen);
    ASSERT_NE(help, (HWND)NULL) << "the help engine shows no contents topic:\n" << seen;
    EXPECT_EQ(Caption(help).rfind("TRAWLEX Help", 0), 0u) << Caption(help);
}

const Edition Editions[] = {
    {"trawlex32", TRAWLEX32_EXE, "TRAWLEX/32 -- Corvane File and Text Search"},
#ifdef TRAWLEX16_EXE
    {"trawlex16", TRAWLEX16_EXE, "TRAWLEX/16 -- Corvane File and Text Search"},
#endif
};
INSTANTIATE_TEST_SUITE_P(Editions, HelpWindow, ::testing::ValuesIn(Editions),
                         [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.name); });

}  // namespace
