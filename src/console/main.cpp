// The console edition's start-up: one search from the program's arguments.
// The console's own options are taken out first; the rest become one command
// line for the shared parser (switches after "-" only, since "/" begins
// absolute paths here). The search runs with the console shell behind
// ReportResult and PumpMessages, and the end is told on standard error (a
// message for an error, then the status line) and in the exit status.
#include <malloc.h>
#include <string.h>

#include "common/command_line.h"
#include "common/messages.h"
#include "common/text_format.h"
#include "common/trawlex.h"
#include "console/console_options.h"
#include "console/console_output.h"
#include "console/console_threads.h"
#include "console/exit_status.h"
#include "console/interrupt.h"
#include "console/join_arguments.h"
#include "console/result_sink.h"
#include "console/usage.h"
#include "engine/search_run.h"

#define CONSOLE_SWITCH_CHARS "-"
#define TOO_LONG_MESSAGE \
    "Command line too long: the expression and the file specifications may hold at most 1023 characters each"
#define CARET_MESSAGE \
    "An argument that ends in an unpaired ^ must be the last one and hold no blank: its ^ would take the character after it"

enum { STATUS_LINE_SIZE = 64 };

// Free heap at its top that the C library keeps for the next blocks rather
// than handing it back to the system.
enum { HEAP_KEPT_BYTES = 4 * 1024 * 1024 };

static char CommandLine[CONSOLE_LINE_SIZE];
static char FileSpecText[TEXT_BUFFER_SIZE];
static char ExpressionText[TEXT_BUFFER_SIZE];
static char ErrorText[ERROR_TEXT_SIZE];

static void ShowError(int code, const char* text) {
    char message[SHOW_ERROR_BUFFER_SIZE];
    ComposeErrorMessage(message, sizeof message, code, text);
    ConsoleMessage(message);
}

static void ShowWriteError(int error) {
    char message[SHOW_ERROR_BUFFER_SIZE];
    OutText out;
    OutBegin(&out, message, sizeof message);
    OutString(&out, "Write error on standard output: ");
    OutString(&out, strerror(error));
    ConsoleMessage(message);
}

#define COLOR_VALUE_MESSAGE "Invalid value for --color (use auto, always or never): "
#define ENCODING_VALUE_MESSAGE "Invalid value for --encoding (use auto or none): "

// -h, --help and --version stand for themselves wherever they are given. A
// text that cannot be written fails as the results would.
static int AnswerInfoRequest(int argc, char** argv, int* status) {
    for (int i = 1; i < argc; i++) {
        const char* text = 0;
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) text = UsageText;
        if (strcmp(argv[i], "--version") == 0) text = VersionLine;
        if (text != 0) {
            int error = ConsoleWriteAll(1, text, TextLength(text));
            if (error != 0) ShowWriteError(error);
            *status = error == 0 ? EXIT_MATCHED : EXIT_TROUBLE;
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    int status = 0;
    if (AnswerInfoRequest(argc, argv, &status)) return status;

    // Each scan takes its buffer and gives it back; left to itself the C
    // library would hand that memory back to the system after many a file
    // and ask for it again at the next.
    mallopt(M_TRIM_THRESHOLD, HEAP_KEPT_BYTES);
    ConsoleOutputBegin();
    ConsoleInterruptBegin();

    unsigned threads = 0;
    if (TakeThreadArguments(&argc, argv, &threads) != 0) {
        ConsoleMessage(THREADS_MESSAGE);
        return EXIT_TROUBLE;
    }
    if (threads == 0) threads = DefaultThreadCount();

    ConsoleOptions console;
    int keptCount = 0;
    const char* badArgument = 0;
    // The arguments left for the parser move up in argv itself.
    if (TakeConsoleOptions(argc - 1, argv + 1, &console, argv + 1, &keptCount, &badArgument) != 0) {
        char message[SHOW_ERROR_BUFFER_SIZE];
        OutText out;
        OutBegin(&out, message, sizeof message);
        // Only a --color=WHEN or an --encoding=WHICH can be refused.
        int encoding = strncmp(badArgument, "--encoding=", 11) == 0;
        OutString(&out, encoding ? ENCODING_VALUE_MESSAGE "\"" : COLOR_VALUE_MESSAGE "\"");
        OutString(&out, strchr(badArgument, '=') + 1);
        OutChar(&out, '"');
        ConsoleMessage(message);
        return EXIT_TROUBLE;
    }
    int joined = JoinArguments(keptCount, argv + 1, CommandLine, sizeof CommandLine);
    if (joined != JOIN_OK) {
        ConsoleMessage(joined == JOIN_TOO_LONG ? TOO_LONG_MESSAGE : CARET_MESSAGE);
        return EXIT_TROUBLE;
    }
    CommandLineOutputs outputs = {FileSpecText, sizeof FileSpecText, ExpressionText,
                                  sizeof ExpressionText, ErrorText, sizeof ErrorText};
    SearchOptions options = 0;
    int overflow = 0;
    int result = ParseCommandLine(CommandLine, &outputs, &options, CONSOLE_SWITCH_CHARS, &overflow);
    if (result > 0) {
        ShowError(result, ErrorText);
        return EXIT_TROUBLE;
    }
    // Searching for a cut text would search for something never asked for.
    if (overflow) {
        ConsoleMessage(TOO_LONG_MESSAGE);
        return EXIT_TROUBLE;
    }
    ConsoleResultsBegin(&console, ExpressionText[0] == '\0');
    // The first match of a file is all that -l shows, and all that -q needs.
    if (console.quiet || console.filesWithMatches) options &= (SearchOptions)~OPT_ALL_LINES;
    if (console.rawBytes) options |= OPT_RAW_BYTES;

    ErrorText[0] = '\0';
    uint32_t filesFound = 0;
    if (threads > 1 && ConsoleLinesTakeThreads())
        result = ConsoleThreadedSearch(FileSpecText, ExpressionText, options, threads,
                                       &filesFound, ErrorText);
    else
        result = RunSearch(FileSpecText, ExpressionText, options, &filesFound, ErrorText);
    ConsoleFlushResults();

    int writeError = ConsoleWriteError();
    // -q ends the search at its match, which is no error.
    if (result == RC_STOP) result = 0;
    if (result > 0 && !(result == ERR_LIST_FULL && writeError != 0)) ShowError(result, ErrorText);
    if (writeError != 0) ShowWriteError(writeError);
    status = SearchExitStatus(result, writeError != 0, filesFound > 0 || ConsoleQuietMatched());
    // As grep: an entry that could not be searched makes the status an
    // error's, matches or not, unless -q found what it asked.
    if (ConsoleFailuresTold() > 0 && status != EXIT_STOPPED && !ConsoleQuietMatched())
        status = EXIT_TROUBLE;

    if (!console.quiet) {
        char statusLine[STATUS_LINE_SIZE];
        ComposeStatusLine(statusLine, sizeof statusLine, result == RC_TERMINATED, filesFound);
        ConsoleMessage(statusLine);
    }
    return status;
}
