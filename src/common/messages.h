// The ErrorCode message table and the texts composed from it: the only place
// where error numbers become words.
#ifndef TRAWLEX_COMMON_MESSAGES_H
#define TRAWLEX_COMMON_MESSAGES_H

#include <stdint.h>

// The message of code 1 to 17; an empty text for any other number.
const char* ErrorMessage(int code);

// The text a message box shows for an error: the message, then, when `text`
// is not empty, a blank and the text in double quotes.
void ComposeErrorMessage(char* buffer, unsigned size, int code, const char* text);

// "%s  (%lu file%s found)": "** Terminated **" or "Completed", the count, and
// the plural "s" unless the count is exactly 1.
void ComposeStatusLine(char* buffer, unsigned size, int terminated, uint32_t files_found);

#define TERMINATED_TEXT "** Terminated **"

#endif
