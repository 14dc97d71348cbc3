// The dialog driver: the CBT hook that records and answers message boxes, the
// About box and the Open dialog, the watchdog, the probe subclassing the
// results list, and the small accessors through which the tests read and set
// the window's controls.
#include "shell/dialog_driver.h"

#include <stdio.h>

#include <commctrl.h>

#include "resources/resource_ids.h"

// Drives the program's real dialogs on the test's own thread and answers whatever modal window
// opens, so that no test waits for a user. A test fills the answer queues in Log and posts its
// commands; while the program's pump runs, CbtHook records each new box and posts the reply, and
// OpenStepTimer plays the steps of a file dialog. ProbeProc sits in front of the results list and
// counts what reaches it. Log and Probe have no lock, since the watchdog thread reads nothing but
// its deadline and its text. InstallDriver comes first, ResetDriver before each scenario, and
// AttachProbe once the window exists.
DriverLog Log;
ListProbe Probe;

#define OPEN_DIALOG_TITLE "Select a file or directory"
#define SAVE_DIALOG_TITLE "Save results"
#define ABOUT_CAPTION "About TRAWLEX"
#define EDITOR_CAPTION "Editor"
#define CANCEL_STEP "<cancel>"
#define OPEN_FOLDER_STEP "<open>"

// The control ids the system's dialogs use for the message text and the file name.
enum { MESSAGE_TEXT_ID = 0xFFFF, FILE_NAME_COMBO_ID = 0x47C, FILE_NAME_EDIT_ID = 0x480 };

static HHOOK Hook;
// A window is activated again whenever it regains the focus; this list keeps such a box from being
// recorded and answered twice.
static std::vector<HWND> Seen;
static HWND OpenDialog;
static size_t OpenStep;

static volatile LONG WatchdogDeadline;   // GetTickCount value, 0 when disarmed
static char WatchdogWhat[256];

static std::string WindowText(HWND window) {
    char text[4096];
    GetWindowTextA(window, text, sizeof text);
    return text;
}

static std::string ClassOf(HWND window) {
    char name[64];
    GetClassNameA(window, name, sizeof name);
    return name;
}

static void ReadBox(HWND box, BoxRecord* record) {
    record->caption = WindowText(box);
    record->owner = GetWindow(box, GW_OWNER);
    // The system's stock icons are shared, so comparing handles is enough to recognise the
    // exclamation mark, and the handle must not be destroyed.
    HICON exclamation = LoadIcon(NULL, IDI_EXCLAMATION);
    for (HWND child = GetWindow(box, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        LONG style = GetWindowLongA(child, GWL_STYLE);
        // The box itself may not be shown yet: its children's own flags count.
        if (!(style & WS_VISIBLE)) continue;
        std::string cls = ClassOf(child);
        // Push buttons have type 0 and default push buttons type 1, so this comparison leaves out
        // check boxes (2) and the other button types.
        if (cls == "Button" && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
            record->buttons.push_back(WindowText(child));
        } else if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
            HICON icon = (HICON)SendMessageA(child, STM_GETICON, 0, 0);
            if (icon != NULL) record->anyIcon = true;
            if (icon != NULL && icon == exclamation) record->exclamationIcon = true;
        } else if (GetDlgCtrlID(child) == MESSAGE_TEXT_ID) {
            record->text = WindowText(child);
        }
    }
}

// Plays one step per tick, because what a step posts has to pass through the dialog's own message
// loop before the next step can build on it. The timer ends itself when the dialog is gone or the
// steps are used up.
static void CALLBACK OpenStepTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    if (OpenDialog == NULL || !IsWindow(OpenDialog) || OpenStep >= Log.openSteps.size()) {
        KillTimer(NULL, timer);
        return;
    }
    const std::string& step = Log.openSteps[OpenStep++];
    // OpenStep has already moved on: with two steps it is 1 on the first tick and 2, the size, on
    // the second.
    bool last = OpenStep == Log.openSteps.size();
    if (last) {
        KillTimer(NULL, timer);
        Log.openDirectoryAtEnd = CurrentDirectory();
    }
    if (step == CANCEL_STEP) {
        PostMessageA(OpenDialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (step.rfind(OPEN_FOLDER_STEP, 0) == 0) {
        // A double click on the folder's item in the dialog's file view.
        HWND view = FindWindowExA(OpenDialog, NULL, "SHELLDLL_DefView", NULL);
        HWND list = view != NULL ? FindWindowExA(view, NULL, "SysListView32", NULL) : NULL;
        // The literal's size counts its terminator, 7 for "<open>", so 6 characters are dropped
        // and "<open>below" gives "below".
        std::string folder = step.substr(sizeof OPEN_FOLDER_STEP - 1);
        LVFINDINFOA find = {};
        find.flags = LVFI_STRING;
        find.psz = folder.c_str();
        int index = list != NULL ? (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find) : -1;
        if (index < 0) {
            fprintf(stderr, "open dialog: no folder %s in the view\n", folder.c_str());
            // Without its folder the script can't go on; cancelling ends the modal loop, so the
            // test fails on its checks instead of hanging.
            PostMessageA(OpenDialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        RECT item = {};
        // The list view reads from this field which part of the item is wanted, then overwrites
        // the rectangle with the answer.
        item.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETITEMRECT, (WPARAM)index, (LPARAM)&item);
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        // The four messages a real double click produces, in their order.
        PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(list, WM_LBUTTONUP, 0, at);
        PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PostMessageA(list, WM_LBUTTONUP, 0, at);
        return;
    }
    HWND name = GetDlgItem(OpenDialog, FILE_NAME_COMBO_ID);
    if (name == NULL) name = GetDlgItem(OpenDialog, FILE_NAME_EDIT_ID);
    // Setting the text takes effect at once while the OK is posted, so the name is in place when
    // the dialog handles the button.
    SetWindowTextA(name, step.c_str());
    PostMessageA(OpenDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(OpenDialog, IDOK));
}

// Activation is reported before the window becomes active and before its modal loop takes
// messages. The replies are therefore posted and wait in the queue for that loop. The call is
// passed on in each case, so the hook holds up no activation.
static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = (HWND)wParam;
        bool seen = false;
        for (HWND s : Seen) seen = seen || s == window;
        // The main dialog is activated while it is created, before MainWindow is set.
        std::string caption = WindowText(window);
        // Wine also reports here the activation of other programs' windows
        // (another test's box on the same desktop); only this thread's count.
        bool ours = GetWindowThreadProcessId(window, NULL) == GetCurrentThreadId();
        if (ours && !seen && caption != MAIN_CAPTION && ClassOf(window) == "#32770") {
            Seen.push_back(window);
            // The Save As dialog's question whether to replace a file has its caption too.
            bool saveDialog = caption == SAVE_DIALOG_TITLE && (GetDlgItem(window, FILE_NAME_COMBO_ID) != NULL ||
                                                              GetDlgItem(window, FILE_NAME_EDIT_ID) != NULL);
            if (caption == OPEN_DIALOG_TITLE || saveDialog) {
                Log.openDialogs++;
                OpenDialog = window;
                OpenStep = 0;
                // A file dialog that no test prepared for is cancelled; with no steps at all the
                // timer would stop and leave it open.
                if (Log.openSteps.empty()) Log.openSteps.push_back(CANCEL_STEP);
                // A timer without a window gets its id from the system; OpenStepTimer receives
                // that id and uses it to stop the timer.
                SetTimer(NULL, 0, 10, OpenStepTimer);
            } else if (caption == EDITOR_CAPTION) {
                DriverLog::EditorValues shown;
                // Read before the answer below overwrites the controls, so the log holds what the
                // program itself put there.
                shown.command = WindowText(GetDlgItem(window, CTL_EDITOR_COMMAND));
                shown.use = IsDlgButtonChecked(window, CTL_EDITOR_USE) == BST_CHECKED;
                Log.editorShown.push_back(shown);
                if (Log.editorAnswers.empty()) {
                    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                } else {
                    const DriverLog::EditorValues& answer = Log.editorAnswers.front();
                    SetDlgItemTextA(window, CTL_EDITOR_COMMAND, answer.command.c_str());
                    CheckDlgButton(window, CTL_EDITOR_USE, answer.use ? BST_CHECKED : BST_UNCHECKED);
                    // Erased last, since `answer` refers to this element.
                    Log.editorAnswers.erase(Log.editorAnswers.begin());
                    PostMessageA(window, WM_COMMAND, IDOK, 0);
                }
            } else if (caption == ABOUT_CAPTION) {
                BoxRecord record;
                ReadBox(window, &record);
                record.text = WindowText(GetDlgItem(window, CTL_VERSION));
                Log.boxes.push_back(record);
                PostMessageA(window, WM_COMMAND, IDOK, 0);
            } else {
                BoxRecord record;
                ReadBox(window, &record);
                Log.boxes.push_back(record);
                // With no queued answer a box gets OK, which tests rely on when they leave
                // Log.answers empty.
                int answer = IDOK;
                if (!Log.answers.empty()) {
                    answer = Log.answers.front();
                    Log.answers.erase(Log.answers.begin());
                }
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
            }
        }
    }
    return CallNextHookEx(Hook, code, wParam, lParam);
}

// Runs on its own thread so that it still fires when the test thread is stuck in a loop or a modal
// box.
static DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(200);
        LONG deadline = WatchdogDeadline;
        // The signed difference stays right when the tick count wraps: for a deadline of
        // 0xFFFFFF00 and a count of 0x10 it is 272, so the time is up.
        if (deadline != 0 && (LONG)(GetTickCount() - (DWORD)deadline) > 0) {
            fprintf(stderr, "watchdog: %s did not finish in time\n", WatchdogWhat);
            fflush(stderr);
            // Ends the whole process, so the tests after the hanging one do not run.
            ExitProcess(99);
        }
    }
}

void InstallDriver() {
    // The hook covers the calling thread alone, so this has to run on the thread that later opens
    // the dialogs.
    Hook = SetWindowsHookExA(WH_CBT, CbtHook, NULL, GetCurrentThreadId());
    CreateThread(NULL, 0, Watchdog, NULL, 0, NULL);
}

std::string SettingsFile() {
    char directory[MAX_PATH + 1] = "";
    GetWindowsDirectoryA(directory, sizeof directory);
    return std::string(directory) + "\\TRAWLEX.INI";
}

void ResetDriver() {
    // Each test starts as a first run: nothing kept by the one before.
    DeleteFileA(SettingsFile().c_str());
    // Fresh objects bring back the defaults, but an attached ProbeProc stays attached, so a test
    // may reset while its window is open.
    Log = DriverLog();
    Probe = ListProbe();
    Seen.clear();
    OpenDialog = NULL;
    OpenStep = 0;
}

void ArmWatchdog(const char* what, unsigned seconds) {
    // Copied, because callers pass the text of a temporary string.
    snprintf(WatchdogWhat, sizeof WatchdogWhat, "%s", what);
    WatchdogDeadline = seconds == 0 ? 0 : (LONG)(GetTickCount() + seconds * 1000u);
}

bool Open(const std::string& commandLine, int* exitCode) {
    int code = 0;
    bool opened = OpenTrawlex(GetModuleHandleA(NULL), commandLine.c_str(), SW_SHOWNORMAL, &code) != 0;
    if (exitCode != nullptr) *exitCode = code;
    return opened;
}

void Pump() { PumpMessages(YIELD_FULL); }

int RunToQuit() { return RunTrawlex(); }

int CloseAndRun() {
    if (IsWindow(MainWindow)) PostMessageA(MainWindow, WM_CLOSE, 0, 0);
    return RunTrawlex();
}

HWND Item(int id) { return GetDlgItem(MainWindow, id); }

std::string ItemText(int id) { return WindowText(Item(id)); }

void SetItemText(int id, const std::string& text) { SetDlgItemTextA(MainWindow, id, text.c_str()); }

void SetCheck(int id, bool on) { CheckDlgButton(MainWindow, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool Checked(int id) { return IsDlgButtonChecked(MainWindow, id) == BST_CHECKED; }

void PostCommand(int id) { PostMessageA(MainWindow, WM_COMMAND, (WPARAM)id, 0); }

void PostKey(int id, WPARAM key) { PostMessageA(Item(id), WM_KEYDOWN, key, 1); }

std::vector<std::string> ResultLinesAsUtf8() {
    std::vector<std::string> lines;
    HWND list = Item(CTL_RESULTS);
    int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        std::wstring text((size_t)SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
        int units = (int)wcslen(text.c_str());
        // A UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair 4 for its two units,
        // so the text fits.
        std::string utf8((size_t)units * 3 + 1, '\0');
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), units, &utf8[0], (int)utf8.size(), 0, 0);
        utf8.resize((size_t)bytes);
        lines.push_back(utf8);
    }
    return lines;
}

std::vector<std::string> ResultLines() {
    std::vector<std::string> lines;
    HWND list = Item(CTL_RESULTS);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        std::string text((size_t)SendMessageA(list, LB_GETTEXTLEN, (WPARAM)i, 0) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
        lines.push_back(text.c_str());
    }
    return lines;
}

std::vector<std::string> History(int comboId) {
    std::vector<std::string> entries;
    HWND combo = Item(comboId);
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        std::string text((size_t)SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)&text[0]);
        entries.push_back(text.c_str());
    }
    return entries;
}

// A closing newline yields a last empty line, "a\n" giving "a" and "", while an empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& joined) {
    std::vector<std::string> lines;
    if (joined.empty()) return lines;
    size_t start = 0;
    for (;;) {
        size_t end = joined.find('\n', start);
        lines.push_back(joined.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The procedure ProbeProc stands in front of. Attach once per window: a second time this would
// hold ProbeProc itself, which would then call itself without end.
static WNDPROC ListProc;

static LRESULT CALLBACK ProbeProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LB_ADDSTRING || message == LB_INSERTSTRING) {
        // A refused line reaches neither the list nor the count: with refuseAfter 2 the third line
        // is the first one turned away.
        if (Probe.refuseAfter != 0 && Probe.lines >= Probe.refuseAfter) return Probe.refusal;
        LRESULT result = CallWindowProcW(ListProc, list, message, wParam, lParam);
        Probe.lines++;
        if (!Probe.redrawOff) Probe.addedWhileShown++;
        // Runs inside the program's own call that adds the line, with the line already in the
        // list, so a callback acts in the middle of a run.
        if (Probe.onLine) Probe.onLine(Probe.lines);
        return result;
    }
    if (message == LB_RESETCONTENT) {
        Probe.resets++;
        Probe.lines = 0;
    }
    if (message == LB_SETHORIZONTALEXTENT) Probe.extents.push_back((int)wParam);
    if (message == WM_SETREDRAW) Probe.redrawOff = wParam == FALSE;
    if (message == PROBE_PING) {
        // The ping is posted, so this count shows how far the run had come when the program next
        // drained its queue.
        Probe.pingAt = Probe.lines;
        return 0;
    }
    return CallWindowProcW(ListProc, list, message, wParam, lParam);
}

// A Unicode procedure, as the window's own in front of the list: an ANSI
// one would make the list an ANSI window again.
void AttachProbe() {
    ListProc = (WNDPROC)SetWindowLongPtrW(Item(CTL_RESULTS), GWLP_WNDPROC, (LONG_PTR)ProbeProc);
}

std::string CurrentDirectory() {
    char path[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof path, path);
    // When the buffer is too small the call returns the size it needs, so such a length means that
    // no path was written.
    if (length == 0 || length >= sizeof path) return "";
    return path;
}
