/*
 * Turns the result of an entry that failed into one line of text for people to read.
 * ComposeFailureMessage first turns away results that are no failure, then writes a lead, the
 * entry's name and a reason into the caller's buffer. Lead and Reason both choose by the failure's
 * kind, so a new kind needs a look at each.
 */
#include "console/failure_message.h"

#include <errno.h>
#include <string.h>

#include "common/messages.h"
#include "common/text_format.h"
#include "common/trawlex.h"

namespace {

#define CANNOT_OPEN_TEXT "Cannot open"
#define CHANGED_TEXT "Entry changed during the search"
#define NOT_REGULAR_TEXT "Cannot search"
#define NOT_FOUND_TEXT "Not found"
#define NOW_DIRECTORY_TEXT "it is now a directory"
#define NOT_PLAIN_NOW_TEXT "it is no longer a regular file"
#define NOT_PLAIN_TEXT "not a regular file"
#define UNKNOWN_REASON_TEXT "reason unknown"

const char* Lead(int failure) {
    switch (failure) {
    case FAIL_LISTING: return ErrorMessage(ERR_FILE_SEARCH_FAILED);
    case FAIL_OPEN: return CANNOT_OPEN_TEXT;
    case FAIL_CHANGED: return CHANGED_TEXT;
    case FAIL_NOT_REGULAR: return NOT_REGULAR_TEXT;
    case FAIL_READ: return ErrorMessage(ERR_READ);
    case FAIL_SEEK: return ErrorMessage(ERR_SEEK);
    case FAIL_NOT_FOUND: return NOT_FOUND_TEXT;
    default: return "";
    }
}

// The system's words for the reason, or the failure's own where it has none.
const char* Reason(const ResultValues* result) {
    switch (result->failure) {
    // Here the errno only picks the wording: EISDIR gives the directory text, and any other value
    // the general one.
    case FAIL_CHANGED: return result->reason == EISDIR ? NOW_DIRECTORY_TEXT : NOT_PLAIN_NOW_TEXT;
    case FAIL_NOT_REGULAR: return NOT_PLAIN_TEXT;
    // Without an errno the entry is still told as missing, in the system's words for ENOENT.
    case FAIL_NOT_FOUND: return strerror(result->reason > 0 ? result->reason : ENOENT);
    default: return result->reason > 0 ? strerror(result->reason) : UNKNOWN_REASON_TEXT;
    }
}

}  // namespace

int IsFailureMessage(const ResultValues* result) { return IsFailureResult(result); }

int ShowsConsoleLine(const ResultValues* result) { return !IsFailureMessage(result); }

int ComposeFailureMessage(const ResultValues* result, char* dest, unsigned size) {
    if (!IsFailureMessage(result)) return -1;
    OutText out;
    OutBegin(&out, dest, size);
    OutString(&out, Lead(result->failure));
    OutString(&out, " \"");
    // A quoted name, when set, replaces the path. Otherwise head and tail are written one after
    // the other, and the tail may be null.
    if (result->quoted) {
        OutString(&out, result->quoted);
    } else {
        OutString(&out, result->path_head);
        OutString(&out, result->path_tail ? result->path_tail : "");
    }
    OutString(&out, "\": ");
    OutString(&out, Reason(result));
    return (int)out.length;
}
