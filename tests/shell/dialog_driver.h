// Drives the real start-up and main dialog in this process, as a user would:
// by posted commands and keys that go through the program's own message pump,
// with message boxes, the About box and the Open dialog caught by a CBT hook,
// recorded and answered. A watchdog ends the process when a test hangs.
#ifndef TRAWLEX_TESTS_SHELL_DIALOG_DRIVER_H
#define TRAWLEX_TESTS_SHELL_DIALOG_DRIVER_H

#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"

// One box or dialog that the hook saw.
struct BoxRecord {
    std::string caption;
    std::string text;                  // the message; the version label for the About box
    HWND owner = NULL;
    std::vector<std::string> buttons;  // captions of the visible push buttons, in order
    bool exclamationIcon = false;
    bool anyIcon = false;
};

// Everything the hook saw since the last ResetDriver, and what it answers.
struct DriverLog {
    std::vector<BoxRecord> boxes;         // message boxes and About boxes
    std::vector<int> answers;             // answers for the coming message boxes, first first
    // Steps for the Open dialog (and the Save As dialog): a text typed as the file name and then OK,
    // "<open>NAME" (a double click on the folder NAME in the file view) or
    // "<cancel>"; the last step ends the dialog.
    std::vector<std::string> openSteps;
    int openDialogs = 0;
    std::string openDirectoryAtEnd;       // current directory just before the last step
    // The Editor dialog: what it showed each time it opened, and what it is
    // answered with (the next entry, first first; none: Cancel).
    struct EditorValues {
        std::string command;
        bool use = false;
    };
    std::vector<EditorValues> editorShown;
    std::vector<EditorValues> editorAnswers;
};
extern DriverLog Log;

void InstallDriver();          // hook and watchdog, once per process
void ResetDriver();            // the log, the hook's dialogs, the list probe and the kept settings
std::string SettingsFile();    // where the program keeps its settings: TRAWLEX.INI in the Windows directory
void ArmWatchdog(const char* what, unsigned seconds);

// Runs start-up up to the shown window; false with the exit code when it ends there.
bool Open(const std::string& commandLine, int* exitCode = nullptr);
// Handles what is queued through the program's own drain.
void Pump();
// Ends the program: a close message (when the window still exists), then the
// real message loop, whose exit code is returned.
int CloseAndRun();
int RunToQuit();

HWND Item(int id);
std::string ItemText(int id);
void SetItemText(int id, const std::string& text);
void SetCheck(int id, bool on);
bool Checked(int id);
void PostCommand(int id);
void PostKey(int id, WPARAM key);   // a key press on control `id`, as the keyboard sends it
std::vector<std::string> ResultLines();         // as ANSI text
std::vector<std::string> ResultLinesAsUtf8();   // as Unicode text, in UTF-8
std::vector<std::string> History(int comboId);
std::vector<std::string> Lines(const std::string& joined);   // "a\nb" -> {"a","b"}

// The results list, subclassed: it records what the window asks of it, runs
// `onLine` after each line it takes (line numbers from 1), and refuses every
// line after `refuseAfter` lines (0: never) with `refusal`. PROBE_PING,
// posted to it, is answered by noting how many lines it had then.
enum { PROBE_PING = WM_APP + 1 };
struct ListProbe {
    std::function<void(int)> onLine;
    int refuseAfter = 0;
    LRESULT refusal = LB_ERRSPACE;
    int lines = 0;
    int resets = 0;
    std::vector<int> extents;   // every horizontal extent set, in order
    bool redrawOff = false;     // the window has turned the list's redraw off
    int addedWhileShown = 0;    // lines taken while the list redraws
    int pingAt = -1;            // lines when the last PROBE_PING came
};
extern ListProbe Probe;
void AttachProbe();

std::string CurrentDirectory();

#endif
