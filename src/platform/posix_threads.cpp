/*
 * Sleeps idle threads for 50 microseconds at a time, starts threads with SIGINT masked, and sets
 * up and ends the locks that LockTake and LockGive work on.
 */
#include "platform/posix_threads.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

const long NAP_NANOSECONDS = 50 * 1000;

}  // namespace

void Nap() {
    struct timespec nap = {0, NAP_NANOSECONDS};
    nanosleep(&nap, 0);
}

void NapUnlocked(ThreadLock* lock) {
    // Others may change what the lock guards during the nap, so the caller must check it again.
    LockGive(lock);
    Nap();
    LockTake(lock);
}

int StartThreadWithoutInterrupt(pthread_t* thread, void* (*main)(void*), void* argument) {
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // A new thread inherits its creator's mask, so the block must precede pthread_create.
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    int result = pthread_create(thread, 0, main, argument);
    // Restoring the saved mask, even after a failed create, keeps SIGINT blocked for a caller that
    // had blocked it already.
    pthread_sigmask(SIG_SETMASK, &previous, 0);
    return result;
}

void LockBegin(ThreadLock* lock) {
    pthread_mutexattr_t kind;
    pthread_mutexattr_init(&kind);
    pthread_mutexattr_settype(&kind, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&lock->mutex, &kind);
    pthread_mutexattr_destroy(&kind);
#if defined(TRAWLEX_CHECKED)
    // The holder can stay unset, as LockHeld tests this first.
    lock->held = 0;
#endif
}

void LockEnd(ThreadLock* lock) { pthread_mutex_destroy(&lock->mutex); }

#if defined(TRAWLEX_CHECKED)
void ThreadCheckFailed(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: thread check failed: %s\n", file, line, condition);
    abort();
}
#endif
