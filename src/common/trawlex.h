// Types, numbers and capacities shared by every subsystem.
#ifndef TRAWLEX_COMMON_TRAWLEX_H
#define TRAWLEX_COMMON_TRAWLEX_H

#include <stddef.h>
#include <stdint.h>

#include "common/edition.h"

// SearchOptions bits. The first seven come from switches and check boxes;
// OPT_NAME_MATCH and OPT_NESTED are internal to the engine; OPT_RAW_BYTES
// (files read as bytes even after a byte order mark) is the console's, and
// OPT_COUNT_LINES the dialog shell's.
enum {
    OPT_ALL_LINES = 0x01,
    OPT_CASE_SENSITIVE = 0x02,
    OPT_LIST_NONMATCHING = 0x04,
    OPT_LINE_NUMBERS = 0x08,
    OPT_SUBDIRS = 0x10,
    OPT_FAST_RESPONSE = 0x20,
    OPT_NAME_MATCH = 0x40,
    OPT_GO = 0x80,
    OPT_NESTED = 0x100,
    OPT_RAW_BYTES = 0x200,
    // Lines are counted as for OPT_LINE_NUMBERS, but not shown: the dialog
    // shell keeps each line's number to open the file at.
    OPT_COUNT_LINES = 0x400,
    // Set by the caller, never by a switch: its stop ends a file's scan after
    // the read it comes in, as OPT_FAST_RESPONSE does, while the walk keeps
    // yielding as OPT_FAST_RESPONSE alone says.
    OPT_STOP_IN_FILES = 0x800,
    // Set by the caller: a file whose first chunk holds a NUL byte and that
    // matches gives one RESULT_BINARY_MATCH instead of its lines.
    OPT_BINARY_NOTICE = 0x1000
};

// ErrorCode N selects the N-th message of the message table.
enum ErrorCode {
    ERR_INVALID_SWITCH = 1,
    ERR_TWO_EXPRESSIONS = 2,
    ERR_NO_FILES = 3,
    ERR_TOO_MANY_SPECS = 4,
    ERR_NO_EXPRESSION = 5,
    ERR_OUT_OF_MEMORY = 6,
    ERR_EXPRESSION_TOO_LONG = 7,
    ERR_EXPRESSION_INCOMPLETE = 8,
    ERR_INVALID_HEX = 9,
    ERR_INVALID_DECIMAL = 10,
    ERR_STRING_TOO_LONG = 11,
    ERR_NO_CLASS_OPEN = 12,
    ERR_INVALID_CLASS = 13,
    ERR_FILE_SEARCH_FAILED = 14,
    ERR_SEEK = 15,
    ERR_READ = 16,
    ERR_LIST_FULL = 17,
    ERROR_CODE_COUNT = 17
};

// Engine results besides 0 and a positive ErrorCode.
enum {
    RC_NO_MATCH = -1,    // nothing found; the caller goes on
    RC_NO_MORE = -2,     // an enumeration or nested walk level found nothing more
    RC_TERMINATED = -3,  // the user stopped the search
    // What takes the results needs no more (a -q match, a threaded run that
    // has already ended): the search ends here, without an error.
    RC_STOP = -4
};

// Element kinds of a compiled pattern.
enum {
    EK_CHAR = 0,
    EK_STRING = 1,
    EK_CLASS = 2,
    EK_ANY_CHAR = 3,
    EK_ANYTHING = 4,
    EK_LINE_START = 5,
    EK_LINE_END = 6
};

// Capacities of the pattern language and the search; the same in every edition.
enum {
    EXPR_CAPACITY = 256,
    NAME_CAPACITY = 64,
    MAX_LITERAL = 1023,
    LITERAL_BUFFER_SIZE = MAX_LITERAL + 1,
    CLASS_TABLE_SIZE = 256,
    MAX_FILE_SPECS = 32,
    TEXT_BUFFER_SIZE = 1024,        // FileSpecText, ExpressionText, entry fields
    COMMAND_LINE_LIMIT = 127
};

// `data` holds an EK_CHAR's character in its low byte, or the address of an
// EK_STRING's text or an EK_CLASS's table (a 16-bit offset in the real 16-bit build).
#if defined(TRAWLEX_REAL_16)
typedef uint16_t ElementData;
#else
typedef uintptr_t ElementData;
#endif

struct PatternElement {
    EdInt kind;
    EdInt length;
    EdInt gap;
    EdInt fold;
    ElementData data;
};

inline unsigned char ElementChar(const PatternElement* element) {
    return (unsigned char)(element->data & 0xFF);
}
inline const unsigned char* ElementText(const PatternElement* element) {
    return (const unsigned char*)(uintptr_t)element->data;
}
inline unsigned char* ElementTable(const PatternElement* element) {
    return (unsigned char*)(uintptr_t)element->data;
}

#endif
