// The user's editor command line, read as a program and its arguments, with
// the placeholders %path% and %line% put in. Pure text work, no platform
// calls: which program the name stands for is looked up elsewhere.
#ifndef TRAWLEX_SHELL_EDITOR_COMMAND_H
#define TRAWLEX_SHELL_EDITOR_COMMAND_H

#include <stdint.h>

enum {
    EDITOR_COMPOSED = 0,
    EDITOR_NO_PROGRAM = 1,    // nothing names a program, or its quote is not closed
    EDITOR_UNSAFE_PATH = 2,   // the path would end its argument early
    EDITOR_TOO_LONG = 3       // the program or the arguments do not fit
};

// Splits `command` into its program (the first token: quoted, or up to the
// first blank) and its arguments, in which every %path% becomes `path` and
// every %line% the decimal `line` (both in either case). A %path% that stands
// outside quotes is quoted where the edition quotes arguments; a path that
// holds a quote (or, where nothing is quoted, a blank) is refused, since it
// would end its argument and start others. A command without %path% gets
// the path as a last argument. `arguments` holds at most `argumentsLimit`
// characters (the edition's command-line length). One of the EDITOR_ codes.
int ComposeEditorCommand(const char* command, const char* path, uint32_t line, char* program,
                         unsigned programSize, char* arguments, unsigned argumentsSize,
                         unsigned argumentsLimit);

// 1 when `text` ends with `end`, ASCII letters folded: a file type test.
int EndsWithFolded(const char* text, const char* end);

// 1 when `name` is a full path: a drive, a colon and a backslash, or a
// network path. Anything else with a directory part would be found from the
// current directory, the tree being searched.
int IsFullProgramPath(const char* name);

// 1 when `name` has a directory part or a drive.
int HasDirectoryPart(const char* name);

#endif
