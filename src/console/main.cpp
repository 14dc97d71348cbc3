// The console edition's start-up: one search from the program's arguments.
// The console's own options are taken out first; the switch groups and the
// expression become one command line for the shared parser (switches after
// "-" only, since "/" begins absolute paths here), and the file values go to
// the search one by one, as they are. The search reports to the console's
// sink (result_sink.cpp, with Ctrl-C as its yield), and the end is told on standard
// error (a message for an error, then the status line) and in the exit
// status; a run stopped by Ctrl-C ends by that signal.
#include <malloc.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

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
#include "console/match_marks.h"
#include "console/result_sink.h"
#include "console/split_arguments.h"
#include "console/usage.h"
#include "engine/search_run.h"
#include "platform/hidden_entries.h"
#include "platform/posix_stream.h"

#define CONSOLE_SWITCH_CHARS "-"
#define TOO_LONG_MESSAGE \
    "Command line too long: the expression may hold at most 1023 characters"
#define CARET_MESSAGE \
    "An argument that ends in an unpaired ^ must be the last one and hold no blank: its ^ would take the character after it"
#define PATH_TOO_LONG_MESSAGE "File name too long (at most "
#define FAST_NOT_SUBDIRS_NOTE "-r is fast response; -s searches subdirectories"
#define STANDARD_INPUT_NAME "(standard input)"

enum { STATUS_LINE_SIZE = 64 };

// Free heap at its top that the C library keeps for the next blocks rather
// than handing it back to the system.
enum { HEAP_KEPT_BYTES = 4 * 1024 * 1024 };

// The longest file value: a path the walk's texts hold.
enum { FILE_VALUE_MAX = WALK_PATH_SIZE - 3 };

static char CommandLine[CONSOLE_LINE_SIZE];
static char FileSpecText[TEXT_BUFFER_SIZE];
static char ExpressionText[TEXT_BUFFER_SIZE];
static char ErrorText[ERROR_TEXT_SIZE];
static char StandardInputName[] = STANDARD_INPUT_NAME;
// One thread's run: results to the console, Ctrl-C as the stop.
static const SearchSink ConsoleSink = {ConsoleReport, ConsoleYield, 0, 0, 0};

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

// A message that ends with a text in double quotes.
static void ShowQuoted(const char* message, const char* text) {
    char line[SHOW_ERROR_BUFFER_SIZE];
    OutText out;
    OutBegin(&out, line, sizeof line);
    OutString(&out, message);
    OutChar(&out, '"');
    OutString(&out, text);
    OutChar(&out, '"');
    ConsoleMessage(line);
}

#define COLOR_VALUE_MESSAGE "Invalid value for --color (use auto, always or never): "
#define ENCODING_VALUE_MESSAGE "Invalid value for --encoding (use auto or none): "

// -h, --help and --version stand for themselves wherever they are given
// before a "--". A text that cannot be written fails as the results would.
static int AnswerInfoRequest(int argc, char** argv, int* status) {
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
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

// Standard input is searched without a file value when it is a pipe, a
// socket or a redirected file: a terminal or a device such as /dev/null, as
// scripts and jobs start a program with, leaves the current directory.
static int StandardInputIsData() {
    struct stat info;
    if (fstat(0, &info) != 0) return 0;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISREG(info.st_mode);
}

static int IsDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// One plain file named, no pattern in its name and no subdirectories: the
// run scans that one file, and the workers would start for nothing (their
// start costs more than the scan of a small file).
static int NamesOneFile(const SpecValue* values, int valueCount, SearchOptions options) {
    if (valueCount != 1 || values[0].isStream || (options & OPT_SUBDIRS)) return 0;
    for (const char* p = values[0].text; *p != '\0'; p++)
        if (IsWildcard(*p)) return 0;
    struct stat info;
    return stat(values[0].text, &info) == 0 && S_ISREG(info.st_mode);
}

// The search's values from the file arguments; *stream is set when one is
// standard input, which all of them share. 0, or 1 with a message written.
static int MakeValues(char** files, int fileCount, SpecValue* values, int* valueCount,
                      PlatFile* stream, int* streamOpen) {
    *valueCount = 0;
    for (int i = 0; i < fileCount; i++) {
        SpecValue* value = &values[(*valueCount)++];
        value->text = files[i];
        value->isStream = 0;
        value->stream = 0;
        if (strcmp(files[i], "-") == 0) {
            if (!*streamOpen && OpenStream(0, stream) != PLAT_OK) {
                ShowError(ERR_OUT_OF_MEMORY, "");
                return 1;
            }
            *streamOpen = 1;
            value->text = StandardInputName;
            value->isStream = 1;
            value->stream = *stream;
        } else if (TextLength(files[i]) > FILE_VALUE_MAX) {
            char message[SHOW_ERROR_BUFFER_SIZE];
            OutText out;
            OutBegin(&out, message, sizeof message);
            OutString(&out, PATH_TOO_LONG_MESSAGE);
            OutUnsigned(&out, FILE_VALUE_MAX);
            OutString(&out, " characters): ");
            ShowQuoted(message, files[i]);
            return 1;
        }
    }
    return 0;
}

// After Ctrl-C the process ends by SIGINT itself, so that a shell loop
// around it stops too; a shell that ignores the signal gets the status.
static int EndStatus(int status) {
    ConsoleEraseProgress();
    if (status == EXIT_STOPPED) ConsoleDieByInterrupt();
    return status;
}

// The lists that the arguments are sorted into; each has room for all of them.
struct ArgumentLists {
    char** parserArgs;
    int* isValue;
    char** files;
    SpecValue* values;
};

// The search the sorted arguments ask for, and its exit status.
static int SearchFromArguments(const ConsoleOptions* console, int keptCount, char** kept,
                               const ArgumentLists* lists, unsigned threads) {
    char** parserArgs = lists->parserArgs;
    int* isValue = lists->isValue;
    char** files = lists->files;
    SpecValue* values = lists->values;
    int parserCount = 0, fileCount = 0;
    SplitArguments(keptCount, kept, parserArgs, isValue, &parserCount, files, &fileCount);

    int joined = JoinArguments(parserCount, parserArgs, isValue, CommandLine, sizeof CommandLine);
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
        const char* hint = result == ERR_INVALID_SWITCH ? SwitchLetterHint(ErrorText[1]) : 0;
        if (hint) ConsoleMessage(hint);
        return EXIT_TROUBLE;
    }
    // Searching for a cut text would search for something never asked for.
    if (overflow) {
        ConsoleMessage(TOO_LONG_MESSAGE);
        return EXIT_TROUBLE;
    }

    int valueCount = 0, streamOpen = 0;
    PlatFile stream = 0;
    if (MakeValues(files, fileCount, values, &valueCount, &stream, &streamOpen) != 0)
        return EXIT_TROUBLE;
    if (valueCount == 0 && ExpressionText[0] != '\0' && StandardInputIsData()) {
        files[0] = (char*)"-";
        if (MakeValues(files, 1, values, &valueCount, &stream, &streamOpen) != 0) return EXIT_TROUBLE;
    }
    // A grep user's -r asks for subdirectories; here it is something else.
    if ((options & OPT_FAST_RESPONSE) && !(options & OPT_SUBDIRS)) {
        int directory = valueCount == 0;
        for (int i = 0; i < valueCount && !directory; i++)
            directory = !values[i].isStream && IsDirectory(values[i].text);
        if (directory) ConsoleMessage(FAST_NOT_SUBDIRS_NOTE);
    }
    SetHiddenEntries(console->hidden ? HIDDEN_NONE : HIDDEN_UNLESS_NAMED);

    ConsoleResultsBegin(console, ExpressionText[0] == '\0');
    // The first match of a file is all that -l shows, and all that -q needs;
    // the plain lines are every matching line.
    if (console->plain) options |= OPT_ALL_LINES;
    if (console->quiet || console->filesWithMatches) options &= (SearchOptions)~OPT_ALL_LINES;
    if (console->rawBytes) options |= OPT_RAW_BYTES;
    // Ctrl-C ends a scan within one read, whatever -r says for the walk.
    options |= OPT_STOP_IN_FILES;
    // A file with NUL bytes near its start is no text to show, unless asked.
    if (!console->text) options |= OPT_BINARY_NOTICE;
    // Standard input is read where the walk is: one thread.
    if (streamOpen || NamesOneFile(values, valueCount, options)) threads = 1;

    ConsoleMarkEveryMatch(ExpressionText, options);
    ErrorText[0] = '\0';
    uint32_t filesFound = 0;
    if (threads > 1)
        result = ConsoleThreadedSearch(values, valueCount, ExpressionText, options, threads,
                                       &filesFound, ErrorText);
    else
        result = RunSearchValues(&ConsoleSink, values, valueCount, ExpressionText, options,
                                 &filesFound, ErrorText);
    ConsoleFlushResults();
    MatchMarksEnd();
    if (streamOpen) Platform->close(stream);

    int writeError = ConsoleWriteError();
    // -q ends the search at its match, which is no error.
    if (result == RC_STOP) result = 0;
    if (result > 0 && !(result == ERR_LIST_FULL && writeError != 0)) ShowError(result, ErrorText);
    if (writeError != 0) ShowWriteError(writeError);
    int status = SearchExitStatus(result, writeError != 0, filesFound > 0 || ConsoleQuietMatched());
    // As grep: an entry that could not be searched makes the status an
    // error's, matches or not, unless -q found what it asked.
    if (ConsoleFailuresTold() > 0 && status != EXIT_STOPPED && !ConsoleQuietMatched())
        status = EXIT_TROUBLE;

    if (!console->quiet) {
        char statusLine[STATUS_LINE_SIZE];
        ComposeStatusLine(statusLine, sizeof statusLine, result == RC_TERMINATED, filesFound);
        ConsoleMessage(statusLine);
    }
    return status;
}

int main(int argc, char** argv) {
    int status = 0;
    if (AnswerInfoRequest(argc, argv, &status)) return status;

    // Each scan takes its buffer and gives it back; left to itself the C
    // library would hand that memory back to the system after many a file
    // and ask for it again at the next.
    mallopt(M_TRIM_THRESHOLD, HEAP_KEPT_BYTES);
    // Nor is a block below that size a mapping of its own: each mapping
    // given back costs every processor the threads run on a flush of its
    // address cache, which a virtual machine pays dearly for (the threaded
    // search's arenas, its turn order, a large directory's listing).
    mallopt(M_MMAP_THRESHOLD, HEAP_KEPT_BYTES);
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
    int taken = TakeConsoleOptions(argc - 1, argv + 1, &console, argv + 1, &keptCount, &badArgument);
    if (taken == OPTIONS_BAD_VALUE) {
        // Only a --color=WHEN or an --encoding=WHICH can be refused.
        int encoding = strncmp(badArgument, "--encoding=", 11) == 0;
        ShowQuoted(encoding ? ENCODING_VALUE_MESSAGE : COLOR_VALUE_MESSAGE, strchr(badArgument, '=') + 1);
        return EXIT_TROUBLE;
    }
    if (taken == OPTIONS_UNKNOWN_LONG) {
        ShowError(ERR_INVALID_SWITCH, badArgument);
        const char* hint = LongOptionHint(badArgument);
        if (hint) ConsoleMessage(hint);
        return EXIT_TROUBLE;
    }

    // Room for every argument in each list: they only ever get fewer.
    size_t room = (size_t)keptCount + 1;
    ArgumentLists lists = {(char**)malloc(room * sizeof(char*)), (int*)malloc(room * sizeof(int)),
                           (char**)malloc(room * sizeof(char*)),
                           (SpecValue*)malloc(room * sizeof(SpecValue))};
    if (lists.parserArgs && lists.isValue && lists.files && lists.values) {
        status = SearchFromArguments(&console, keptCount, argv + 1, &lists, threads);
    } else {
        ShowError(ERR_OUT_OF_MEMORY, "");
        status = EXIT_TROUBLE;
    }
    free(lists.parserArgs);
    free(lists.isValue);
    free(lists.files);
    free(lists.values);
    return EndStatus(status);
}
