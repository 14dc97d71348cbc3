// For the picture of the results list's menu (tests/shell/screenshot BUILD
// menu): waits for the main window of the program that runs beside it,
// selects the first result line and right-clicks it, as a user would, then
// leaves the menu open for the picture.
#include <windows.h>

#include <stdio.h>
#include <string.h>

enum { RESULTS_LIST_ID = 216, WAIT_MS = 20000, STEP_MS = 100 };

struct Found {
    HWND window;
};

static BOOL CALLBACK FindMain(HWND window, LPARAM param) {
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    if (strncmp(title, "TRAWLEX/", 8) == 0 && GetDlgItem(window, RESULTS_LIST_ID) != NULL) {
        ((Found*)param)->window = window;
        return FALSE;
    }
    return TRUE;
}

int main() {
    Found found = {NULL};
    for (int waited = 0; found.window == NULL && waited < WAIT_MS; waited += STEP_MS) {
        EnumWindows(FindMain, (LPARAM)&found);
        if (found.window == NULL) Sleep(STEP_MS);
    }
    if (found.window == NULL) {
        fprintf(stderr, "menu_picture: no main window\n");
        return 1;
    }
    HWND list = GetDlgItem(found.window, RESULTS_LIST_ID);
    // The search's lines first.
    for (int waited = 0; SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0 && waited < WAIT_MS; waited += STEP_MS)
        Sleep(STEP_MS);
    int height = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    LPARAM at = MAKELPARAM(40, height / 2);
    PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageA(list, WM_RBUTTONUP, 0, at);
    return 0;
}
