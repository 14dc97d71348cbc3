// The main search window and the About box: their dialog procedures, the
// Search/Stop state machine kept in SearchState, Browse, and the histories of
// the two combo boxes. A search runs inside the Search command; while it runs
// the engine drains the queue, so this procedure is re-entered and then only
// changes flags or posts messages.
#include <string.h>

#include "common/messages.h"
#include "common/text_format.h"
#include "engine/search_run.h"
#include "resources/resource_ids.h"
#include "shell/browse_path.h"
#include "shell/expression_forms.h"
#include "shell/result_actions.h"
#include "shell/result_paths.h"
#include "shell/settings.h"
#include "shell/window_layout.h"
#include "shell/shell.h"
#include "shell/unicode_text.h"

SearchFlags SearchState;
StartDirectoryRecord StartDirectory;
uint32_t FilesFound;

#define SEARCH_CAPTION "Search"
#define STOP_CAPTION "Stop"
#define CLOSE_QUESTION "Search in process -- press OK to close\nor Cancel to continue search"
#define BROWSE_TITLE "Select a file or directory"
#define BROWSE_FILTER "All Files\0" ALL_FILES_PATTERN "\0"

enum { STATUS_LINE_SIZE = 64 };

// The check boxes and their option bits, in the order used both ways.
static const struct {
    int id;
    SearchOptions bit;
} CheckBoxMap[] = {
    {CTL_SUBDIRS, OPT_SUBDIRS},
    {CTL_CASE_SENSITIVE, OPT_CASE_SENSITIVE},
    {CTL_LIST_NONMATCHING, OPT_LIST_NONMATCHING},
    {CTL_ALL_LINES, OPT_ALL_LINES},
    {CTL_LINE_NUMBERS, OPT_LINE_NUMBERS},
    {CTL_FAST_RESPONSE, OPT_FAST_RESPONSE},
};
enum { CHECK_BOX_COUNT = sizeof CheckBoxMap / sizeof CheckBoxMap[0] };

// Disabled during a run, enabled again after it, in this order.
static const int RunLockedButtons[] = {CTL_EXIT, CTL_HELP, CTL_ABOUT, CTL_BROWSE};
enum { RUN_LOCKED_COUNT = sizeof RunLockedButtons / sizeof RunLockedButtons[0] };

// 1 when the history holds `text` exactly, case included.
static int HistoryHolds(HWND dialog, int comboId, const char* text) {
    char entry[TEXT_BUFFER_SIZE];
    int count = (int)SendDlgItemMessage(dialog, comboId, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        // CB_GETLBTEXT takes no size: only an entry known to fit is read.
        LRESULT length = SendDlgItemMessage(dialog, comboId, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        if (length == CB_ERR || length >= TEXT_BUFFER_SIZE) continue;
        SendDlgItemMessage(dialog, comboId, CB_GETLBTEXT, (WPARAM)i, (LPARAM)entry);
        if (strcmp(entry, text) == 0) return 1;
    }
    return 0;
}

void AddToHistory(HWND dialog, int comboId, const char* text) {
    if (!HistoryHolds(dialog, comboId, text)) SendDlgItemMessage(dialog, comboId, CB_INSERTSTRING, 0, (LPARAM)text);
}

void AppendToHistory(HWND dialog, int comboId, const char* text) {
    // The list is unsorted: an added string goes to its end.
    if (!HistoryHolds(dialog, comboId, text)) SendDlgItemMessage(dialog, comboId, CB_ADDSTRING, 0, (LPARAM)text);
}

// The window's place, as the settings gave it and as it is kept at close.
static WindowPlace KeptPlace;

// The bits of the check boxes, and those of the boxes checked now.
static SearchOptions CheckBoxBits(void) {
    SearchOptions bits = 0;
    for (int i = 0; i < CHECK_BOX_COUNT; i++) bits = (SearchOptions)(bits | CheckBoxMap[i].bit);
    return bits;
}

static SearchOptions CheckedOptions(HWND window) {
    SearchOptions checked = 0;
    for (int i = 0; i < CHECK_BOX_COUNT; i++)
        if (IsDlgButtonChecked(window, CheckBoxMap[i].id) == BST_CHECKED)
            checked = (SearchOptions)(checked | CheckBoxMap[i].bit);
    return checked;
}

static void EnableRunLockedButtons(HWND window, BOOL enable) {
    for (int i = 0; i < RUN_LOCKED_COUNT; i++) EnableWindow(GetDlgItem(window, RunLockedButtons[i]), enable);
}

// A run's results go to the list, its yields to the message queue.
static const SearchSink DialogSink = {DialogReport, DialogYield, 0, 0, 0};

static BOOL OnInitDialog(HWND window) {
    RecordLayout(window);
    ReadListMetrics(GetDlgItem(window, CTL_RESULTS));
    if (EDITION_DECODES_TEXT) UseUnicodeList(GetDlgItem(window, CTL_RESULTS));

    ReadCurrentDirectory(&StartDirectory.drive, StartDirectory.path, sizeof StartDirectory.path);
    ShowStartDirectory(window);
    SetDlgItemText(window, CTL_CURRENT_FILE, "");

    // 1023 characters is what Search and Browse read back; more would be dropped unseen.
    SendDlgItemMessage(window, CTL_FILES, CB_LIMITTEXT, TEXT_BUFFER_SIZE - 1, 0);
    SendDlgItemMessage(window, CTL_TEXT, CB_LIMITTEXT, TEXT_BUFFER_SIZE - 1, 0);
    // What the last run kept; a command line that names anything presets
    // the fields and boxes alone, so that it searches the same every time.
    SearchOptions remembered = 0;
    ReadSettings(window, &remembered, &KeptPlace);
    PlaceWindow(window, &KeptPlace);
    if (FileSpecText[0] == '\0' && ExpressionText[0] == '\0' && CurrentOptions == 0) CurrentOptions = remembered;
    SetDlgItemText(window, CTL_FILES, FileSpecText);
    SetDlgItemText(window, CTL_TEXT, ExpressionText);
    for (int i = 0; i < CHECK_BOX_COUNT; i++)
        CheckDlgButton(window, CheckBoxMap[i].id,
                       (CurrentOptions & CheckBoxMap[i].bit) ? BST_CHECKED : BST_UNCHECKED);

    if (CurrentOptions & OPT_GO) PostMessage(window, WM_COMMAND, CTL_SEARCH, 0);
    return TRUE;   // the platform focuses the first tab stop, the File(s) field
}

static void OnSearch(HWND window) {
    if (SearchState.stop_requested) return;
    if (SearchState.searching) {
        // Stop: the run ends at its next drain of the queue.
        SearchState.searching = 0;
        SearchState.stop_requested = 1;
        return;
    }

    GetDlgItemText(window, CTL_FILES, FileSpecText, TEXT_BUFFER_SIZE);
    AddToHistory(window, CTL_FILES, FileSpecText);
    GetDlgItemText(window, CTL_TEXT, ExpressionText, TEXT_BUFFER_SIZE);
    AddToHistory(window, CTL_TEXT, ExpressionText);
    CurrentOptions = (SearchOptions)((CurrentOptions & ~CheckBoxBits()) | CheckedOptions(window));

    SetDlgItemText(window, CTL_SEARCH, STOP_CAPTION);
    EnableRunLockedButtons(window, FALSE);
    BeginResults();
    SetFocus(GetDlgItem(window, CTL_RESULTS));

    // The run's state is entered before the repaint drain: a Search, Enter or
    // close already queued is then handled as during a run (Stop, the close
    // question), never as a second run or a window destroyed under this one.
    SearchState.searching = 1;
    SearchState.stop_requested = 0;
    PumpMessages(YIELD_FULL);

    ErrorText[0] = '\0';
    // Every line's number is counted, shown or not: a result opens in the editor at its line.
    SearchOptions options = (SearchOptions)(CurrentOptions | OPT_COUNT_LINES);
    int result = EDITION_DECODES_TEXT
                     ? RunDialogSearch(&DialogSink, FileSpecText, ExpressionText, options, &FilesFound,
                                       ErrorText)
                     : RunSearch(&DialogSink, FileSpecText, ExpressionText, options, &FilesFound,
                                 ErrorText);
    EndResults();
    if (result > 0) ShowError(result, ErrorText);

    SearchState.searching = 0;
    SearchState.stop_requested = 0;
    EnableRunLockedButtons(window, TRUE);
    SetDlgItemText(window, CTL_SEARCH, SEARCH_CAPTION);
    char status[STATUS_LINE_SIZE];
    ComposeStatusLine(status, sizeof status, result == RC_TERMINATED, FilesFound);
    SetDlgItemText(window, CTL_CURRENT_FILE, status);

    if (SearchState.close_pending) {
        SearchState.close_pending = 0;
        PostMessage(window, WM_CLOSE, 0, 0);
    }
}

// Exit, and Escape through the dialog's Cancel.
static void OnExit(HWND window) {
    if (SearchState.searching) return;
    PostMessage(window, WM_CLOSE, 0, 0);
}

static void OnClose(HWND window) {
    if (SearchState.close_pending) return;
    if (SearchState.searching) ShowResults();   // the list behind the question is drawn
    if (SearchState.searching && MessageBox(window, CLOSE_QUESTION, VERSION_TEXT, MB_OKCANCEL) != IDOK)
        return;
    if (SearchState.searching || SearchState.stop_requested) {
        // The run unwinds first; Search closes the window after it.
        SearchState.searching = 0;
        SearchState.stop_requested = 1;
        SearchState.close_pending = 1;
        return;
    }
    ReadWindowPlace(window, &KeptPlace);
    WriteSettings(window, CheckedOptions(window), &KeptPlace);
    WinHelp(window, HelpFilePath, HELP_QUIT, 0);
    DestroyWindow(window);
}

static void OnHelp(HWND window) { WinHelp(window, HelpFilePath, HELP_CONTENTS, 0); }

static void OnAbout(HWND window) {
    DialogBox(AppInstance, MAKEINTRESOURCE(DLG_ABOUT), window, AboutDialogProc);
}

static void OnBrowse(HWND window) {
    char file[PROGRAM_PATH_SIZE];
    CopyText(file, sizeof file, ALL_FILES_PATTERN);
    OPENFILENAME dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = BROWSE_FILTER;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrTitle = BROWSE_TITLE;
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST;
    BOOL chosen = GetOpenFileName(&dialog);

    // The dialog moves the current directory as the user navigates; searches
    // must go on in the start directory that label 202 shows, whatever the answer.
    char newDirectory[PROGRAM_PATH_SIZE];
    int newDrive;
    ReadCurrentDirectory(&newDrive, newDirectory, sizeof newDirectory);
    SetCurrentDriveAndDirectory(StartDirectory.drive, StartDirectory.path);
    if (!chosen) return;

    char path[PROGRAM_PATH_SIZE];
    if (!BrowseResultPath(file, StartDirectory.path, newDirectory, path, sizeof path)) return;
    GetDlgItemText(window, CTL_FILES, FileSpecText, TEXT_BUFFER_SIZE);
    if (!AppendSpecification(FileSpecText, TEXT_BUFFER_SIZE, path)) return;
    SetDlgItemText(window, CTL_FILES, FileSpecText);
    HWND field = GetDlgItem(window, CTL_FILES);
    SetFocus(field);
    unsigned end = TextLength(FileSpecText);
    SendMessage(field, CB_SETEDITSEL, 0, MAKELPARAM(end, end));
}

// Only clicks and keyboard commands carry the bare id; notifications differ
// in their upper half and are ignored.
static BOOL OnCommand(HWND window, WPARAM command) {
    switch (command) {
    case CTL_SEARCH:
        OnSearch(window);
        return TRUE;
    case CTL_EXIT:
    case IDCANCEL:
        OnExit(window);
        return TRUE;
    case CTL_HELP:
        OnHelp(window);
        return TRUE;
    case CTL_ABOUT:
        OnAbout(window);
        return TRUE;
    case CTL_BROWSE:
        OnBrowse(window);
        return TRUE;
    }
    return RunResultCommand(window, (unsigned)command) ? TRUE : FALSE;
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window);
    case WM_COMMAND:
        return OnCommand(window, wParam);
    case WM_CLOSE:
        OnClose(window);
        return TRUE;
    case WM_GETMINMAXINFO:
        SetMinimumSize(lParam);
        return TRUE;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) ApplyLayout(window);
        return FALSE;
    case WM_DESTROY:
        ClearResultPaths();
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(window, CTL_VERSION, VERSION_TEXT);
        return TRUE;
    case WM_COMMAND:
        EndDialog(window, 0);
        return TRUE;
    }
    return FALSE;
}
