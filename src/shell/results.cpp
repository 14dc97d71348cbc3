// The results list and the messages: DialogReport, the report of the dialog's
// search sink, and ReportLine, which puts its lines into the results list
// (CTL_RESULTS) and the current file into its label (CTL_CURRENT_FILE), and
// ShowError, which turns an ErrorCode and the offending item into a box.
//
// Owns the list's state during a run. A line added to a shown list costs
// milliseconds (the list repaints its scroll bars each time), to a list with
// its redraw off a few microseconds; so a run adds its lines with the redraw
// off, and the list is shown again (lines, scroll range, horizontal extent)
// when the run drains the queue, at most every LIST_SHOW_GAP_MS unless the
// user's input is waiting for it. The label is repainted at most every
// LABEL_GAP_MS, and the yields that allow it skip their drain within
// DRAIN_GAP_MS of the last one.
#include "common/messages.h"
#include "common/text_format.h"
#include "resources/resource_ids.h"
#include "shell/result_paths.h"
#include "shell/shell.h"
#include "shell/unicode_text.h"

int AverageCharWidth;
unsigned char CharWidths[CHAR_WIDTH_COUNT];

namespace {

// The list's default tab stops lie this many average characters apart.
enum { TAB_STOP_CHARACTERS = 8 };
// A width as the table keeps it, in a byte.
enum { WIDEST_CHARACTER = 255 };

struct ResultsView {
    HWND list;                  // looked up once a run: each lookup asks the system
    int frozen;                 // the list's redraw is off: lines wait to be shown
    int extent;                 // pixels: the widest line of the run, with its margin
    int extent_pending;         // the list has not been given `extent` yet
    uint32_t lines;             // lines in the list since the run began
    DWORD drained_at;           // ticks at the end of the last drain
    DWORD shown_at;             // ticks when the list was last shown
    DWORD label_at;             // ticks when the label was last painted
    int label_pending;
    char label[RESULT_LINE_SIZE];
};

ResultsView View;

// A list of 16-bit indexes reads its 65,536th line's index as LB_ERR and the
// one before as LB_ERRSPACE; whether a line was taken is told by the count.
int LineWasTaken(HWND list) {
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    return (uint16_t)count == (uint16_t)(View.lines + 1);
}

// The pixels the list needs to show `text` whole: its width as drawn in the
// list's font (the sum of its characters' widths, tabs at the list's default
// stops), and a margin for the item's inset. From the table, since a system
// call for every line would cost more than adding it.
// A line shown as Unicode counts each UTF-8 character from `utf8_from` on
// once, by its first byte's width.
void MeasureLine(const char* text, unsigned utf8_from) {
    int tab = TAB_STOP_CHARACTERS * AverageCharWidth;
    int width = 0;
    const unsigned char* utf8 = (const unsigned char*)text + utf8_from;
    for (const unsigned char* c = (const unsigned char*)text; *c != '\0'; c++) {
        if (*c == '\t' && tab > 0) width = (width / tab + 1) * tab;
        else if (c < utf8 || (*c & 0xC0) != 0x80) width += CharWidths[*c];
    }
    width += AverageCharWidth;
    if (width > View.extent) {
        View.extent = width;
        View.extent_pending = 1;
    }
}

// The width of every byte value in the font selected into dc. A font that
// cannot tell is taken as one of fixed pitch.
void ReadCharWidths(HDC dc, int average) {
    INT widths[CHAR_WIDTH_COUNT];
    int known = GetCharWidth(dc, 0, CHAR_WIDTH_COUNT - 1, widths) != 0;
    for (int i = 0; i < CHAR_WIDTH_COUNT; i++) {
        int width = known ? widths[i] : average;
        CharWidths[i] = (unsigned char)(width < 0 ? 0 : width > WIDEST_CHARACTER ? WIDEST_CHARACTER : width);
    }
}

void ShowList(DWORD now) {
    HWND list = View.list;
    if (View.extent_pending) SendMessage(list, LB_SETHORIZONTALEXTENT, (WPARAM)View.extent, 0);
    View.extent_pending = 0;
    if (View.frozen) {
        SendMessage(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, NULL, TRUE);
        View.frozen = 0;
    }
    View.shown_at = now;
}

void ShowLabel(DWORD now) {
    SetDlgItemText(MainWindow, CTL_CURRENT_FILE, View.label);
    View.label_pending = 0;
    View.label_at = now;
}

}  // namespace

void ReadListMetrics(HWND list) {
    HDC dc = GetDC(list);
    HGDIOBJ font = (HGDIOBJ)SendMessage(list, WM_GETFONT, 0, 0);
    HGDIOBJ previous = font != NULL ? SelectObject(dc, font) : NULL;
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    AverageCharWidth = metrics.tmAveCharWidth;
    ReadCharWidths(dc, AverageCharWidth);
    if (previous != NULL) SelectObject(dc, previous);
    ReleaseDC(list, dc);
}

void BeginResults(void) {
    HWND list = GetDlgItem(MainWindow, CTL_RESULTS);
    View.list = list;
    if (View.frozen) SendMessage(list, WM_SETREDRAW, TRUE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    ClearResultPaths();   // the old lines' paths go with the old lines
    SendMessage(list, LB_SETHORIZONTALEXTENT, 0, 0);
    DWORD now = GetTickCount();
    View.frozen = 0;
    View.extent = 0;
    View.extent_pending = 0;
    View.lines = 0;
    View.drained_at = now;
    // The first lines and the first file are shown at once.
    View.shown_at = now - LIST_SHOW_GAP_MS;
    View.label_at = now - LABEL_GAP_MS;
    View.label_pending = 0;
}

void ShowResults(void) { ShowList(GetTickCount()); }

void EndResults(void) {
    ShowResults();
    // The status line follows; a file name held back must not overwrite it.
    View.label_pending = 0;
}

int YieldDrains(int mode) {
    DWORD now = GetTickCount();
    if (mode != YIELD_FULL && now - View.drained_at < DRAIN_GAP_MS) return 0;
    if (View.label_pending && now - View.label_at >= LABEL_GAP_MS) ShowLabel(now);
    // Input goes to a shown list: a click, a key or a scroll is drawn as it happens.
    if ((View.frozen || View.extent_pending) && (now - View.shown_at >= LIST_SHOW_GAP_MS || GetInputState()))
        ShowList(now);
    return 1;
}

void ResultsDrained(void) { View.drained_at = GetTickCount(); }

namespace {

// Adds a result line whose file text (UTF-8 when it is valid as such)
// begins at byte text_start; a line without one has text_start at its end.
int AddLine(const char* text, unsigned text_start) {
    HWND list = View.list;
    if (!View.frozen) {
        SendMessage(list, WM_SETREDRAW, FALSE, 0);
        View.frozen = 1;
    }
    unsigned length = TextLength(text);
    unsigned utf8_from = length;
    LRESULT added;
    if (EDITION_DECODES_TEXT && IsUnicodeText(text, text_start, length)) {
        added = AddUnicodeLine(list, text, text_start, length);
        utf8_from = text_start;
    } else {
        added = SendMessage(list, LB_ADDSTRING, 0, (LPARAM)text);
    }
    if ((added == LB_ERR || added == LB_ERRSPACE) && !LineWasTaken(list)) return ERR_LIST_FULL;
    View.lines++;
    // The extent only grows during a run, so the scroll range always
    // reaches the end of the widest line so far.
    MeasureLine(text, utf8_from);
    return 0;
}

}  // namespace

int ReportLine(int kind, const char* text) {
    if (kind == OUT_RESULT) return AddLine(text, TextLength(text));
    if (kind == OUT_CURRENT_FILE) {
        CopyText(View.label, sizeof View.label, text);
        View.label_pending = 1;
        DWORD now = GetTickCount();
        if (now - View.label_at >= LABEL_GAP_MS) ShowLabel(now);
    }
    return 0;
}

int DialogReport(void* context, const ResultValues* result) {
    (void)context;
    // A folder that cannot be listed is a line, and the walk goes on; a read
    // or seek error ends the run with its box; the other failures have had
    // their Unavailable line.
    if (result->kind == RESULT_FAILURE && !FailureShowsLine(result)) return FailureEndsRun(result);
    char line[RESULT_LINE_SIZE];
    ResultSpans spans;
    ComposeResultLine(result, FIT_RESULT_PATH, line, sizeof line, &spans);
    if (result->kind == RESULT_CURRENT_FILE) return ReportLine(OUT_CURRENT_FILE, line);
    // The path is kept first: a line the table cannot describe is not shown.
    // The termination is shown in any case; as the last line it needs no record.
    int kept = KeepResultPath(result, &spans);
    if (kept != 0 && result->kind != RESULT_TERMINATED) return kept;
    unsigned text_start = spans.text_end > spans.text_start ? spans.text_start : TextLength(line);
    int code = AddLine(line, text_start);
    if (code != 0 && kept == 0) ForgetLastResultPath();
    return code;
}

int ShowError(int code, const char* text) {
    char message[SHOW_ERROR_BUFFER_SIZE];
    ComposeErrorMessage(message, sizeof message, code, text);
    // No owner: the box also serves before any window exists.
    return MessageBox(NULL, message, VERSION_TEXT, MB_OK);
}

void ShowQuotedFailure(HWND window, char* message, unsigned size, const char* what, const char* item) {
    OutText text;
    OutBegin(&text, message, size);
    OutString(&text, what);
    OutString(&text, " \"");
    OutString(&text, item);
    OutChar(&text, '"');
    MessageBox(window, message, VERSION_TEXT, MB_OK);
}
