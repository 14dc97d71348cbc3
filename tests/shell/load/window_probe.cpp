// Watches a dialog edition's search from another process, as a user would
// feel it: starts the program (optionally minimised), sends the main window
// an empty message every few milliseconds and times each answer, optionally
// presses Stop at a given moment, and when the status line is back prints
// the run's length, the answer times and the status line.
//
//   window_probe [--min] [--stop-after MS] PROGRAM [ARGUMENTS...]
//
// The run is timed from the first sight of the Stop caption to the status
// line's arrival, so start-up and closing are not counted.
#include <windows.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int SEARCH_BUTTON = 217;
const int CURRENT_FILE_LABEL = 204;
const int RESULTS_LIST = 216;
const DWORD SAMPLE_GAP_MS = 5;
const double START_LIMIT_MS = 60000;
const double RUN_LIMIT_MS = 3600000;

double Now() {
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// The text the system keeps for a window; no message is sent for it.
std::string TextOf(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND Found;
BOOL CALLBACK Look(HWND window, LPARAM) {
    std::string caption = TextOf(window);
    if (caption.rfind("TRAWLEX/", 0) == 0 && caption.find(" -- ") != std::string::npos &&
        GetDlgItem(window, SEARCH_BUTTON) != NULL) {
        Found = window;
        return FALSE;
    }
    return TRUE;
}

// The Search caption is back and the status line is in the label.
bool Ended(HWND button, HWND label) {
    if (TextOf(button) != "Search") return false;
    std::string status = TextOf(label);
    return status.rfind("Completed", 0) == 0 || status.rfind("** Terminated **", 0) == 0;
}

// Stop is pressed, and the end watched, from a thread of its own, so that
// neither waits for the window to answer the sampling.
struct Watch {
    HWND button, label;
    double runStart, stopAfter;
    volatile double stopPosted, end;
};

DWORD WINAPI WatchRun(void* argument) {
    Watch* watch = (Watch*)argument;
    while (!Ended(watch->button, watch->label) && Now() - watch->runStart < RUN_LIMIT_MS) {
        if (watch->stopAfter >= 0 && watch->stopPosted < 0 && Now() - watch->runStart >= watch->stopAfter) {
            PostMessageA(Found, WM_COMMAND, SEARCH_BUTTON, 0);
            watch->stopPosted = Now();
        }
        Sleep(1);
    }
    watch->end = Now();
    return 0;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t at = (size_t)(p * (double)(values.size() - 1) + 0.5);
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    bool minimised = false;
    double stopAfter = -1;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
        if (strcmp(argv[i], "--min") == 0) minimised = true;
        else if (strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) stopAfter = atof(argv[++i]);
    }
    if (i >= argc) {
        fprintf(stderr, "usage: window_probe [--min] [--stop-after MS] PROGRAM [ARGS...]\n");
        return 2;
    }
    std::string command = std::string("\"") + argv[i] + "\"";
    for (int j = i + 1; j < argc; j++) command += std::string(" ") + argv[j];

    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESHOWWINDOW;
    start.wShowWindow = minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &start, &process)) {
        fprintf(stderr, "cannot start %s\n", command.c_str());
        return 2;
    }

    double begun = Now();
    while (Found == NULL && Now() - begun < START_LIMIT_MS) {
        EnumWindows(Look, 0);
        Sleep(1);
    }
    if (Found == NULL) {
        fprintf(stderr, "no main window\n");
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    HWND button = GetDlgItem(Found, SEARCH_BUTTON);
    HWND label = GetDlgItem(Found, CURRENT_FILE_LABEL);
    HWND list = GetDlgItem(Found, RESULTS_LIST);
    while (TextOf(button) != "Stop" && Now() - begun < START_LIMIT_MS) Sleep(1);
    double runStart = Now();

    Watch watch = {button, label, runStart, stopAfter, -1, -1};
    HANDLE watcher = CreateThread(NULL, 0, WatchRun, &watch, 0, NULL);
    std::vector<double> answers;
    while (watch.end < 0) {
        double sent = Now();
        DWORD_PTR reply = 0;
        SendMessageTimeoutA(Found, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &reply);
        double answered = Now();
        if (watch.end < 0) answers.push_back(answered - sent);
        Sleep(SAMPLE_GAP_MS);
    }
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);

    std::string status = TextOf(label);
    DWORD_PTR count = 0;
    SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 60000, &count);
    printf("run_ms=%.0f lines=%ld answers=%zu p50=%.1f p90=%.1f p99=%.1f max=%.1f", watch.end - runStart,
           (long)count, answers.size(), Percentile(answers, 0.5), Percentile(answers, 0.9),
           Percentile(answers, 0.99), answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()));
    if (watch.stopPosted >= 0) printf(" stop_ms=%.1f", watch.end - watch.stopPosted);
    printf(" status=\"%s\"\n", status.c_str());
    fflush(stdout);

    PostMessageA(Found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
