// Edition-dependent values, chosen in this one place.
//
// Two axes: the width profile (TRAWLEX_PROFILE_16 selects the 16-bit edition's
// field widths, limits and buffer sizes) and the platform (TRAWLEX_POSIX selects
// '/' as the directory separator, and, outside the 16-bit profile, the console
// edition's path limits). Everything else in the tree is the same code.
// The main window's caption is a text of the dialog description
// (resources/dialogs.txt); the generated resources/resource_ids.h names it MAIN_CAPTION.
#ifndef TRAWLEX_COMMON_EDITION_H
#define TRAWLEX_COMMON_EDITION_H

#include <stdint.h>

#if defined(TRAWLEX_PROFILE_16)

#define VERSION_TEXT "TRAWLEX/16 1.00"   // also the NE file's description, read from here by the build
#define ALL_FILES_PATTERN "*.*"
// Token-identical to no platform header: the 16-bit build includes none.
#define MAX_PATH 80
typedef int16_t EdInt;           // width of PatternElement, FileSpec and ReadState integers
typedef uint16_t SearchOptions;
enum {
    PROGRAM_PATH_SIZE = 81,      // program path, start directory, Browse buffers
    ERROR_TEXT_SIZE = 80,
    SHOW_ERROR_BUFFER_SIZE = 144,
    RESULT_LINE_SIZE = 234,
    ENTRY_NAME_SIZE = MAX_PATH,
    // Walk levels below the top that the 8192-byte stack holds; the 16-bit
    // build measures the frames and fails when this does not fit.
    WALK_DEPTH_LIMIT = 4,
    // The results' path table and clipboard text: global blocks of this
    // size, at most this many of each kind per search.
    RESULT_BLOCK_SIZE = 32768,
    RESULT_BLOCK_LIMIT = 48,
    // No folder view to open with a file selected; a program's command line
    // takes a path as it is (short names hold no blanks and no quotes).
    EDITION_OPENS_FOLDERS = 0,
    EDITION_QUOTES_ARGUMENTS = 0,
    // The list's messages carry a 16-bit index: a list that holds more lines
    // (one that a 32-bit system keeps for the program) shows them, but the
    // program reads back only this many.
    LIST_READABLE_LINES = 65536,
    // Files are in the ANSI code page: bytes as they are, marks included
    // (a decoder's stage would not fit the data segment beside the scan buffer).
    EDITION_DECODES_TEXT = 0,
    EDITION_UTF8_NAMES = 0,   // names come in the ANSI code page
    EDITION_STAGE_CHUNKS = 1,   // a file is read a chunk at a time into the one scan buffer
    // The editor's command line as the user writes it, and the arguments
    // composed from it: a program's command tail holds 127 characters.
    EDITOR_COMMAND_SIZE = 128,
    EDITOR_ARGUMENTS_LIMIT = 127,
    PROGRAM_SEARCH_PATH_SIZE = 1   // the edition reads no PATH
};
// A walk level's texts are in its stack frame, measured with the stack.
#define WALK_LEVEL_ON_HEAP 0

#elif defined(TRAWLEX_POSIX)

// The console edition: the system's own limits. PATH_MAX counts the
// terminator, so a path holds at most MAX_PATH - 1 characters; a name at most
// NAME_MAX (255).
#define VERSION_TEXT "TRAWLEX/32 1.00"
#define ALL_FILES_PATTERN "*"
#define MAX_PATH 4096
typedef int32_t EdInt;
typedef uint32_t SearchOptions;
enum {
    PROGRAM_PATH_SIZE = MAX_PATH + 1,
    ERROR_TEXT_SIZE = MAX_PATH,
    SHOW_ERROR_BUFFER_SIZE = ERROR_TEXT_SIZE + 64,
    RESULT_LINE_SIZE = 236,
    ENTRY_NAME_SIZE = 256,
    // Each level's texts live on the heap (WALK_LEVEL_ON_HEAP), so only the
    // paths' length bounds the nesting (a one-character level adds two).
    WALK_DEPTH_LIMIT = MAX_PATH,
    // Files that begin with a UTF-16 mark are decoded, a UTF-8 mark dropped.
    EDITION_DECODES_TEXT = 1,
    // Names are UTF-8: a fitted path is never cut inside a character.
    EDITION_UTF8_NAMES = 1,
    // A file longer than a chunk is read this many chunks at a time, which
    // the scan then steps through where they lie (see file_scan.h). The
    // block (98 KiB) stays below the size from which the C library maps each
    // block afresh: that costs a file more than the reads it saves.
    EDITION_STAGE_CHUNKS = 3
};
#define WALK_LEVEL_ON_HEAP 1

#else

#define VERSION_TEXT "TRAWLEX/32 1.00"
#define ALL_FILES_PATTERN "*"
// Token-identical to the Windows headers' definition, so either may come first.
#define MAX_PATH 260
typedef int32_t EdInt;
typedef uint32_t SearchOptions;
enum {
    PROGRAM_PATH_SIZE = 261,
    ERROR_TEXT_SIZE = 260,
    SHOW_ERROR_BUFFER_SIZE = 324,
    RESULT_LINE_SIZE = 236,
    ENTRY_NAME_SIZE = MAX_PATH,
    // More than a path of MAX_PATH characters can nest: no limit in practice.
    WALK_DEPTH_LIMIT = MAX_PATH,
    RESULT_BLOCK_SIZE = 65536,
    RESULT_BLOCK_LIMIT = 768,
    EDITION_OPENS_FOLDERS = 1,
    EDITION_QUOTES_ARGUMENTS = 1,
    LIST_READABLE_LINES = 0x7FFFFFFF,
    EDITION_DECODES_TEXT = 1,
    EDITION_UTF8_NAMES = 0,   // names come in the ANSI code page
    EDITION_STAGE_CHUNKS = 1,
    EDITOR_COMMAND_SIZE = 520,
    EDITOR_ARGUMENTS_LIMIT = 1023,
    PROGRAM_SEARCH_PATH_SIZE = 8192
};
#define WALK_LEVEL_ON_HEAP 0

#endif

// Walk path texts: the longest path plus the two bytes the name matcher writes behind a name.
enum { WALK_PATH_SIZE = MAX_PATH + 2 };

#if defined(TRAWLEX_POSIX)
#define PATH_SEPARATOR '/'
#define PATH_SEPARATOR_TEXT "/"
#else
#define PATH_SEPARATOR '\\'
#define PATH_SEPARATOR_TEXT "\\"
#endif

#endif
