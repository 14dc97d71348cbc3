// Opening a result in the user's editor.
//
// The program the command names is run by its full path, found without
// the current directory, which is the tree being searched: a full path is
// taken as it is, a bare name is looked for in the Windows directory, the
// system directory and the full directories of the program search path (as
// the edition reads one), and a relative path with a directory part is
// refused. Only a program file (.exe or .com) is run, so that no command
// interpreter reads the path and the line; a file name found in a searched
// tree cannot become a command of its own.
#include "shell/editor.h"

#include "common/text_format.h"
#include "resources/resource_ids.h"
#include "shell/editor_command.h"
#include "shell/program_start.h"
#include "shell/result_paths.h"

EditorSettings Editor;

namespace {

#define NO_EDITOR_TEXT "The editor's program was not found:"
#define EDITOR_PATH_TEXT "The path cannot be handed to the editor:"
#define EDITOR_LONG_TEXT "The editor's command line is too long for"
#define EDITOR_FAILED_TEXT "The editor could not be started for"
#define PROGRAM_EXTENSION ".exe"

enum {
    EDITOR_MESSAGE_SIZE = EDITOR_COMMAND_SIZE + RESULT_PATH_SIZE + 64
};

// Kept out of the stack: opening also runs nested inside a search's drain.
struct EditorTexts {
    char name[PROGRAM_PATH_SIZE];
    char program[PROGRAM_PATH_SIZE];
    char arguments[EDITOR_ARGUMENTS_LIMIT + 1];
    char message[EDITOR_MESSAGE_SIZE];
    char searchPath[PROGRAM_SEARCH_PATH_SIZE];
};
EditorTexts Texts;

void ShowEditorFailure(HWND window, const char* what, const char* item) {
    ShowQuotedFailure(window, Texts.message, sizeof Texts.message, what, item);
}

int IsProgramFile(const char* path) {
    return (EndsWithFolded(path, ".exe") || EndsWithFolded(path, ".com")) && PathIsFile(path);
}

int HasExtension(const char* name) {
    for (const char* p = name + TextLength(name); p > name; p--)
        if (p[-1] == '.') return 1;
    return 0;
}

// `directory` and `name` (with .exe when it has no extension) into
// Texts.program; 1 when that is a program file.
int TryDirectory(const char* directory, unsigned length, const char* name) {
    if (length == 0) return 0;
    OutText text;
    OutBegin(&text, Texts.program, sizeof Texts.program);
    OutChars(&text, directory, length);
    if (directory[length - 1] != '\\') OutChar(&text, '\\');
    OutString(&text, name);
    if (!HasExtension(name)) OutString(&text, PROGRAM_EXTENSION);
    return !text.cut && IsProgramFile(Texts.program);
}

// The program that `name` stands for, by its full path, into Texts.program.
int FindProgram(const char* name) {
    if (IsFullProgramPath(name)) {
        if (CopyText(Texts.program, sizeof Texts.program, name)) return 0;
        return IsProgramFile(Texts.program);
    }
    if (HasDirectoryPart(name)) return 0;
    char directory[PROGRAM_PATH_SIZE];
    unsigned length = GetWindowsDirectory(directory, sizeof directory);
    if (length < sizeof directory && TryDirectory(directory, length, name)) return 1;
    length = GetSystemDirectory(directory, sizeof directory);
    if (length < sizeof directory && TryDirectory(directory, length, name)) return 1;
    if (!ReadProgramSearchPath(Texts.searchPath, sizeof Texts.searchPath)) return 0;
    // Only the full directories: "." or a relative one would be the searched tree.
    const char* at = Texts.searchPath;
    while (*at != '\0') {
        const char* end = at;
        while (*end != '\0' && *end != ';') end++;
        unsigned part = (unsigned)(end - at);
        if (part < sizeof directory) {
            for (unsigned i = 0; i < part; i++) directory[i] = at[i];
            directory[part] = '\0';
            if (IsFullProgramPath(directory) && TryDirectory(directory, part, name)) return 1;
        }
        at = *end == ';' ? end + 1 : end;
    }
    return 0;
}

}  // namespace

int EditorInUse(void) { return Editor.use && Editor.command[0] != '\0'; }

void OpenInEditor(HWND window, const char* path, uint32_t line) {
    int composed = ComposeEditorCommand(Editor.command, path, line, Texts.name, sizeof Texts.name,
                                        Texts.arguments, sizeof Texts.arguments, EDITOR_ARGUMENTS_LIMIT);
    if (composed == EDITOR_UNSAFE_PATH) {
        ShowEditorFailure(window, EDITOR_PATH_TEXT, path);
        return;
    }
    if (composed == EDITOR_TOO_LONG) {
        ShowEditorFailure(window, EDITOR_LONG_TEXT, path);
        return;
    }
    if (composed != EDITOR_COMPOSED || !FindProgram(Texts.name)) {
        ShowEditorFailure(window, NO_EDITOR_TEXT, composed == EDITOR_COMPOSED ? Texts.name : Editor.command);
        return;
    }
    if (StartProgram(window, Texts.program, Texts.arguments) <= START_FAILURE_LIMIT)
        ShowEditorFailure(window, EDITOR_FAILED_TEXT, path);
}

void ShowEditorDialog(HWND window) {
    DialogBox(AppInstance, MAKEINTRESOURCE(DLG_EDITOR), window, EditorDialogProc);
}

INT_PTR CALLBACK EditorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessage(window, CTL_EDITOR_COMMAND, EM_LIMITTEXT, EDITOR_COMMAND_SIZE - 1, 0);
        SetDlgItemText(window, CTL_EDITOR_COMMAND, Editor.command);
        CheckDlgButton(window, CTL_EDITOR_USE, Editor.use ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        // Only the buttons' clicks and Enter and Escape carry the bare id.
        if (wParam == IDOK) {
            GetDlgItemText(window, CTL_EDITOR_COMMAND, Editor.command, sizeof Editor.command);
            Editor.use = IsDlgButtonChecked(window, CTL_EDITOR_USE) == BST_CHECKED;
            EndDialog(window, IDOK);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
