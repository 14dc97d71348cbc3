// The console's yield: there is no message queue, only Ctrl-C. The
// first Ctrl-C makes the next yield report a stop, so the engine writes its
// "** Terminated **" line and unwinds; the second ends the process at once
// after the complete result lines are out; a third does not wait even for
// that. Every end by Ctrl-C is by SIGINT itself, as a shell loop expects.
#include "console/interrupt.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "console/console_output.h"
#include "engine/search_sink.h"

// Read by every thread; lock-free, so the handler may change it.
static std::atomic<int> InterruptCount;

static void OnInterrupt(int) {
    int saved = errno;
    // SIGINT stays blocked while this runs, so the count cannot race with itself.
    int count = ++InterruptCount;
    if (count == 2) ConsoleExitFromSignal(EXIT_STOPPED);
    if (count > 2) ConsoleDieByInterruptNow();
    errno = saved;
}

void ConsoleInterruptBegin() {
    struct sigaction previous;
    if (sigaction(SIGINT, 0, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action;
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a Ctrl-C must not turn a file read into a read error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, 0);
}

int ConsoleYield(void* context, int mode) {
    (void)context;
    // A scan's stop comes after a read (YIELD_FULL), not after each line.
    if (mode == YIELD_LINE_ADDED) return 1;
    ConsoleProgressTick();
    return InterruptCount.load() == 0;
}

int ConsoleStopAsked() { return InterruptCount.load() != 0; }
