// Ctrl-C as the Stop button, and the console's yield.
#ifndef TRAWLEX_CONSOLE_INTERRUPT_H
#define TRAWLEX_CONSOLE_INTERRUPT_H

#include "console/exit_status.h"

// Installs the Ctrl-C handler, unless the process was started with Ctrl-C ignored.
void ConsoleInterruptBegin();

// The search sink's yield (a YIELD_ mode): 0 once Ctrl-C has been pressed.
// The walk's thread.
int ConsoleYield(void* context, int mode);

// Nonzero once Ctrl-C has been pressed. Any thread.
int ConsoleStopAsked();

#endif
