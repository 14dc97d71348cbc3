// The main window's layout as it grows, and its kept place.
#include "shell/window_layout.h"

#include "common/text_format.h"
#include "resources/resource_ids.h"

namespace {

enum {
    WIDEN = 1,    // takes the width the window gains
    TALLER = 2,   // takes the height the window gains
    RIGHT = 4,    // moves right by the width gained
    DOWN = 8,     // moves down by the height gained
    CENTRE = 16   // moves right by half the width gained
};

const struct {
    int id;
    int rule;
} Rules[] = {
    {CTL_DIRECTORY, WIDEN},        {CTL_CURRENT_FILE, WIDEN},     {CTL_FILES, WIDEN},
    {CTL_BROWSE, RIGHT},           {CTL_TEXT, WIDEN},     {CTL_RESULTS, WIDEN | TALLER},
    {CTL_SEARCH, DOWN | CENTRE},   {CTL_EXIT, DOWN | CENTRE},     {CTL_HELP, DOWN | CENTRE},
    {CTL_ABOUT, DOWN | CENTRE},
};
enum { RULE_COUNT = sizeof Rules / sizeof Rules[0] };

// The least of a kept place that must lie on the screen: a piece of the caption.
enum { VISIBLE_PART = 48 };
// A fitted directory keeps at least this many characters, whatever the label's width.
enum { SHORTEST_FIT = 12 };

struct ControlPlace {
    int x, y, width, height;
};

struct LayoutRecord {
    int known;
    int clientWidth, clientHeight;   // at the template's size
    int windowWidth, windowHeight;   // the smallest size
    ControlPlace places[RULE_COUNT];
    char directory[PROGRAM_PATH_SIZE];
};
LayoutRecord Layout;

int KeptMaximized;

}  // namespace

void RecordLayout(HWND window) {
    RECT frame;
    GetWindowRect(window, &frame);
    Layout.windowWidth = frame.right - frame.left;
    Layout.windowHeight = frame.bottom - frame.top;
    RECT client;
    GetClientRect(window, &client);
    Layout.clientWidth = client.right;
    Layout.clientHeight = client.bottom;
    // A drop-down combo box's window is its closed field: sized to that
    // height, its dropped list keeps the height the template gave it.
    for (int i = 0; i < RULE_COUNT; i++) {
        HWND control = GetDlgItem(window, Rules[i].id);
        RECT r;
        GetWindowRect(control, &r);
        POINT corner;
        corner.x = r.left;
        corner.y = r.top;
        ScreenToClient(window, &corner);
        Layout.places[i].x = corner.x;
        Layout.places[i].y = corner.y;
        Layout.places[i].width = r.right - r.left;
        Layout.places[i].height = r.bottom - r.top;
    }
    Layout.known = 1;
}

void ApplyLayout(HWND window) {
    if (!Layout.known) return;
    RECT client;
    GetClientRect(window, &client);
    int dx = client.right - Layout.clientWidth;
    int dy = client.bottom - Layout.clientHeight;
    // Below the smallest size (a window being minimised) nothing moves.
    if (dx < 0 || dy < 0) return;
    for (int i = 0; i < RULE_COUNT; i++) {
        const ControlPlace* p = &Layout.places[i];
        int rule = Rules[i].rule;
        int x = p->x + ((rule & RIGHT) ? dx : (rule & CENTRE) ? dx / 2 : 0);
        int y = p->y + ((rule & DOWN) ? dy : 0);
        int width = p->width + ((rule & WIDEN) ? dx : 0);
        int height = p->height + ((rule & TALLER) ? dy : 0);
        SetWindowPos(GetDlgItem(window, Rules[i].id), NULL, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowStartDirectory(window);
    InvalidateRect(window, NULL, TRUE);
}

void SetMinimumSize(LPARAM minMaxInfo) {
    if (Layout.known) SetMinimumTrackSize(minMaxInfo, Layout.windowWidth, Layout.windowHeight);
}

void PlaceWindow(HWND window, const WindowPlace* place) {
    KeptMaximized = 0;
    if (!Layout.known || !place->known) return;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int width = place->width < Layout.windowWidth ? Layout.windowWidth : place->width;
    int height = place->height < Layout.windowHeight ? Layout.windowHeight : place->height;
    if (width > screenWidth && screenWidth >= Layout.windowWidth) width = screenWidth;
    if (height > screenHeight && screenHeight >= Layout.windowHeight) height = screenHeight;
    // A place on a screen that is no longer there (or a damaged one) is not taken.
    if (place->left + width < VISIBLE_PART || place->left > screenWidth - VISIBLE_PART || place->top < 0 ||
        place->top > screenHeight - VISIBLE_PART)
        return;
    SetWindowPos(window, NULL, place->left, place->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    KeptMaximized = place->maximized;
}

void ReadWindowPlace(HWND window, WindowPlace* place) {
    WINDOWPLACEMENT placement;
    placement.length = sizeof placement;
    place->known = 0;
    if (!GetWindowPlacement(window, &placement)) return;
    place->left = placement.rcNormalPosition.left;
    place->top = placement.rcNormalPosition.top;
    place->width = placement.rcNormalPosition.right - placement.rcNormalPosition.left;
    place->height = placement.rcNormalPosition.bottom - placement.rcNormalPosition.top;
    place->maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                       (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
    place->known = 1;
}

int MainShowCommand(int show) {
    return KeptMaximized && (show == SW_SHOWNORMAL || show == SW_SHOWDEFAULT) ? SW_SHOWMAXIMIZED : show;
}

void ShowStartDirectory(HWND window) {
    // The whole directory when it fits the label; else the longest fitting
    // that does, keeping two fifths at the front as the current-file label does.
    HWND label = GetDlgItem(window, CTL_DIRECTORY);
    RECT r;
    GetClientRect(label, &r);
    HDC dc = GetDC(label);
    HGDIOBJ font = (HGDIOBJ)SendMessage(label, WM_GETFONT, 0, 0);
    HGDIOBJ previous = font != NULL ? SelectObject(dc, font) : NULL;
    unsigned length = TextLength(StartDirectory.path);
    for (unsigned limit = length + 1;; limit--) {
        OutText text;
        OutBegin(&text, Layout.directory, sizeof Layout.directory);
        AbbreviatePath(&text, StartDirectory.path, "", "", limit, limit * LABEL_PATH_HEAD / LABEL_PATH_WIDTH);
        SIZE extent;
        if (limit <= SHORTEST_FIT || !GetTextExtentPoint32(dc, Layout.directory, (int)text.length, &extent) ||
            extent.cx <= r.right)
            break;
    }
    if (previous != NULL) SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetDlgItemText(window, CTL_DIRECTORY, Layout.directory);
}
