// What the engine needs of the shell it runs in: a results sink and a yield.
// Each shell (the dialog, the console, the tests) defines these two routines.
#ifndef TRAWLEX_ENGINE_SHELL_LINK_H
#define TRAWLEX_ENGINE_SHELL_LINK_H

enum { OUT_RESULT = 0, OUT_CURRENT_FILE = 1 };

// Adds a result line or sets the current-file label; 0, or ErrorCode 17 when
// the results cannot take the line.
int ReportLine(int kind, const char* text);

// Mode 0 (drain) handles what is queued and returns nonzero to go on, 0 to stop.
int PumpMessages(int mode);

#endif
