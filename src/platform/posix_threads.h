// What the console edition's threads share (the POSIX layer's directory
// readers, the threaded search's workers and its turn order): the nap of a
// thread without work, the start of a thread that leaves Ctrl-C to the one
// that installed its handler, and a lock whose rules are checked.
//
// A lock's rules ("lock held" on a routine) are checks in the trees built
// with TRAWLEX_CHECKED (debug and sanitizer builds): a routine that needs
// the lock asserts that its thread holds it. Elsewhere the checks are
// nothing and a ThreadLock is its mutex alone.
#ifndef TRAWLEX_PLATFORM_POSIX_THREADS_H
#define TRAWLEX_PLATFORM_POSIX_THREADS_H

#include <pthread.h>

// A thread without work naps, a short sleep that nobody has to end, this
// many times before it sleeps until it is woken: waking a sleeping thread
// costs the waker a system call, on a virtual machine many microseconds.
enum { NAPS_BEFORE_SLEEP = 40 };
void Nap();

// pthread_create's result; the thread starts with SIGINT blocked.
int StartThreadWithoutInterrupt(pthread_t* thread, void* (*main)(void*), void* argument);

#if defined(TRAWLEX_CHECKED)
// Reports the failed check and aborts.
[[noreturn]] void ThreadCheckFailed(const char* condition, const char* file, int line);
#define THREAD_CHECK(condition) \
    ((condition) ? (void)0 : ThreadCheckFailed(#condition, __FILE__, __LINE__))
#else
#define THREAD_CHECK(condition) ((void)0)
#endif

struct ThreadLock {
    pthread_mutex_t mutex;
#if defined(TRAWLEX_CHECKED)
    pthread_t holder;   // valid while held; written by the holder only
    int held;
#endif
};
// Held briefly and often by every thread (see LockTake).
#if defined(TRAWLEX_CHECKED)
#define THREAD_LOCK_INITIALIZER {PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP, pthread_t(), 0}
#else
#define THREAD_LOCK_INITIALIZER {PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP}
#endif

// Whether the calling thread holds `lock`: for THREAD_CHECK only, in the
// checked trees (another thread may be changing the record meanwhile only
// when the caller does not hold it, and then the answer is no either way).
#if defined(TRAWLEX_CHECKED)
inline int LockHeld(const ThreadLock* lock) {
    return lock->held && pthread_equal(lock->holder, pthread_self());
}
#endif
#define CHECK_LOCK_HELD(lock) THREAD_CHECK(LockHeld(lock))

void LockBegin(ThreadLock* lock);   // as THREAD_LOCK_INITIALIZER, for one not static
void LockEnd(ThreadLock* lock);

// A lock's holder gives it up within a microsecond or so, but a thread that
// went to sleep for it is woken only tens of microseconds later on a virtual
// machine, and the walk and the readers wait on each other: a taker tries
// again for a while (about 15 microseconds here) before it sleeps.
enum { LOCK_TRIES = 64, LOCK_PAUSES = 8 };

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

inline void LockTake(ThreadLock* lock) {
    int taken = 0;
    for (int i = 0; i < LOCK_TRIES && !taken; i++) {
        taken = pthread_mutex_trylock(&lock->mutex) == 0;
        for (int j = 0; !taken && j < LOCK_PAUSES; j++) CpuPause();
    }
    if (!taken) pthread_mutex_lock(&lock->mutex);
#if defined(TRAWLEX_CHECKED)
    lock->holder = pthread_self();
    lock->held = 1;
#endif
}

inline void LockGive(ThreadLock* lock) {
#if defined(TRAWLEX_CHECKED)
    THREAD_CHECK(LockHeld(lock));
    lock->held = 0;
#endif
    pthread_mutex_unlock(&lock->mutex);
}

// Waits on `condition` with the lock given up meanwhile; held again on return.
inline void LockWait(pthread_cond_t* condition, ThreadLock* lock) {
#if defined(TRAWLEX_CHECKED)
    THREAD_CHECK(LockHeld(lock));
    lock->held = 0;
#endif
    pthread_cond_wait(condition, &lock->mutex);
#if defined(TRAWLEX_CHECKED)
    lock->holder = pthread_self();
    lock->held = 1;
#endif
}


// Lock held: naps with the lock given up meanwhile.
void NapUnlocked(ThreadLock* lock);

#endif
