// Preloaded into the program by the threads tests: a system that refuses a
// thread a descriptor table of its own, as a sandbox's filter may.
#include <errno.h>

extern "C" int unshare(int flags) {
    (void)flags;
    errno = EPERM;
    return -1;
}
