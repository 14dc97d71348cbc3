// The results list and the messages: ReportResult, the engine's one output sink, and
// ReportLine, which puts its lines into list 216 and the current file into label 204, and
// ShowError, which turns an ErrorCode and the offending item into a box.
#include "common/messages.h"
#include "common/text_format.h"
#include "engine/shell_link.h"
#include "resources/resource_ids.h"
#include "shell/shell.h"

int AverageCharWidth;
int LongestResultLength;

int ReportLine(int kind, const char* text) {
    if (kind == OUT_RESULT) {
        HWND list = GetDlgItem(MainWindow, CTL_RESULTS);
        LRESULT added = SendMessage(list, LB_ADDSTRING, 0, (LPARAM)text);
        if (added == LB_ERR || added == LB_ERRSPACE) return ERR_LIST_FULL;
        int length = (int)TextLength(text);
        // The extent only grows during a run, so the scroll range always
        // reaches the end of the longest line so far.
        if (length > LongestResultLength) {
            SendMessage(list, LB_SETHORIZONTALEXTENT, (WPARAM)(length * AverageCharWidth), 0);
            LongestResultLength = length;
        }
        return 0;
    }
    if (kind == OUT_CURRENT_FILE) SetDlgItemText(MainWindow, CTL_CURRENT_FILE, text);
    return 0;
}

int ReportResult(const ResultValues* result) {
    char line[RESULT_LINE_SIZE];
    ComposeResultLine(result, FIT_RESULT_PATH, line, sizeof line, 0);
    return ReportLine(result->kind == RESULT_CURRENT_FILE ? OUT_CURRENT_FILE : OUT_RESULT, line);
}

int ShowError(int code, const char* text) {
    char message[SHOW_ERROR_BUFFER_SIZE];
    ComposeErrorMessage(message, sizeof message, code, text);
    // No owner: the box also serves before any window exists.
    return MessageBox(NULL, message, VERSION_TEXT, MB_OK);
}
