// The dialog shell's process-wide values and the routines its files share:
// start-up and the message loop, the main window, the results and messages.
#ifndef TRAWLEX_SHELL_SHELL_H
#define TRAWLEX_SHELL_SHELL_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/search_sink.h"
#include "shell/winapi.h"

// The flags through which the window and a running search talk to each other.
struct SearchFlags {
    int searching;        // a run is in progress and has not been asked to stop
    int stop_requested;   // the user stopped the run, or asked to close; not yet unwound
    int close_pending;    // close the window once the run has unwound
};

// The current drive (1 for A, 0 when the directory has no drive letter) and
// directory as they were when the window opened.
struct StartDirectoryRecord {
    int drive;
    char path[PROGRAM_PATH_SIZE];
};

extern HWND MainWindow;
extern HINSTANCE AppInstance;
extern char HelpFilePath[PROGRAM_PATH_SIZE];
extern char FileSpecText[TEXT_BUFFER_SIZE];
extern char ExpressionText[TEXT_BUFFER_SIZE];
extern char ErrorText[ERROR_TEXT_SIZE];
extern SearchOptions CurrentOptions;
extern int IsWindows95;   // startup.cpp: the 16-bit edition never asks
extern int Ctl3dRegistered;

extern SearchFlags SearchState;
extern StartDirectoryRecord StartDirectory;
extern uint32_t FilesFound;
extern int AverageCharWidth;
enum { CHAR_WIDTH_COUNT = 256 };
extern unsigned char CharWidths[CHAR_WIDTH_COUNT];   // pixels, each byte value in the list's font

#define HELP_FILE_NAME "TRAWLEX.HLP"
#define NO_DIALOG_TEXT "Cannot load dialog box"

// startup.cpp. StartTrawlex is the whole program (WinMain's body). It is also
// available in its two halves: OpenTrawlex runs start-up up to the shown
// window and returns 1, or 0 with the exit code when the program ends there;
// RunTrawlex runs the message loop and the tidying up and returns the exit code.
int StartTrawlex(HINSTANCE instance, const char* commandTail, int show);
int OpenTrawlex(HINSTANCE instance, const char* commandTail, int show, int* exitCode);
int RunTrawlex(void);

// startup_common.cpp. PumpMessages handles the queued messages: in a yield
// mode (YIELD_), those a run's yield drains, then nonzero while the run goes
// on; in PUMP_WAIT, the message loop, waiting until the quit message, whose
// code it returns. DialogYield is the search sink's yield, PumpMessages in
// the yield's mode.
enum { PUMP_WAIT = 1 };   // no yield mode
int PumpMessages(int mode);
int DialogYield(void* context, int mode);
// The help file beside the program; the bare name when the path has no
// directory or when directory and name do not fit.
void BuildHelpPath(const char* programPath, char* helpPath, unsigned size);
// Reads the command line (NULL: none) into the values; a fault is shown in
// its box and its ErrorCode returned, else 0.
int ReadStartCommandLine(const char* commandTail);

// main_window.cpp
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void AddToHistory(HWND dialog, int comboId, const char* text);
// Adds `text` as the oldest entry, unless the history holds it.
void AppendToHistory(HWND dialog, int comboId, const char* text);

// results.cpp. DialogReport is the search sink's report: a result as its
// line in the results list, or as the current-file label. ReportLine puts a
// composed line into the results list or the current-file label; 0, or
// ErrorCode 17 when the list cannot take the line.
int DialogReport(void* context, const ResultValues* result);
enum { OUT_RESULT = 0, OUT_CURRENT_FILE = 1 };
int ReportLine(int kind, const char* text);
int ShowError(int code, const char* text);
// A box owned by `window`: `what` and "`item`" in quotes, composed into
// `message` (a caller's static buffer: the box may open inside a drain).
void ShowQuotedFailure(HWND window, char* message, unsigned size, const char* what, const char* item);
// How often, at most, a run drains the queue where it may skip a drain, shows
// the list again and repaints the current-file label (milliseconds).
enum { DRAIN_GAP_MS = 5, LIST_SHOW_GAP_MS = 75, LABEL_GAP_MS = 50 };
// The character widths of the list's font, read when the window opens.
void ReadListMetrics(HWND list);
// A run's results: BeginResults empties the list, ShowResults shows it as it
// is now (before a box covers it), EndResults shows it as the run left it and
// drops a label that was held back.
void BeginResults(void);
void ShowResults(void);
void EndResults(void);
// PumpMessages asks before a yield's drain (a YIELD_ mode) whether to drain,
// which also shows what is due, and tells when the drain is over.
int YieldDrains(int mode);
void ResultsDrained(void);

// current_directory.cpp
void ReadCurrentDirectory(int* drive, char* path, unsigned size);
void SetCurrentDriveAndDirectory(int drive, const char* path);
// `path` made full against the current drive and directory: 1, or 0 with ""
// when it does not fit `size` bytes.
int FullPathOf(const char* path, char* full, unsigned size);
// 1 when `path` names an existing file (not a directory).
int PathIsFile(const char* path);

#endif
