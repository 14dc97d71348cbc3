// Runs a shell command for the native tests of the build's tools: what it
// writes to either stream, and its exit status.
#ifndef TRAWLEX_TESTS_SUPPORT_RUN_COMMAND_H
#define TRAWLEX_TESTS_SUPPORT_RUN_COMMAND_H

#include <stdio.h>
#include <sys/wait.h>

#include <string>

// The exit status of `command`, or -1 when it could not run or did not exit;
// its standard output and error, interleaved, in `output`.
inline int RunCommand(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
