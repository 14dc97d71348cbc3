// The editor's command line composed from the user's template: the program
// split off, the placeholders put in, the path quoted where the edition
// quotes and refused where it would end its argument, and the edition's
// command-line length kept.
#include <gtest/gtest.h>

#include <string>

#include "common/trawlex.h"
#include "shell/editor_command.h"

namespace {

// Owned copies of one call's results, so a test can compare them after the char buffers in Compose
// are gone.
struct Composed {
    int code;
    std::string program;
    std::string arguments;
};

// The buffers start uninitialised and are read back whatever the code, so ComposeEditorCommand has
// to terminate both even when it refuses. Their sizes, 64 and 256, are what the "too long" rows
// overrun; limit is a separate cap passed on its own.
Composed Compose(const std::string& command, const std::string& path, uint32_t line, unsigned limit = 200) {
    char program[64];
    char arguments[256];
    Composed c;
    c.code = ComposeEditorCommand(command.c_str(), path.c_str(), line, program, sizeof program, arguments,
                                  sizeof arguments, limit);
    c.program = program;
    c.arguments = arguments;
    return c;
}

// "Q" in an expected text is a quote where the edition quotes a path, else nothing.
std::string Q(const std::string& text) {
    // Every capital Q is consumed as a marker, so an expected text cannot hold a literal Q.
    std::string out;
    for (char c : text) {
        if (c != 'Q') out += c;
        else if (EDITION_QUOTES_ARGUMENTS) out += '"';
    }
    return out;
}

// Placeholders match in any letter case, and unknown ones such as %file% stay as typed. A template
// without %path% gets the path appended after a space, while a missing %line% adds nothing. Quotes
// already in the template are not doubled, so those rows need no Q.
TEST(EditorCommand, ProgramAndPlaceholders) {
    struct Case {
        const char* command;
        const char* program;
        std::string arguments;
    } cases[] = {
        {"ed.exe -n%line% \"%path%\"", "ed.exe", "-n12 \"C:\\w\\a.c\""},
        {"  \"C:\\Program Files\\ed.exe\"  -g \"%path%:%line%\"", "C:\\Program Files\\ed.exe", "-g \"C:\\w\\a.c:12\""},
        {"ed %PATH% %Line%", "ed", Q("QC:\\w\\a.cQ 12")},
        {"ed %path%:%line% %path%", "ed", Q("QC:\\w\\a.cQ:12 QC:\\w\\a.cQ")},
        {"ed", "ed", Q("QC:\\w\\a.cQ")},
        {"ed -n%line%", "ed", Q("-n12 QC:\\w\\a.cQ")},
        {"ed %file% 100%", "ed", Q("%file% 100% QC:\\w\\a.cQ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Composed got = Compose(c.command, "C:\\w\\a.c", 12);
        EXPECT_EQ(got.code, EDITOR_COMPOSED);
        EXPECT_EQ(got.program, c.program);
        EXPECT_EQ(got.arguments, c.arguments);
    }
}

TEST(EditorCommand, RefusalsLeaveNothingToRun) {
    // 153 characters: one copy fits the 256-byte buffer, but the two copies and a space in the
    // last row need 307, so the buffer refuses it although the limit is 1000.
    std::string longPath = "C:\\" + std::string(150, 'p');
    struct Case {
        const char* name;
        std::string command;
        std::string path;
        unsigned limit;
        int code;
    } cases[] = {
        {"empty", "", "C:\\a.c", 200, EDITOR_NO_PROGRAM},
        {"blanks only", "   ", "C:\\a.c", 200, EDITOR_NO_PROGRAM},
        {"unclosed quote", "\"C:\\ed.exe %path%", "C:\\a.c", 200, EDITOR_NO_PROGRAM},
        {"empty quotes", "\"\" %path%", "C:\\a.c", 200, EDITOR_NO_PROGRAM},
        {"quote in the path", "ed \"%path%\"", "C:\\a\".c", 200, EDITOR_UNSAFE_PATH},
        {"program too long", std::string(70, 'e') + " %path%", "C:\\a.c", 200, EDITOR_TOO_LONG},
        {"past the limit", "ed -n%line% %path%", "C:\\abcdefgh.c", 16, EDITOR_TOO_LONG},
        {"past the buffer", "ed %path% %path%", longPath, 1000, EDITOR_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composed got = Compose(c.command, c.path, 7, c.limit);
        EXPECT_EQ(got.code, c.code);
        // Holds for late failures too: "-n7 C:\abcdefgh.c" is 17 characters unquoted, one over its
        // limit of 16, and no truncated text may remain.
        EXPECT_EQ(got.arguments, "");
    }
    // The limit itself still fits.
    Composed exact = Compose("ed %path%", "C:\\a.c", 1, EDITION_QUOTES_ARGUMENTS ? 8 : 6);
    // The path has 6 characters, 8 with quotes, so the limit counts the arguments alone, without
    // the program name or a terminator.
    EXPECT_EQ(exact.code, EDITOR_COMPOSED);
    // A blank in the path is one argument only where it can be quoted.
    Composed blank = Compose("ed %path%", "C:\\my dir\\a.c", 1);
    EXPECT_EQ(blank.code, EDITION_QUOTES_ARGUMENTS ? EDITOR_COMPOSED : EDITOR_UNSAFE_PATH);
    if (EDITION_QUOTES_ARGUMENTS) {
        EXPECT_EQ(blank.arguments, "\"C:\\my dir\\a.c\"");
    }
}

// A full path starts with a drive and backslash or with a server share. "C:ed.exe" and "\ed.exe"
// still depend on the current directory or drive, so they have a directory part without being
// full.
TEST(EditorCommand, ProgramPathKinds) {
    struct Case {
        const char* name;
        bool full;
        bool directory;
    } cases[] = {
        {"C:\\tools\\ed.exe", true, true}, {"c:\\ed.exe", true, true},     {"\\\\server\\share\\ed.exe", true, true},
        {"ed.exe", false, false},          {"tools\\ed.exe", false, true}, {".\\ed.exe", false, true},
        {"C:ed.exe", false, true},         {"\\ed.exe", false, true},      {"tools/ed.exe", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFullProgramPath(c.name) != 0, c.full);
        EXPECT_EQ(HasDirectoryPart(c.name) != 0, c.directory);
    }
}

}  // namespace
