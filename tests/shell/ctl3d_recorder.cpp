// A stand-in CTL3D32.DLL that records the calls the program makes, in order,
// with the instance each one names, in the process's environment variable
// TRAWLEX_CTL3D_CALLS, where the record outlives the library's unloading.
#include <windows.h>

#include <stdio.h>

static BOOL Record(const char* call, HINSTANCE instance) {
    char calls[1024] = "";
    GetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", calls, sizeof calls);
    char entry[64];
    snprintf(entry, sizeof entry, "%s%s(%s)", calls[0] != '\0' ? " " : "", call,
             instance == GetModuleHandleA(NULL) ? "program" : "other");
    if (strlen(calls) + strlen(entry) < sizeof calls) strcat(calls, entry);
    SetEnvironmentVariableA("TRAWLEX_CTL3D_CALLS", calls);
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI Ctl3dRegister(HINSTANCE instance) {
    return Record("Register", instance);
}
extern "C" __declspec(dllexport) BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE instance) {
    return Record("AutoSubclass", instance);
}
extern "C" __declspec(dllexport) BOOL WINAPI Ctl3dUnregister(HINSTANCE instance) {
    return Record("Unregister", instance);
}
