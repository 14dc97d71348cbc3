// Directory read-ahead of the POSIX layer, for a walk with threads beside it:
// reader threads read the listings of the directories the walk comes to next,
// in the walk's own order, so that the walk finds them read. Started and
// stopped by the walking thread; while it is not started, the layer reads
// every listing on that thread as before.
#ifndef TRAWLEX_PLATFORM_READ_AHEAD_H
#define TRAWLEX_PLATFORM_READ_AHEAD_H

#include <atomic>

struct NameList;

enum { READ_AHEAD_READERS_MAX = 8 };

// Starts up to `readers` reader threads (at most READ_AHEAD_READERS_MAX);
// none when they run already or `readers` is 0. They open nothing until
// `*settled` reaches `expected`: threads that take a copy of the descriptor
// table count themselves there, so that no copy holds a directory of theirs.
// Stop ends them and gives back every listing read ahead, taken or not.
void StartReadAhead(unsigned readers, const std::atomic<unsigned>* settled, unsigned expected);
void StopReadAhead();

// The layer's side, on the walking thread only.
int ReadAheadRunning();
// The listing read ahead of the directory whose text is the first
// `prefixLength` characters of `text` (its separator included), waiting for
// it while a reader reads it; null when the walk is to read it itself. The
// block is the heap's; its descriptor is open. `*note` is set when the walk,
// having read that directory itself, is to pass its listing to NoteWalkList.
NameList* TakeAheadList(const char* text, unsigned prefixLength, int* note);
// The walk has read a listing itself: its subdirectories are read ahead.
void NoteWalkList(NameList* list);

// A descriptor of a directory the walk is done with, to be closed by a
// reader: 1 when taken (it is closed by StopReadAhead at the latest), 0 when
// the walk is to close it itself.
int CloseBehind(int fd);

// The layer's, on a reader: the types a listing's directory left unknown are
// looked up there, off the walk's thread.
void LookUpUnknownTypes(NameList* list);

// Null in the program. A test may set it while no reader runs: each reader
// then calls it, without the lock, with the text of the directory it is
// about to read, and the test may hold the reader there, so that the walk
// overtakes the readers when the test wants it to.
extern void (*ReadAheadBeforeRead)(const char* text);

#endif
