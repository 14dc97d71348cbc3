// Browse's path arithmetic: what the Open dialog returned, turned into the
// text appended to the File(s) field. Pure text work, no platform calls.
#ifndef TRAWLEX_SHELL_BROWSE_PATH_H
#define TRAWLEX_SHELL_BROWSE_PATH_H

// `returned` is the dialog's text P, `startDir` the start directory S and
// `newDir` the directory N the dialog left current. A P that begins with a
// drive and colon or with a backslash is a full path: inside S it becomes
// relative to S, elsewhere it stays whole. A relative P is a name in N and is
// joined to N (N itself made relative to S when it lies below S).
// Returns 1 with the text in `out`, 0 when it does not fit `size` bytes.
int BrowseResultPath(const char* returned, const char* startDir, const char* newDir, char* out,
                     unsigned size);

// Appends `path` to the field text `field` (a buffer of `size` bytes), with one
// separating space unless the field is empty or already ends with one.
// Returns 0, leaving `field` unchanged, when the result would not fit.
int AppendSpecification(char* field, unsigned size, const char* path);

#endif
