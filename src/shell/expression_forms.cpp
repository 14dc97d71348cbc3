// An ANSI expression in both of its forms. A file holds the ANSI form (a
// Latin-1 file) or the UTF-8 one (a UTF-8 file, or a UTF-16 file as it is
// decoded), seldom both; a file with both gives the lines of the ANSI form.
#include "shell/expression_forms.h"

#include "engine/file_scan.h"
#include "engine/search_run.h"
#include "pattern/compiler.h"
#include "platform/platform.h"
#include "shell/winapi.h"

namespace {

enum {
    // Each ANSI byte is at most three bytes in UTF-8.
    UTF8_EXPRESSION_SIZE = 3 * TEXT_BUFFER_SIZE,
    WIDE_EXPRESSION_SIZE = TEXT_BUFFER_SIZE
};

// The run in progress; one at a time, on the window's thread.
struct FormsRun {
    const SearchSink* dialog;   // where the run's results go
    PatternElement utf8[EXPR_CAPACITY];
    int utf8_count;
    int reported;   // the first scan of the current file wrote a line
    char utf8_text[UTF8_EXPRESSION_SIZE];
    WCHAR wide_text[WIDE_EXPRESSION_SIZE];
};
FormsRun Forms;

void* TakeFromPlatform(unsigned size) { return Platform->take(size); }
void ReleaseToPlatform(void* block) { Platform->release(block); }
const PatternHeap FormsHeap = {TakeFromPlatform, ReleaseToPlatform};

// The run's results and yields, and those of the first scan, which also
// notes that it wrote a line, go to the dialog's sink.
int FormsReport(void* context, const ResultValues* result) {
    const SearchSink* dialog = ((FormsRun*)context)->dialog;
    return dialog->report(dialog->context, result);
}

int FirstReport(void* context, const ResultValues* result) {
    ((FormsRun*)context)->reported = 1;
    return FormsReport(context, result);
}

int FormsYield(void* context, int mode) {
    const SearchSink* dialog = ((FormsRun*)context)->dialog;
    return dialog->yield(dialog->context, mode);
}

// The ANSI form first, without the no-match line, which the second scan
// writes if that finds nothing either. A line of any kind from the first
// (a match, the file unavailable, the stop) ends the file's scans.
int ScanBothForms(void* context, char* path, const PatternElement* elements, int count,
                  unsigned options, uint32_t* found, char* error_text) {
    FormsRun* forms = (FormsRun*)context;
    const SearchSink first = {FirstReport, FormsYield, 0, 0, forms};
    forms->reported = 0;
    int result = ScanFileTo(&first, path, elements, count, options & ~(unsigned)OPT_LIST_NONMATCHING,
                            found, error_text);
    if (result != RC_NO_MATCH || forms->reported) return result;
    return ScanFileTo(forms->dialog, path, forms->utf8, forms->utf8_count, options, found,
                      error_text);
}

int HasHighByte(const char* text) {
    for (; *text != '\0'; text++) {
        if ((unsigned char)*text >= 0x80) return 1;
    }
    return 0;
}

// The UTF-8 form of the ANSI expression, compiled into Forms.utf8; 0, or
// nonzero when it has none (then the ANSI form is searched alone).
int CompileUtf8Form(const char* exprText, unsigned options) {
    int units = MultiByteToWideChar(CP_ACP, 0, exprText, -1, Forms.wide_text, WIDE_EXPRESSION_SIZE);
    if (units <= 0) return 1;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, Forms.wide_text, -1, Forms.utf8_text,
                                    UTF8_EXPRESSION_SIZE, 0, 0);
    if (bytes <= 0) return 1;
    const PatternHeap* previous = PatternMemory;
    PatternMemory = &FormsHeap;
    const char* text = Forms.utf8_text;
    Forms.utf8_count = 0;
    int result = CompilePattern(&text, Forms.utf8, &Forms.utf8_count, EXPR_CAPACITY, options);
    if (result != 0) ReleasePattern(Forms.utf8, Forms.utf8_count);
    PatternMemory = previous;
    return result;
}

}  // namespace

int RunDialogSearch(const SearchSink* sink, const char* specText, const char* exprText,
                    SearchOptions options, uint32_t* count, char* errorText) {
    // The run compiles the ANSI form first and reports its errors; a UTF-8
    // form that cannot be compiled (one too long) leaves the ANSI form alone.
    if (!HasHighByte(exprText) || CompileUtf8Form(exprText, (unsigned)options) != 0)
        return RunSearch(sink, specText, exprText, options, count, errorText);
    Forms.dialog = sink;
    const SearchSink both = {FormsReport, FormsYield, ScanBothForms, 0, &Forms};
    int result = RunSearch(&both, specText, exprText, options, count, errorText);
    const PatternHeap* heap = PatternMemory;
    PatternMemory = &FormsHeap;
    ReleasePattern(Forms.utf8, Forms.utf8_count);
    PatternMemory = heap;
    return result;
}
