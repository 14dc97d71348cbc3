// What a thread other than the walk's keeps open from its file opens through
// the POSIX layer: the directory of its last file deep in a tree, so that
// the next one there is looked up from it.
#ifndef TRAWLEX_PLATFORM_THREAD_OPENS_H
#define TRAWLEX_PLATFORM_THREAD_OPENS_H

// Closes what the calling thread keeps; it may open files again after.
void EndThreadOpens();

#endif
