// The console's arguments, each kept one value: switch groups and the values
// in the expression's place go to the shared parser, joined into its command
// line; every other value is a file value, handed to the search as it is, so
// that no blank, quote, caret or semicolon in it can split it, and no limit
// of the command line applies to it.
#ifndef TRAWLEX_CONSOLE_SPLIT_ARGUMENTS_H
#define TRAWLEX_CONSOLE_SPLIT_ARGUMENTS_H

// Sorts `count` arguments (the console's options already taken out) into
// `parserArgs` (*parserCount), with `isValue` nonzero for a value, and
// `files` (*fileCount); each array has room for `count`. A "--" ends the
// switch groups: every argument after it is a value. A value is the
// expression when it comes where the parser takes one (first, or after a t
// letter), otherwise a file value; "-" is always a file value, standard input.
void SplitArguments(int count, char** args, char** parserArgs, int* isValue, int* parserCount,
                    char** files, int* fileCount);

// Nonzero when `arg` is a switch group: "-" and letters up to any white space.
int IsSwitchGroup(const char* arg);

#endif
