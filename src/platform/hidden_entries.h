// Which names beginning with a dot the POSIX layer reports as hidden, so
// that the walk and wildcards pass them over. By default every one, as the
// walk's rules have it; the console edition searches a file the user names
// exactly, and with --hidden every one.
#ifndef TRAWLEX_PLATFORM_HIDDEN_ENTRIES_H
#define TRAWLEX_PLATFORM_HIDDEN_ENTRIES_H

enum {
    HIDDEN_ALL = 0,        // every dot name is hidden
    HIDDEN_UNLESS_NAMED,   // not one looked up exactly (named, not come across)
    HIDDEN_NONE            // no entry is hidden
};

// Set before a run, by the thread that runs it (before any read-ahead
// thread starts, since those read it too).
void SetHiddenEntries(int which);

// Whether an entry of this name, come across in a listing, is hidden: the
// one rule for the layer's attributes and for what the read-ahead reads.
int IsHiddenName(const char* name);

#endif
