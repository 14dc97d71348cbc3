// Directory walk: carries out one FileSpec. A level lists or scans the files
// of its directory, then, on request, walks each subdirectory by a nested
// call with a child record that borrows the name pattern. The levels share
// one path text, WalkPath: a level's directory prefix stays in place while it
// writes its pattern or an entry's name behind it, and a child writes only
// behind its own, longer prefix; so a level costs its own state, not texts of
// the path's full length. Each level owns its open enumeration and gives it
// back on every way out. NextDirEntry is the walk's only way to the
// platform's directory enumeration.
#include "engine/walk.h"

#include <string.h>

#include "common/messages.h"
#include "common/text_format.h"
#include "engine/file_scan.h"
#include "engine/result_line.h"
#include "engine/search_sink.h"
#include "pattern/matcher.h"

namespace {

// Characters a walk path text may hold: its buffer keeps a terminator and the
// two bytes the name matcher writes behind a name.
enum { WALK_TEXT_MAX = WALK_PATH_SIZE - 3 };

const unsigned ALL_FILES_LENGTH = sizeof(ALL_FILES_PATTERN) - 1;

// Walk levels nested below the top one at this moment; the deepest nesting
// must fit the stack.
unsigned WalkDepth = 0;

// The path text every level of the walk writes in (see the top). Between
// two calls of a level only its prefix is sure to be there: it writes what
// follows again before each use.
char WalkPath[WALK_PATH_SIZE];

// The name part of the specification being walked, which a nested level
// repeats behind its own prefix unless it walks a directory specification;
// it lives in the specification, not in WalkPath, where the levels below
// would overwrite it.
const char* NamePart = "";

// The walk never asks for hidden or system entries.
const unsigned FILE_MASK = 0;
const unsigned DIRECTORY_MASK = ATTR_DIRECTORY | ATTR_DIRS_ONLY;

// Writes `count` characters of `text` at `at`; the caller has checked the room.
unsigned Put(char* dest, unsigned at, const char* text, unsigned count) {
    memmove(dest + at, text, count);
    dest[at + count] = '\0';
    return at + count;
}

int SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int IsSelfOrParent(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void CloseEnum(EnumState* state) {
    if (state->isOpen) Platform->find_close(&state->find);
    state->isOpen = 0;
}

// Reports a result that is a kind and a path: 0 or the sink's code.
int ReportPath(const SearchSink* sink, int kind, const char* head, const char* tail) {
    ResultValues result;
    SetPathResult(&result, kind, head, tail);
    return sink->report(sink->context, &result);
}

// One selected file's scan: by whoever the sink names, or here into the sink.
int ScanSelected(const SearchSink* sink, char* path, const PatternElement* elements, int count,
                 unsigned options, uint32_t* found, char* errorText) {
    if (sink->scan_file)
        return sink->scan_file(sink->context, path, elements, count, options, found, errorText);
    return ScanFileTo(sink, path, elements, count, options, found, errorText);
}

// The yield at the end of a file or level (a YIELD_ mode): 0 to go on, or
// RC_TERMINATED after writing the one "** Terminated **" of the run.
int Yield(const SearchSink* sink, int mode) {
    if (sink->yield(sink->context, mode)) return 0;
    ReportPath(sink, RESULT_TERMINATED, "", "");   // the stop stands whatever the list says
    return RC_TERMINATED;
}

// One level's state. Its directory prefix is the first dirLen characters of
// WalkPath, so a separator added for a directory specification is part of
// it; the file pass's pattern is the prefix followed by `tail`.
struct WalkLevel {
    char name[PLAT_NAME_SIZE + 2];   // the matcher writes two bytes behind it
    const char* tail;
    unsigned tailLen;
    const char* namePart;   // this level's name part, kept outside WalkPath
    unsigned namePartLen;
    unsigned dirLen;
    int isDirSpec;
    int found;
    int listingFailed;   // its directory could not be listed: reported, and not listed again
    int special;         // the specification names a FIFO, a device or the like
    int missing;         // the specification's path does not exist: why, or -1 when unknown
    EnumState state;
    FileSpec child;
};

// "d:" names the current directory of drive d; a separator after it would
// name the drive's root instead. On POSIX it is an ordinary name.
int IsBareDrive(const char* path) {
#if defined(TRAWLEX_POSIX)
    (void)path;
    return 0;
#else
    return path[0] != '\0' && path[1] == ':' && path[2] == '\0';
#endif
}

// Writes the prefix's pattern, the prefix followed by `tail`, into WalkPath.
const char* PatternAt(const WalkLevel* level, const char* tail, unsigned tailLen) {
    Put(WalkPath, level->dirLen, tail, tailLen);
    return WalkPath;
}

const char* FilePattern(const WalkLevel* level) {
    return PatternAt(level, level->tail, level->tailLen);
}

// Puts the level's prefix into WalkPath and chooses the file pass's
// enumeration pattern (a nested level's path already is WalkPath). 0, or 1
// when the path is too long for the walk's texts.
int ChooseFilePattern(const FileSpec* spec, WalkLevel* level) {
    const char* path = spec->path;
    unsigned pathLen = TextLength(path);
    level->dirLen = (unsigned)spec->nameOffset;
    level->isDirSpec = 0;
    level->tail = ALL_FILES_PATTERN;
    level->tailLen = ALL_FILES_LENGTH;
    // A nested level's name part is the specification's, or none below a
    // directory specification.
    level->namePart = path != WalkPath ? path + level->dirLen : path[level->dirLen] ? NamePart : "";
    level->namePartLen = TextLength(level->namePart);
    if (spec->patternCount != 0) {
        // The whole directory is enumerated; the name pattern picks.
        if (level->dirLen + ALL_FILES_LENGTH > WALK_TEXT_MAX) return 1;
        if (path != WalkPath) Put(WalkPath, 0, path, level->dirLen);
        return 0;
    }
    unsigned attributes = 0;
    int queried = Platform->get_attributes(path, &attributes);
    if (queried == PLAT_FILE_NOT_FOUND || queried == PLAT_PATH_NOT_FOUND) {
        int why = Platform->last_error();
        level->missing = why != 0 ? why : -1;
    }
    if (queried == PLAT_OK && (attributes & ATTR_DEVICE)) level->special = 1;
    if (queried == PLAT_OK && (attributes & ATTR_DIRECTORY)) {
        level->isDirSpec = 1;
        unsigned needed = pathLen + ALL_FILES_LENGTH;
        int addSeparator = pathLen > 0 && path[pathLen - 1] != PATH_SEPARATOR && !IsBareDrive(path);
        if (addSeparator) needed++;
        if (needed > WALK_TEXT_MAX) return 1;
        unsigned at = pathLen;
        if (path != WalkPath) Put(WalkPath, 0, path, pathLen);
        if (addSeparator) at = Put(WalkPath, at, PATH_SEPARATOR_TEXT, 1);
        level->dirLen = at;
        return 0;
    }
    // A plain name (or a failed query): the platform looks up that exact name.
    // The directory pass needs the prefix and ALL_FILES_PATTERN to fit too.
    if (pathLen > WALK_TEXT_MAX || level->dirLen + ALL_FILES_LENGTH > WALK_TEXT_MAX) return 1;
    if (path != WalkPath) Put(WalkPath, 0, path, level->dirLen);
    level->tail = level->namePart;
    level->tailLen = level->namePartLen;
    return 0;
}

// WalkPath as the directory prefix followed by the level's entry name, when
// it fits with `extra` characters more; 0 or 1 (too long).
int BuildEntryPath(WalkLevel* level, unsigned extra) {
    unsigned nameLen = level->state.nameLength;
    if (level->dirLen + nameLen + extra > WALK_TEXT_MAX) return 1;
    Put(WalkPath, level->dirLen, level->name, nameLen);
    return 0;
}

// An entry whose path would not fit: listed as that path with the
// unavailable suffix, neither opened nor entered.
int ReportUnfitEntry(const SearchSink* sink, WalkLevel* level, const char* name) {
    WalkPath[level->dirLen] = '\0';
    return ReportPath(sink, RESULT_UNAVAILABLE, WalkPath, name);
}

// A failure of one entry, as the sink is to take it: 0 to go on (the
// sink has shown what it shows; ErrorText is left empty), or the ErrorCode
// that ends the run.
int ReportFailure(const SearchSink* sink, int failure, const char* head, const char* quoted,
                  int reason, char* errorText) {
    ResultValues result;
    SetPathResult(&result, RESULT_FAILURE, head, "");
    result.failure = failure;
    result.reason = reason;
    result.quoted = quoted;
    int answer = sink->report(sink->context, &result);
    if (answer == 0) errorText[0] = '\0';
    return answer;
}

// The directory whose listing failed, as its line shows it; the walk runs
// on one thread, and the pattern stays in WalkPath meanwhile.
char FailedDirectory[WALK_PATH_SIZE];

// The listing of `pattern` (WalkPath) was refused (NextDirEntry's ErrorCode
// 14): the directory is reported and the walk goes on, unless the sink ends
// the run. An exact name is reported as itself; a directory as its prefix
// without the separator, "." when the prefix is empty.
int ReportListingFailure(const SearchSink* sink, WalkLevel* level, const char* pattern,
                         char* errorText) {
    int reason = Platform->last_error();
    unsigned length = level->dirLen;
    unsigned patternLength = TextLength(pattern);
    const char* shown = pattern;
    if (patternLength == length + ALL_FILES_LENGTH && SameText(pattern + length, ALL_FILES_PATTERN)) {
        if (length > 1 && pattern[length - 1] == PATH_SEPARATOR && !(length == 3 && pattern[1] == ':'))
            length--;
        if (length == 0) Put(FailedDirectory, 0, ".", 1);
        else Put(FailedDirectory, 0, pattern, length);
        shown = FailedDirectory;
    }
    level->listingFailed = 1;
    return ReportFailure(sink, FAIL_LISTING, shown, pattern, reason, errorText);
}

// A specification naming a FIFO, a device or the like: shown unavailable,
// with the failure that says why, and counted as found; it is never opened.
int ReportSpecialFile(const SearchSink* sink, const FileSpec* spec, WalkLevel* level,
                      char* errorText) {
    level->found = 1;
    int result = ReportPath(sink, RESULT_UNAVAILABLE, spec->path, "");
    if (result != 0) return result;
    return ReportFailure(sink, FAIL_NOT_REGULAR, spec->path, 0, 0, errorText);
}

int FilePass(const SearchSink* sink, const FileSpec* spec, WalkLevel* level,
             const PatternElement* exprElements, int exprCount, unsigned options, uint32_t* count,
             char* errorText) {
    int result = 0;
    int nested = (options & OPT_NESTED) != 0;
    level->state.isOpen = 0;
    level->state.startReason = PLAT_OK;
    if (level->special) return ReportSpecialFile(sink, spec, level, errorText);
    for (;;) {
        const char* pattern = FilePattern(level);
        result = NextDirEntry(pattern, FILE_MASK, &level->state, level->name, errorText);
        // A directory the level above listed, gone before it could be read.
        if (result == RC_NO_MORE && nested && level->state.startReason == PLAT_PATH_NOT_FOUND &&
            (spec->patternCount != 0 || level->isDirSpec))
            result = ERR_FILE_SEARCH_FAILED;
        if (result == RC_NO_MORE) {
            result = 0;
            break;
        }
        if (result == ERR_FILE_SEARCH_FAILED) {
            result = ReportListingFailure(sink, level, pattern, errorText);
            break;
        }
        if (result != 0) break;
        if (spec->patternCount != 0) {
            result = MatchName(level->name, spec->pattern, spec->patternCount, OPT_NAME_MATCH);
            if (result == RC_NO_MATCH) continue;   // no yield for names that do not match
            if (result != 0) break;
        }
        level->found = 1;
        if (BuildEntryPath(level, 0) != 0) {
            result = ReportUnfitEntry(sink, level, level->name);
            if (result != 0) break;
        } else if (exprCount == 0) {
            result = ReportPath(sink, RESULT_LISTED, WalkPath, "");
            if (result != 0) break;
            (*count)++;
        } else {
            ReportPath(sink, RESULT_CURRENT_FILE, WalkPath, "");
            result = ScanSelected(sink, WalkPath, exprElements, exprCount, options, count, errorText);
            if (result != 0 && result != RC_NO_MATCH) break;
            result = 0;
        }
        if (exprCount != 0 || (options & OPT_FAST_RESPONSE)) {
            result = Yield(sink, YIELD_FILE_DONE);
            if (result != 0) break;
        }
    }
    CloseEnum(&level->state);
    return result;
}

int DirectoryPass(const SearchSink* sink, const FileSpec* spec, WalkLevel* level,
                  const PatternElement* exprElements, int exprCount, unsigned options,
                  uint32_t* count, char* errorText) {
    // The pattern fits: the setup checked the prefix with ALL_FILES_PATTERN.
    unsigned namePartLen = level->namePartLen;
    unsigned childOptions = options | OPT_NESTED;
    level->child = *spec;
    level->child.path = WalkPath;

    int result = 0;
    level->state.isOpen = 0;
    for (;;) {
        const char* pattern = PatternAt(level, ALL_FILES_PATTERN, ALL_FILES_LENGTH);
        result = NextDirEntry(pattern, DIRECTORY_MASK, &level->state, level->name, errorText);
        if (result == RC_NO_MORE) {
            result = 0;
            break;
        }
        if (result == ERR_FILE_SEARCH_FAILED) {
            result = ReportListingFailure(sink, level, pattern, errorText);
            break;
        }
        if (result != 0) break;
        if (IsSelfOrParent(level->name)) continue;
        // The child needs room for its own enumeration pattern, its path plus
        // a separator and ALL_FILES_PATTERN at the most.
        unsigned extra = 1 + (level->isDirSpec ? ALL_FILES_LENGTH
                              : (namePartLen > ALL_FILES_LENGTH ? namePartLen : ALL_FILES_LENGTH));
        int unfit = BuildEntryPath(level, extra) != 0;
        if (!unfit && exprCount == 0) {
            ReportPath(sink, RESULT_CURRENT_FILE, WalkPath, "");
        }
        if (unfit) {
            result = ReportUnfitEntry(sink, level, level->name);
            if (result != 0) break;
            continue;
        }
        // The child's path is the subdirectory and a separator, then the name
        // part. Without a name part the path ends with the separator, which
        // names a directory to every layer without a look at the system, and
        // the child enumerates that directory even if the entry has meanwhile
        // become a file.
        unsigned childAt = Put(WalkPath, level->dirLen + level->state.nameLength, PATH_SEPARATOR_TEXT, 1);
        level->child.nameOffset = (EdInt)childAt;
        if (!level->isDirSpec) Put(WalkPath, childAt, level->namePart, namePartLen);
        if (WalkDepth >= WALK_DEPTH_LIMIT) {
            // Below the deepest level the stack holds: listed, never entered.
            result = ReportUnfitEntry(sink, level, level->name);
            if (result != 0) break;
            continue;
        }
        WalkDepth++;
        result = WalkSpec(sink, &level->child, exprElements, exprCount, childOptions, count,
                          errorText);
        WalkDepth--;
        if (result == 0) {
            level->found = 1;
        } else if (result != RC_NO_MATCH && result != RC_NO_MORE) {
            break;
        }
        result = 0;
    }
    CloseEnum(&level->state);
    return result;
}

}  // namespace

int EndWalks(const SearchSink* sink, int result, uint32_t* count, char* errorText) {
    if (!sink->scan_file || !sink->finish) return result;
    return sink->finish(sink->context, result, count, errorText);
}

#if !defined(TRAWLEX_REAL_16)
int WalkStream(const SearchSink* sink, char* name, PlatFile stream, const PatternElement* exprElements, int exprCount,
               unsigned options, uint32_t* count, char* errorText) {
    int result;
    if (exprCount == 0) {
        result = ReportPath(sink, RESULT_LISTED, name, "");
        if (result == 0) (*count)++;
    } else {
        ReportPath(sink, RESULT_CURRENT_FILE, name, "");
        result = ScanOpenFileTo(sink, name, stream, exprElements, exprCount, options, count,
                                errorText);
        if (result == RC_NO_MATCH) result = 0;
    }
    if (result == 0) result = Yield(sink, YIELD_FILE_DONE);
    return result;
}
#endif

int NextDirEntry(const char* pattern, unsigned mask, EnumState* state, char* nameOut,
                 char* errorText) {
    int reason;
    if (!state->isOpen) {
        reason = Platform->find_first(pattern, &state->find);
        state->startReason = (EdInt)reason;
        if (reason != PLAT_OK) {
            if (reason == PLAT_FILE_NOT_FOUND || reason == PLAT_PATH_NOT_FOUND ||
                reason == PLAT_NO_MORE_FILES)
                return RC_NO_MORE;
            if (reason == PLAT_NO_MEMORY) return ERR_OUT_OF_MEMORY;
            CopyText(errorText, ERROR_TEXT_SIZE, pattern);
            return ERR_FILE_SEARCH_FAILED;
        }
        state->isOpen = 1;
    } else {
        reason = Platform->find_next(&state->find);
    }
    for (; reason == PLAT_OK; reason = Platform->find_next(&state->find)) {
        unsigned attributes = state->find.entry.attributes;
        int isDirectory = (attributes & ATTR_DIRECTORY) != 0;
        int wantDirectory = (mask & ATTR_DIRECTORY) != 0;
        unsigned refused = attributes & (ATTR_HIDDEN | ATTR_SYSTEM) & ~mask;
        if (isDirectory == wantDirectory && refused == 0) {
            // Counted once here: the level builds its paths from the length.
            const char* name = state->find.entry.name;
            unsigned length = TextLength(name);
            if (length > PLAT_NAME_SIZE - 1) length = PLAT_NAME_SIZE - 1;
            memcpy(nameOut, name, length);
            nameOut[length] = '\0';
            state->nameLength = length;
            return 0;
        }
    }
    Platform->find_close(&state->find);
    state->isOpen = 0;
    if (reason == PLAT_NO_MORE_FILES) return RC_NO_MORE;
    if (reason == PLAT_NO_MEMORY) return ERR_OUT_OF_MEMORY;
    CopyText(errorText, ERROR_TEXT_SIZE, pattern);
    return ERR_FILE_SEARCH_FAILED;
}

int WalkSpec(const SearchSink* sink, const FileSpec* spec, const PatternElement* exprElements,
             int exprCount, unsigned options, uint32_t* count, char* errorText) {
#if WALK_LEVEL_ON_HEAP
    // Path texts of the system's full length, thousands of levels deep, would
    // not fit the stack.
    WalkLevel* level = (WalkLevel*)Platform->take(sizeof(WalkLevel));
    if (!level) return ERR_OUT_OF_MEMORY;
#else
    WalkLevel levelOnStack;
    WalkLevel* level = &levelOnStack;
#endif
    level->found = 0;
    level->listingFailed = 0;
    level->special = 0;
    level->missing = 0;
    level->state.isOpen = 0;
    int nested = (options & OPT_NESTED) != 0;
    int result;
    if (!nested) NamePart = spec->path + spec->nameOffset;

    if (ChooseFilePattern(spec, level) != 0) {
        // Too long for the walk: a specification fails, a subtree below one
        // is listed as unavailable, so that nothing goes without a line.
        if (!nested) {
            CopyText(errorText, ERROR_TEXT_SIZE, spec->path);
            result = ERR_FILE_SEARCH_FAILED;
        } else {
            result = ReportPath(sink, RESULT_UNAVAILABLE, spec->path, "");
            if (result == 0) result = RC_NO_MORE;
        }
    } else {
        // Only a specification is looked at for what it names: below it, a
        // special file is a system entry and a missing name is no news.
        if (nested) level->special = level->missing = 0;
        result = FilePass(sink, spec, level, exprElements, exprCount, options, count, errorText);
        // A directory that could not be listed for its files has nothing to give its pass either.
        if (result == 0 && (options & OPT_SUBDIRS) && !level->listingFailed)
            result = DirectoryPass(sink, spec, level, exprElements, exprCount, options, count, errorText);
        if (result == 0) {
            if (level->found) {
                result = 0;
            } else if (nested || level->listingFailed) {
                // A failure reported stands for the not-found line.
                result = nested ? RC_NO_MORE : RC_NO_MATCH;
            } else {
                ResultValues notFound;
                SetPathResult(&notFound, RESULT_NOT_FOUND, spec->path, "");
                if (level->missing != 0) {
                    notFound.failure = FAIL_NOT_FOUND;
                    notFound.reason = level->missing > 0 ? level->missing : 0;
                }
                result = sink->report(sink->context, &notFound);
                if (result == 0) result = RC_NO_MATCH;
            }
            if (result == 0 || result == RC_NO_MORE || result == RC_NO_MATCH) {
                int stopped = Yield(sink, YIELD_FULL);
                if (stopped != 0) result = stopped;
            }
        }
    }
#if WALK_LEVEL_ON_HEAP
    Platform->release(level);
#endif
    return result;
}
