// The thread count from the arguments and the affinity mask, and the console's
// side of the threaded search: lines composed as ConsoleReport composes them,
// written through the console's one output buffer, Ctrl-C as the stop.
#include "console/console_threads.h"

#include <sched.h>
#include <string.h>

#include "console/console_output.h"
#include "console/failure_message.h"
#include "console/interrupt.h"
#include "console/parallel_search.h"
#include "console/result_sink.h"
#include "engine/search_sink.h"

namespace {

// A count from 1 to THREADS_MAX written in decimal; 0 when it is none.
unsigned ParseCount(const char* text) {
    unsigned value = 0;
    if (text == 0 || *text == '\0') return 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (unsigned)(*p - '0');
        // The limit is tested after every digit, so value is at most 32 before the next one and at
        // most 32 * 10 + 9 = 329 after it: no run of digits can overflow. Leading zeros pass
        // ("007" gives 7), while "0" comes out as 0 and so counts as no count.
        if (value > THREADS_MAX) return 0;
    }
    return value;
}

int ConsoleFormat(void* context, const ResultValues* result, char* dest, unsigned size) {
    (void)context;
    return ConsoleShapeLine(result, dest, size);
}

int ConsoleWrite(void* context, const char* text, unsigned length) {
    (void)context;
    return ConsoleWriteLine(text, length);
}

void ConsoleLabel(void* context, const ResultValues* result) { ConsoleReport(context, result); }

int ConsoleStopped(void* context) {
    (void)context;
    return ConsoleStopAsked();
}

int ConsoleFailureText(void* context, const ResultValues* result, char* dest, unsigned size) {
    (void)context;
    return ComposeFailureMessage(result, dest, size);
}

// Held messages come without their terminator.
void ConsoleTell(void* context, const char* text, unsigned length) {
    (void)context;
    char message[TERMINAL_LINE_SIZE];
    if (length >= sizeof message) length = sizeof message - 1;
    // The text has no terminator of its own, so exactly length bytes are copied. The cut above
    // keeps the last byte of message for the NUL.
    memcpy(message, text, length);
    message[length] = '\0';
    ConsoleTellFailure(message);
}

// The initialiser goes by position, so the entries must stay in the order in which ThreadedSink
// declares its members, the null sixth one included.
const ThreadedSink ConsoleThreadedSink = {ConsoleFormat,  ConsoleWrite,   ConsoleLabel,
                                          ConsoleYield,   ConsoleStopped, 0,
                                          ConsoleFailureText, ConsoleTell};

}  // namespace

int TakeThreadArguments(int* argc, char** argv, unsigned* threads) {
    int kept = 1;
    int failed = 0;
    int ended = 0;   // after "--" every argument is a value
    for (int i = 1; i < *argc; i++) {
        const char* arg = argv[i];
        const char* value = 0;
        int isCount = 1;
        // Set before the test below, so "--" itself is kept in argv and the later steps still see
        // where the values begin.
        if (strcmp(arg, "--") == 0) ended = 1;
        if (ended) {
            isCount = 0;
        } else if (strcmp(arg, "-j") == 0 || strcmp(arg, "--threads") == 0) {
            // The ++i consumes the count as well, whatever it looks like: "-j --" fails instead of
            // ending the options. With nothing after it, value stays null, which ParseCount turns
            // into 0.
            value = i + 1 < *argc ? argv[++i] : 0;
        } else if (strncmp(arg, "--threads=", 10) == 0) {
            value = arg + 10;
        } else if (arg[0] == '-' && arg[1] == 'j') {
            // A bare "-j" was caught above, so there is at least one character here: "-j8" gives
            // "8", and "-jx" is refused.
            value = arg + 2;
        } else {
            isCount = 0;
        }
        if (!isCount) {
            // kept never passes i, so compacting in place overwrites no argument still to be read.
            argv[kept++] = argv[i];
            continue;
        }
        unsigned count = ParseCount(value);
        // A bad count does not end the loop, and a good one does not clear the failure: "-j 4 -j
        // x" returns 1 with *threads already 4.
        if (count == 0) failed = 1;
        else *threads = count;
    }
    argv[kept] = 0;
    *argc = kept;
    return failed;
}

unsigned DefaultThreadCount() {
    cpu_set_t set;
    unsigned count = 1;
    // When the call fails, as it does where the kernel's mask is larger than cpu_set_t, the count
    // stays 1. Otherwise 4 allowed processors give 4, and 64 are capped to 10.
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = (unsigned)CPU_COUNT(&set);
    if (count < 1) count = 1;
    return count < (unsigned)THREADS_DEFAULT_CAP ? count : (unsigned)THREADS_DEFAULT_CAP;
}

int ConsoleThreadedSearch(const SpecValue* values, int valueCount, const char* exprText,
                          SearchOptions options, unsigned threads, uint32_t* count,
                          char* errorText) {
    SearchInput input = {"", values, valueCount};
    return RunParallelSearchOver(&input, exprText, options, threads, &ConsoleThreadedSink,
                                 count, errorText);
}
