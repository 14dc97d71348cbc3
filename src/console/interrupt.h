// Ctrl-C as the Stop button, and the yield the engine calls.
#ifndef TRAWLEX_CONSOLE_INTERRUPT_H
#define TRAWLEX_CONSOLE_INTERRUPT_H

#include "console/exit_status.h"

// Installs the Ctrl-C handler, unless the process was started with Ctrl-C ignored.
void ConsoleInterruptBegin();

// Nonzero once Ctrl-C has been pressed. Any thread.
int ConsoleStopAsked();

#endif
