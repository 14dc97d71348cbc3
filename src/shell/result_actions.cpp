// Opening and copying result lines, and the list's small menu.
//
// A file is opened with the program associated with its type, by its full
// path, never a relative one (a relative name would also be looked for
// along the program search path). A file of a type whose association would
// run it as a program (or import it, as a registry file) is opened in
// Notepad instead: a result is there to be read, and a double click on a
// line found in a downloaded tree must not start what lies there. Notepad
// and Explorer are started from the Windows directory by full path, so a
// program of the same name in the searched directory is never the one started.
#include "shell/result_actions.h"

#include <string.h>

#include "common/text_format.h"
#include "resources/resource_ids.h"
#include "shell/clipboard.h"
#include "shell/editor.h"
#include "shell/editor_command.h"
#include "shell/large_block.h"
#include "shell/program_start.h"
#include "shell/result_paths.h"
#include "shell/unicode_text.h"
#include "shell/save_file.h"

namespace {

#define NOTEPAD_NAME "\\notepad.exe"
#define EXPLORER_NAME "\\explorer.exe"
#define SELECT_SWITCH "/select,"
#define NOT_FOUND_TEXT "File not found"
#define NO_PROGRAM_TEXT "No program could be started for"
#define NO_ARGUMENT_TEXT "The path cannot be handed to a program:"
#define NO_COPY_MEMORY_TEXT "There is not enough memory\nto copy the results"

#define MENU_OPEN_TEXT "&Open"
#define MENU_OPEN_FOLDER_TEXT "Open containing &folder"
#define MENU_COPY_LINE_TEXT "&Copy line\tCtrl+C"
#define MENU_COPY_ALL_TEXT "Copy &all results"
#define MENU_SAVE_ALL_TEXT "&Save results..."
#define MENU_EDITOR_TEXT "&Editor..."

#define SAVE_TITLE "Save results"
#define SAVE_FILTER "Text Files (*.txt)\0*.txt\0All Files\0" ALL_FILES_PATTERN "\0"
#define SAVE_INITIAL_NAME "results.txt"
#define SAVE_EXTENSION "txt"
#define NO_SAVE_TEXT "The results could not be saved to"
#define SAVE_CUT_TEXT "Only the first 65536 lines could be saved to"

enum {
    CTRL_C_CHARACTER = 3,
    LINE_SEPARATOR_LENGTH = 2,   // CR LF between copied lines
    // A copied line: a full path and what the list shows after its fitted one.
    COPIED_LINE_SIZE = RESULT_PATH_SIZE + RESULT_LINE_SIZE,
    PROGRAM_ARGUMENT_SIZE = RESULT_PATH_SIZE + 16,
    OPEN_MESSAGE_SIZE = RESULT_PATH_SIZE + 64,
    // What a save writes at once; the 16-bit edition's data segment holds no more.
    SAVE_PIECE_SIZE = 2048
};

// Extensions whose open verb runs, installs or imports rather than shows.
const char* const ProgramTypes[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".url",
                                    ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".hta", ".msi",
                                    ".msp", ".cpl", ".reg", ".ps1", ".jar", ".application"};
enum { PROGRAM_TYPE_COUNT = sizeof ProgramTypes / sizeof ProgramTypes[0] };

// Work texts, kept out of the stack: these routines also run nested inside
// a search's drain, on top of the walk's deepest frames. They never run
// inside one another: each starts from the program's own message loop (the
// menu's choice too, as a command queued behind the menu), and none of them
// runs that loop.
struct ActionTexts {
    char path[RESULT_PATH_SIZE];
    char full[RESULT_PATH_SIZE];
    char shown[RESULT_LINE_SIZE + 1];
    char line[COPIED_LINE_SIZE];
    unsigned prefix_length;   // bytes of `line` before what it takes from `shown`
    unsigned suffix_from;     // the byte of `shown` where that begins
    // The UTF-16 form of `line`, for an edition that copies Unicode text too.
    uint16_t wide[EDITION_DECODES_TEXT ? COPIED_LINE_SIZE : 1];
    char program[PROGRAM_PATH_SIZE];
    char argument[PROGRAM_ARGUMENT_SIZE];
    char message[OPEN_MESSAGE_SIZE];
    char save[PROGRAM_PATH_SIZE];   // the file that Save results writes
};
ActionTexts Texts;

HWND ResultList(void) { return GetDlgItem(MainWindow, CTL_RESULTS); }

// A line index the list answered: the 16-bit list's indexes above 32,767
// read as negative numbers, of which only -1 (none) is one.
int ListIndex(LRESULT answer) { return answer >= -1 ? (int)answer : (int)(answer & 0xFFFF); }

int SelectedLine(void) { return ListIndex(SendMessage(ResultList(), LB_GETCURSEL, 0, 0)); }

// The lines of the list: as many as the path table has records, unless the
// list counts more (a termination it took without a record). The table's
// count also holds where the 16-bit list's count reads as negative.
int LineCount(void) {
    LRESULT listed = SendMessage(ResultList(), LB_GETCOUNT, 0, 0);
    long count = (long)ResultPathCount();
    return (int)(listed > count ? listed : count);
}

int IsProgramType(const char* path) {
    for (int i = 0; i < PROGRAM_TYPE_COUNT; i++)
        if (EndsWithFolded(path, ProgramTypes[i])) return 1;
    return 0;
}

void ShowOpenFailure(HWND window, const char* what, const char* path) {
    ShowQuotedFailure(window, Texts.message, sizeof Texts.message, what, path);
}

// `prefix` and `path` as a program's command line, the path one argument:
// quoted where the edition's programs read quotes, and refused when it holds
// what would end it early (a quote; a blank where nothing is quoted).
int BuildArgument(const char* prefix, const char* path) {
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '"' || (!EDITION_QUOTES_ARGUMENTS && *p == ' ')) return 0;
    OutText text;
    OutBegin(&text, Texts.argument, sizeof Texts.argument);
    OutString(&text, prefix);
    if (EDITION_QUOTES_ARGUMENTS) OutChar(&text, '"');
    OutString(&text, path);
    if (EDITION_QUOTES_ARGUMENTS) OutChar(&text, '"');
    return !text.cut;
}

// A program of the Windows directory, by its full path.
int WindowsProgram(const char* name) {
    unsigned length = GetWindowsDirectory(Texts.program, sizeof Texts.program);
    if (length == 0 || length >= sizeof Texts.program) return 0;
    OutText text;
    OutBegin(&text, Texts.program + length, sizeof Texts.program - length);
    // A root directory comes with its backslash.
    OutString(&text, Texts.program[length - 1] == '\\' ? name + 1 : name);
    return !text.cut;
}

// Starts `program` of the Windows directory with `prefix` and the path.
void StartWithPath(HWND window, const char* program, const char* prefix, const char* path) {
    if (!BuildArgument(prefix, path)) {
        ShowOpenFailure(window, NO_ARGUMENT_TEXT, path);
        return;
    }
    if (!WindowsProgram(program) || StartProgram(window, Texts.program, Texts.argument) <= START_FAILURE_LIMIT)
        ShowOpenFailure(window, NO_PROGRAM_TEXT, path);
}

// Opens the file of `line`, or its folder with the file selected.
void OpenLine(HWND window, int line, int folder) {
    ResultLineInfo info;
    if (line < 0 || !ReadResultPath((unsigned)line, Texts.path, sizeof Texts.path, &info) || !info.openable) {
        MessageBeep(0);
        return;
    }
    if (!FullPathOf(Texts.path, Texts.full, sizeof Texts.full) || !PathIsFile(Texts.full)) {
        ShowOpenFailure(window, NOT_FOUND_TEXT, Texts.full[0] != '\0' ? Texts.full : Texts.path);
        return;
    }
    if (folder) {
        StartWithPath(window, EXPLORER_NAME, SELECT_SWITCH, Texts.full);
        return;
    }
    if (EditorInUse()) {
        OpenInEditor(window, Texts.full, info.line);
        return;
    }
    if (IsProgramType(Texts.full)) {
        StartWithPath(window, NOTEPAD_NAME, "", Texts.full);
        return;
    }
    INT_PTR result = OpenAssociated(window, Texts.full);
    if (result > START_FAILURE_LIMIT) return;
    if (result == START_NO_ASSOCIATION) StartWithPath(window, NOTEPAD_NAME, "", Texts.full);
    else if (result == START_FILE_NOT_FOUND || result == START_PATH_NOT_FOUND)
        ShowOpenFailure(window, NOT_FOUND_TEXT, Texts.full);
    else ShowOpenFailure(window, NO_PROGRAM_TEXT, Texts.full);
}

// Line `line` as copied, into Texts.line: the list's text with the full path
// in place of the fitted one. A line copied `alone` that shows no path (one
// indented under its header) gets its file's path and colon in front, as the
// header gives them, so the copy still says where it came from; among all
// lines the header above says it. Its length, or -1 when it cannot be read.
long CopiedLine(int line, int alone) {
    HWND list = ResultList();
    LRESULT length = SendMessage(list, LB_GETTEXTLEN, (WPARAM)line, 0);
    if (length < 0 || length >= (LRESULT)sizeof Texts.shown) return -1;
    if (SendMessage(list, LB_GETTEXT, (WPARAM)line, (LPARAM)Texts.shown) < 0) return -1;
    Texts.shown[length] = '\0';
    ResultLineInfo info;
    ReadResultPath((unsigned)line, Texts.path, sizeof Texts.path, &info);
    OutText text;
    OutBegin(&text, Texts.line, sizeof Texts.line);
    Texts.suffix_from = 0;
    if (info.has_path && info.shown_start < info.shown_end && info.shown_end <= (unsigned)length) {
        OutChars(&text, Texts.shown, info.shown_start);
        OutString(&text, Texts.path);
        Texts.suffix_from = info.shown_end;
    } else if (alone && info.has_path && info.shown_start == info.shown_end) {
        OutString(&text, Texts.path);
        OutChar(&text, ':');
    }
    Texts.prefix_length = text.length;
    OutString(&text, Texts.shown + Texts.suffix_from);
    return (long)text.length;
}

// The status line, when a finished run has written one.
int StatusLine(void) {
    if (SearchState.searching || SearchState.stop_requested) return 0;
    GetDlgItemText(MainWindow, CTL_CURRENT_FILE, Texts.shown, sizeof Texts.shown);
    return Texts.shown[0] != '\0';
}

// Where all lines go: counted only, into a block, or into a file through
// the piece buffer, which is written out whenever it fills.
struct LinesOut {
    const LargeBlock* block;   // or 0
    SaveFile* file;            // or 0
    uint32_t at;               // bytes so far
    unsigned pending;          // bytes waiting in the piece buffer
    int failed;                // a piece could not be written
    int cut;                   // lines past what the edition reads back were left out
    int wide;                  // the UTF-16 form of the lines (Unicode clipboard text)
};

char SavePiece[SAVE_PIECE_SIZE];

void FlushPiece(LinesOut* out) {
    if (out->pending > 0 && !WriteSaveFile(out->file, SavePiece, out->pending)) out->failed = 1;
    out->pending = 0;
}

void PutOut(LinesOut* out, const char* text, unsigned count) {
    if (out->block != 0) LargeBlockPut(out->block, out->at, text, count);
    out->at += count;
    if (out->file == 0) return;
    while (count > 0 && !out->failed) {
        unsigned room = SAVE_PIECE_SIZE - out->pending;
        unsigned part = count < room ? count : room;
        memcpy(SavePiece + out->pending, text, part);
        out->pending += part;
        text += part;
        count -= part;
        if (out->pending == SAVE_PIECE_SIZE) FlushPiece(out);
    }
}

// The line just copied into Texts.line, as UTF-16 into Texts.wide; its units.
unsigned WideLine(int line, unsigned length) {
    long units = WideCopiedLine(ResultList(), line, Texts.line, Texts.prefix_length, Texts.shown,
                                Texts.suffix_from, Texts.wide, COPIED_LINE_SIZE);
    if (units < 0) units = (long)WideFromAnsi(Texts.line, length, Texts.wide, COPIED_LINE_SIZE);
    return (unsigned)units;
}

void PutWide(LinesOut* out, unsigned units) {
    PutOut(out, (const char*)Texts.wide, units * (unsigned)sizeof Texts.wide[0]);
}

void PutSeparator(LinesOut* out, int wide) {
    static const char wideSeparator[] = {'\r', 0, '\n', 0};
    if (wide) PutOut(out, wideSeparator, sizeof wideSeparator);
    else PutOut(out, "\r\n", LINE_SEPARATOR_LENGTH);
}

// Writes the copied text: every line in list order, then the status line,
// separated by CR LF. Returns the length.
uint32_t WriteAllLines(LinesOut* out, int count) {
    int written = 0;
    if (count > LIST_READABLE_LINES) {
        count = LIST_READABLE_LINES;
        out->cut = 1;
    }
    const int wide = EDITION_DECODES_TEXT && out->wide;
    for (int i = 0; i < count && !out->failed; i++) {
        long length = CopiedLine(i, 0);
        if (length < 0) continue;
        if (written++ > 0) PutSeparator(out, wide);
        if (wide) PutWide(out, WideLine(i, (unsigned)length));
        else PutOut(out, Texts.line, (unsigned)length);
    }
    if (StatusLine()) {
        if (written > 0) PutSeparator(out, wide);
        unsigned length = TextLength(Texts.shown);
        if (wide) PutWide(out, WideFromAnsi(Texts.shown, length, Texts.wide, COPIED_LINE_SIZE));
        else PutOut(out, Texts.shown, length);
    }
    if (out->file != 0) FlushPiece(out);
    return out->at;
}

// The UTF-16 form of what CopyToClipboard copies (line `line`, just copied
// as `length` bytes, or all lines), into a block; none when memory is short,
// and then the ANSI text goes alone.
void CopyUnicode(LargeBlock* unicode, int line, unsigned length) {
    uint32_t units = 0;
    LinesOut counted = {0, 0, 0, 0, 0, 0, 1};
    if (line >= 0) units = WideLine(line, length);
    else units = WriteAllLines(&counted, LineCount()) / sizeof Texts.wide[0];
    if (!LargeBlockAlloc(unicode, (units + 1) * sizeof Texts.wide[0])) return;
    if (line >= 0) {
        LargeBlockPut(unicode, 0, Texts.wide, units * (unsigned)sizeof Texts.wide[0]);
    } else {
        LinesOut copied = {unicode, 0, 0, 0, 0, 0, 1};
        WriteAllLines(&copied, LineCount());
    }
    static const uint16_t terminator = 0;
    LargeBlockPut(unicode, units * sizeof Texts.wide[0], &terminator, sizeof terminator);
}

void CopyToClipboard(HWND window, int line) {
    uint32_t length = 0;
    if (line >= 0) {
        long copied = CopiedLine(line, 1);
        if (copied < 0) {
            MessageBeep(0);
            return;
        }
        length = (uint32_t)copied;
    } else {
        LinesOut counted = {0, 0, 0, 0, 0, 0, 0};
        length = WriteAllLines(&counted, LineCount());
        if (length == 0) {
            MessageBeep(0);
            return;
        }
    }
    LargeBlock block;
    if (!LargeBlockAlloc(&block, length + 1)) {
        MessageBox(window, NO_COPY_MEMORY_TEXT, VERSION_TEXT, MB_OK);
        return;
    }
    if (line >= 0) LargeBlockPut(&block, 0, Texts.line, (unsigned)length);
    else {
        LinesOut copied = {&block, 0, 0, 0, 0, 0, 0};
        WriteAllLines(&copied, LineCount());   // nothing changed the list between the two passes
    }
    LargeBlockPut(&block, length, "", 1);
    LargeBlock unicode;
    unicode.handle = 0;
    if (EDITION_DECODES_TEXT) CopyUnicode(&unicode, line, (unsigned)length);
    PutClipboardText(window, &block, &unicode);
}

// Every line as Copy all gives them, into a file that the Save As dialog
// names. The dialog may move the current directory: the file is made where
// the dialog showed, then the start directory is current again, as after
// Browse, before anything else runs.
void SaveAllLines(HWND window) {
    int count = LineCount();
    if (count == 0 && !StatusLine()) {
        MessageBeep(0);
        return;
    }
    CopyText(Texts.save, sizeof Texts.save, SAVE_INITIAL_NAME);
    OPENFILENAME dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = SAVE_FILTER;
    dialog.lpstrFile = Texts.save;
    dialog.nMaxFile = sizeof Texts.save;
    dialog.lpstrTitle = SAVE_TITLE;
    dialog.lpstrDefExt = SAVE_EXTENSION;
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    BOOL chosen = GetSaveFileName(&dialog);
    SaveFile file = {0, 0};
    int created = chosen && CreateSaveFile(&file, Texts.save);
    SetCurrentDriveAndDirectory(StartDirectory.drive, StartDirectory.path);
    if (!chosen) return;
    if (!created) {
        ShowOpenFailure(window, NO_SAVE_TEXT, Texts.save);
        return;
    }
    LinesOut out = {0, &file, 0, 0, 0, 0, 0};
    WriteAllLines(&out, count);
    int closed = CloseSaveFile(&file);
    if (out.failed || !closed) {
        // Half a file would pass for the results; none is left instead.
        RemoveSaveFile(Texts.save);
        ShowOpenFailure(window, NO_SAVE_TEXT, Texts.save);
    } else if (out.cut) {
        ShowOpenFailure(window, SAVE_CUT_TEXT, Texts.save);
    }
}

// The line under a point of the list's client area; -1 for none.
int LineAt(HWND list, int x, int y) {
    RECT client;
    GetClientRect(list, &client);
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) return -1;
    LRESULT height = SendMessage(list, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0) return -1;
    int line = ListIndex(SendMessage(list, LB_GETTOPINDEX, 0, 0)) + y / (int)height;
    return line < LineCount() ? line : -1;
}

int PointX(LPARAM lParam) { return (int)(int16_t)(lParam & 0xFFFF); }
int PointY(LPARAM lParam) { return (int)(int16_t)((lParam >> 16) & 0xFFFF); }

// The menu at a point of the list (client coordinates); its choice comes
// back to the window as a command.
void ShowMenu(HWND window, int x, int y) {
    HWND list = ResultList();
    int selected = SelectedLine() >= 0;
    UINT lineItem = selected ? MF_STRING : (MF_STRING | MF_GRAYED);
    UINT allItem = (LineCount() > 0 || StatusLine()) ? MF_STRING : (MF_STRING | MF_GRAYED);
    HMENU menu = CreatePopupMenu();
    if (menu == NULL) return;
    AppendMenu(menu, lineItem, CMD_OPEN_RESULT, MENU_OPEN_TEXT);
    if (EDITION_OPENS_FOLDERS) AppendMenu(menu, lineItem, CMD_OPEN_FOLDER, MENU_OPEN_FOLDER_TEXT);
    AppendMenu(menu, MF_SEPARATOR, 0, NULL);
    AppendMenu(menu, lineItem, CMD_COPY_LINE, MENU_COPY_LINE_TEXT);
    AppendMenu(menu, allItem, CMD_COPY_ALL, MENU_COPY_ALL_TEXT);
    AppendMenu(menu, MF_SEPARATOR, 0, NULL);
    AppendMenu(menu, allItem, CMD_SAVE_ALL, MENU_SAVE_ALL_TEXT);
    AppendMenu(menu, MF_SEPARATOR, 0, NULL);
    AppendMenu(menu, MF_STRING, CMD_EDITOR, MENU_EDITOR_TEXT);
    POINT at;
    at.x = x;
    at.y = y;
    ClientToScreen(list, &at);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window, NULL);
    DestroyMenu(menu);
}

// From the keyboard the menu opens at the selected line, or at the list's corner.
void ShowMenuAtSelection(HWND window) {
    HWND list = ResultList();
    RECT item = {0, 0, 0, 0};
    int line = SelectedLine();
    if (line < 0 || SendMessage(list, LB_GETITEMRECT, (WPARAM)line, (LPARAM)&item) < 0) item.bottom = 0;
    RECT client;
    GetClientRect(list, &client);
    if (item.bottom < client.top || item.bottom >= client.bottom) item.bottom = 0;
    ShowMenu(window, client.left + 8, item.bottom);
}

int KeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

}  // namespace

int RunResultCommand(HWND window, unsigned command) {
    switch (command) {
    case CMD_OPEN_RESULT:
        OpenLine(window, SelectedLine(), 0);
        return 1;
    case CMD_OPEN_FOLDER:
        if (EDITION_OPENS_FOLDERS) OpenLine(window, SelectedLine(), 1);
        return 1;
    case CMD_COPY_LINE: {
        int line = SelectedLine();
        if (line < 0) MessageBeep(0);
        else CopyToClipboard(window, line);
        return 1;
    }
    case CMD_COPY_ALL:
        CopyToClipboard(window, -1);
        return 1;
    case CMD_SAVE_ALL:
        SaveAllLines(window);
        return 1;
    case CMD_EDITOR:
        ShowEditorDialog(window);
        return 1;
    }
    return 0;
}

int TakeResultInput(const MSG* message) {
    if (MainWindow == NULL) return 0;
    HWND target = message->hwnd;
    if (message->message == WM_KEYDOWN && message->wParam == VK_F1 &&
        (target == MainWindow || IsChild(MainWindow, target))) {
        // As the Help button, and like it not while a run has it disabled.
        if (IsWindowEnabled(GetDlgItem(MainWindow, CTL_HELP))) PostMessage(MainWindow, WM_COMMAND, CTL_HELP, 0);
        return 1;
    }
    HWND list = ResultList();
    if (target != list) return 0;
    switch (message->message) {
    case WM_LBUTTONDBLCLK: {
        // Only on a line: a double click below the last one opens nothing.
        int line = LineAt(list, PointX(message->lParam), PointY(message->lParam));
        if (line < 0) return 0;
        SendMessage(list, LB_SETCURSEL, (WPARAM)line, 0);
        OpenLine(MainWindow, line, 0);
        return 1;
    }
    case WM_RBUTTONDOWN: {
        int line = LineAt(list, PointX(message->lParam), PointY(message->lParam));
        SetFocus(list);
        if (line >= 0) SendMessage(list, LB_SETCURSEL, (WPARAM)line, 0);
        return 1;
    }
    case WM_RBUTTONUP:
        ShowMenu(MainWindow, PointX(message->lParam), PointY(message->lParam));
        return 1;
    case WM_CHAR:
        if (message->wParam != CTRL_C_CHARACTER) return 0;
        RunResultCommand(MainWindow, CMD_COPY_LINE);
        return 1;
    }
    if (KeyDown(message->message) &&
        (message->wParam == VK_APPS || (message->wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0))) {
        ShowMenuAtSelection(MainWindow);
        return 1;
    }
    return 0;
}
