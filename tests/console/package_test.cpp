// The console edition as it is handed out: `make install` and `make uninstall`
// into a DESTDIR, and the Debian package of `make deb`, unpacked into a
// temporary root and run from there. Each goes through the project's
// Makefile on this build tree (without building it again).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/edition.h"
#include "console/usage.h"
#include "support/run_command.h"
#include "support/temp_tree.h"

namespace {

// The Makefile's target on this tree; a make that runs the tests passes its
// own flags down, which must not reach this one.
int Make(const std::string& target, const std::string& variables, std::string* output) {
    // -s stops make from echoing its recipes, so the output holds just what they print; the deb
    // test compares all of it with a single path. -o deps and -o native mark those two targets as
    // old, so make neither remakes them nor remakes anything on their account, and NATIVE points
    // it at this build tree.
    return RunCommand("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C '" TRAWLEX_SOURCE_DIR
                      "' -o deps -o native NATIVE='" TRAWLEX_BUILD_DIR "' " + target + " " + variables,
                      output);
}

// Wraps a word in single quotes for the shell, so spaces and dollar signs pass through untouched.
// The text must hold no single quote of its own, which would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// True for a regular file, links followed. The mode is written only on success, with the
// permission, set-id and sticky bits and without the file type.
bool IsFile(const std::string& path, mode_t* mode = nullptr) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (mode) *mode = info.st_mode & 07777;
    return true;
}

// The version the program reports, as the package's version field holds it.
std::string ProgramVersion() {
    std::string text = CONSOLE_VERSION_TEXT;
    // Takes what follows the last space, so "name 1.2" gives "1.2". Without a space, rfind gives
    // npos, npos + 1 wraps to 0, and the whole text is returned.
    return text.substr(text.rfind(' ') + 1);
}

// Relative to the prefix and without a leading slash, as the tests join them to a prefix that ends
// in one.
const std::vector<std::string> kInstalled = {"bin/trawlex", "share/man/man1/trawlex.1",
                                             "share/bash-completion/completions/trawlex"};

TEST(Package, InstallPutsProgramManualAndCompletionBelowThePrefixAndUninstallTakesThemAway) {
    TempTree tree;
    // Stands in the same bin directory before the install, so that an uninstall which clears the
    // directory rather than its own files is caught at the end.
    tree.File("opt/tx/bin/neighbour", "not ours\n");
    const std::string vars = "DESTDIR=" + Quoted(tree.Root()) + " PREFIX=/opt/tx";
    std::string output;
    ASSERT_EQ(Make("install", vars, &output), 0) << output;

    const std::string prefix = tree.Path("opt/tx/");
    mode_t mode = 0;
    for (const std::string& file : kInstalled) EXPECT_TRUE(IsFile(prefix + file)) << file;
    // Fatal on failure, as mode is filled only when the file is there.
    ASSERT_TRUE(IsFile(prefix + "bin/trawlex", &mode));
    // All three execute bits must be set: 0755 & 0111 is 0111, while 0744 would leave 0100.
    EXPECT_EQ(mode & 0111, 0111u);

    EXPECT_EQ(RunCommand(Quoted(prefix + "bin/trawlex") + " --version", &output), 0);
    EXPECT_EQ(output, CONSOLE_VERSION_TEXT "\n");
    // A fixed width keeps the line breaks independent of the terminal, and col -b strips the
    // overstriking, so plain text can be searched for. The pipeline's status is that of col, so
    // the text checks below are what prove the page was rendered.
    EXPECT_EQ(RunCommand("MANWIDTH=80 man -l " + Quoted(prefix + "share/man/man1/trawlex.1") + " | col -b",
                         &output), 0);
    EXPECT_NE(output.find("trawlex - search files for lines that match an expression"), std::string::npos)
        << output;
    EXPECT_NE(output.find("--files-with-matches"), std::string::npos);

    // The completion as bash-completion loads it: sourced, then asked for words.
    struct Case {
        // Bash breaks words at "=" by default, so a typed --color=n reaches the function as three
        // words and only the last is completed; the one-word cases cover a shell that does not
        // break there.
        std::vector<std::string> words;
        const char* replies;
    } cases[] = {
        {{"--fi"}, "--files-with-matches\n"},
        {{"--color=al"}, "--color=always\n"},
        {{"--color", "=", "n"}, "never\n"},
        {{"--encoding=n"}, "--encoding=none\n"},
        {{"--encoding", "=", "a"}, "auto\n"},
        {{"-q"}, "-q\n"},
        {{"--pl"}, "--plain\n"},
        {{"--hid"}, "--hidden\n"},
        {{"--thr"}, "--threads=\n"},
        {{"-j", "1"}, "1\n16\n"},
    };
    for (const Case& c : cases) {
        std::string words = "trawlex";
        for (const std::string& w : c.words) words += " " + Quoted(w);
        // COMP_CWORD is the index of the word being completed. Since "trawlex" takes index 0, that
        // equals the number of words in the case: "--color", "=", "n" gives 3. With no replies
        // printf still prints one empty line, which matches none of the cases.
        tree.File("complete.sh", "source " + Quoted(prefix + "share/bash-completion/completions/trawlex") +
                                     "\nCOMP_WORDS=(" + words + ")\nCOMP_CWORD=" +
                                     std::to_string(c.words.size()) +
                                     "\n_trawlex\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n");
        EXPECT_EQ(RunCommand("bash " + Quoted(tree.Path("complete.sh")), &output), 0);
        EXPECT_EQ(output, c.replies) << c.words.back();
    }

    // The same DESTDIR and PREFIX as the install, so that both work on the same paths.
    ASSERT_EQ(Make("uninstall", vars, &output), 0) << output;
    for (const std::string& file : kInstalled) EXPECT_FALSE(IsFile(prefix + file)) << file;
    EXPECT_TRUE(IsFile(prefix + "bin/neighbour"));
}

TEST(Package, DebHoldsTheProgramItsGzippedManualAndCopyrightAndRunsFromAnUnpackedRoot) {
    TempTree tree;
    std::string output;
    ASSERT_EQ(Make("deb", "DEB_DIR=" + Quoted(tree.Path("out")), &output), 0) << output;
    std::string arch;
    ASSERT_EQ(RunCommand("dpkg --print-architecture", &arch), 0);
    // Cuts the newline that ends the command's output, as the name goes into a file name and a
    // field value: "amd64\n" keeps its first five characters.
    arch.erase(arch.find_last_not_of('\n') + 1);
    const std::string deb = tree.Path("out/trawlex_" + ProgramVersion() + "_" + arch + ".deb");
    ASSERT_EQ(output, deb + "\n");

    struct Field {
        const char* name;
        std::string value;   // empty: present, whatever it holds
    } fields[] = {
        {"Package", "trawlex"}, {"Version", ProgramVersion()}, {"Architecture", arch},
        {"Section", "utils"},   {"Maintainer", ""},           {"Description", ""},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(RunCommand("dpkg-deb --field " + Quoted(deb) + " " + f.name, &output), 0);
        if (f.value.empty()) {
            // The newline alone makes one character, so more than one means the field has a value.
            EXPECT_GT(output.size(), 1u) << f.name;
        } else {
            EXPECT_EQ(output, f.value + "\n") << f.name;
        }
    }
    EXPECT_EQ(RunCommand("dpkg-deb --field " + Quoted(deb) + " Depends", &output), 0);
    // rfind with position 0 matches only at the start, so libc6 must come first with a minimum
    // version, and further dependencies may follow.
    EXPECT_EQ(output.rfind("libc6 (>= ", 0), 0u) << output;
    EXPECT_EQ(RunCommand("dpkg-deb --info " + Quoted(deb), &output), 0);
    EXPECT_NE(output.find(" md5sums"), std::string::npos) << output;

    // Every file, with its owner and mode; directories aside.
    EXPECT_EQ(RunCommand("dpkg-deb --contents " + Quoted(deb) +
                             " | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort -k3",
                         &output), 0);
    // Comparing the whole listing also catches a file too many, a wrong owner or a wrong mode; the
    // sort by path makes the order fixed.
    EXPECT_EQ(output,
              "-rwxr-xr-x root/root ./usr/bin/trawlex\n"
              "-rw-r--r-- root/root ./usr/share/bash-completion/completions/trawlex\n"
              "-rw-r--r-- root/root ./usr/share/doc/trawlex/copyright\n"
              "-rw-r--r-- root/root ./usr/share/man/man1/trawlex.1.gz\n");

    const std::string root = tree.Path("root");
    // -x only unpacks the files: nothing is registered with dpkg and no package scripts run.
    ASSERT_EQ(RunCommand("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root), &output), 0) << output;
    EXPECT_EQ(RunCommand(Quoted(root + "/usr/bin/trawlex") + " --version", &output), 0);
    EXPECT_EQ(output, CONSOLE_VERSION_TEXT "\n");
    tree.File("root/probe.txt", "a needle here\n");
    EXPECT_EQ(RunCommand("cd " + Quoted(root) + " && usr/bin/trawlex -q needle probe.txt", &output), 0);
    EXPECT_EQ(RunCommand("MANWIDTH=80 man -l " + Quoted(root + "/usr/share/man/man1/trawlex.1.gz") +
                             " | col -b",
                         &output), 0);
    EXPECT_NE(output.find("trawlex - search files for lines that match an expression"), std::string::npos)
        << output;
}

}  // namespace
