// A stand-in for the program that the shell's open verb starts for a file
// type the tests register: it records the arguments it was started with,
// one per line, in the file that TRAWLEX_OPEN_RECORD names. Written aside
// and then moved into place, so a reader never sees half a record.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

enum { RECORDER_STAY_MS = 2000 };

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* record = getenv("TRAWLEX_OPEN_RECORD");
    if (record == nullptr) return 1;
    std::string part = std::string(record) + ".part";
    FILE* out = fopen(part.c_str(), "wb");
    if (out == nullptr) return 1;
    for (int i = 1; i < __argc; i++) fprintf(out, "%s\n", __argv[i]);
    fclose(out);
    int code = MoveFileExA(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
    // Then it waits for input a while, as an editor does: whoever started it
    // may wait for that (the 16-bit program loader does), and takes a
    // program that ends first for one that failed to start.
    SetTimer(NULL, 0, RECORDER_STAY_MS, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0 && message.message != WM_TIMER) DispatchMessageA(&message);
    return code;
}
