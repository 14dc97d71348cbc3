/*
 * Turns error codes and search totals into display text. Both composers start a bounded OutText on
 * the caller's buffer and append their pieces in order, so text that does not fit ends early but
 * stays terminated, and the caller is not told of the cut.
 */
#include "common/messages.h"

#include "common/text_format.h"
#include "common/trawlex.h"

// Position carries the meaning: code N reads entry N - 1, so a message inserted in the middle
// would shift every later code.
static const char* const ErrorMessages[ERROR_CODE_COUNT] = {
    "Invalid switch",
    "More than one expression specified",
    "No file(s) specified",
    "Too many file specifications",
    "No expression found",
    "Out of memory",
    "Expression too long",
    "Expression incomplete",
    "Invalid hex value",
    "Invalid decimal value",
    "String too long",
    "No class open",
    "Invalid class",
    "File search failed for",
    "Seek error",
    "Read error",
    "There is not enough memory\nto display any more results",
};

const char* ErrorMessage(int code) {
    if (code < 1 || code > ERROR_CODE_COUNT) return "";
    return ErrorMessages[code - 1];
}

void ComposeErrorMessage(char* buffer, unsigned size, int code, const char* text) {
    OutText out;
    OutBegin(&out, buffer, size);
    OutString(&out, ErrorMessage(code));
    // `text` must not be null, since its first character is read to decide whether quotes are
    // added.
    if (text[0] != '\0') {
        OutString(&out, " \"");
        OutString(&out, text);
        OutChar(&out, '"');
    }
}

void ComposeStatusLine(char* buffer, unsigned size, int terminated, uint32_t files_found) {
    OutText out;
    OutBegin(&out, buffer, size);
    OutString(&out, terminated ? TERMINATED_TEXT : "Completed");
    OutString(&out, "  (");
    OutUnsigned(&out, files_found);
    OutString(&out, files_found == 1 ? " file" : " files");
    OutString(&out, " found)");
}
