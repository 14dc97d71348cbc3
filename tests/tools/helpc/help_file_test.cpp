// The help compiler end to end: sources compiled by helpc, the help files
// read back by the test's own reader, manual pages rendered by man.
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/trawlex.h"
#include "hlp_reader.h"
#include "support/run_command.h"
#include "support/temp_tree.h"

namespace {

// Checks the help compiler from the outside: a source is written to a temporary directory, helpc
// is run on it through Compile, and the result is judged by parsing it with ReadHlpFile or by
// searching what man renders. FixtureSource feeds both the help-file and the manual test, so a
// change to it must be matched in both sets of expectations. The last test compiles nothing; it
// compares the finished file at HELP_FILE with HELP_SOURCE and the program's messages. A file that
// cannot be opened reads as empty, which ReadHlpFile refuses.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The tests take the result as the exit status: 0 for success, 1 for a refused source. Paths go
// inside single quotes so that blanks do not split them, so they must not contain a single quote
// themselves.
int Compile(const std::string& mode, const std::string& source, const std::string& output, std::string* messages) {
    return RunCommand(std::string(HELPC) + " " + mode + " '" + source + "' '" + output + "'", messages);
}

// The pointer leads into file.topics and holds only while that vector is unchanged. If titles
// repeat, the first match wins; null means no match.
const HlpTopic* FindTopic(const HlpFile& file, const std::string& title) {
    for (const HlpTopic& topic : file.topics)
        if (topic.title == title) return &topic;
    return nullptr;
}

// Every jump names a context of the file, and that context a topic's start.
void ExpectJumpsResolve(const HlpFile& file) {
    std::set<uint32_t> starts;
    for (const HlpTopic& topic : file.topics) starts.insert(topic.offset);
    for (const HlpTopic& topic : file.topics) {
        for (const HlpJump& jump : topic.jumps) {
            auto target = file.context.find(jump.hash);
            // ASSERT leaves only this function, not the calling test; it is needed because the
            // next line dereferences the iterator.
            ASSERT_NE(target, file.context.end()) << "jump '" << jump.text << "' in " << topic.title;
            EXPECT_TRUE(starts.count(target->second)) << "jump '" << jump.text << "' lands inside a topic";
        }
    }
    for (const auto& entry : file.context) EXPECT_TRUE(starts.count(entry.second)) << entry.first;
}

// The title tree names each topic by its offset.
void ExpectTitles(const HlpFile& file) {
    // Equal sizes plus a hit for every topic rule out stray titles, as long as topic offsets are
    // distinct.
    ASSERT_EQ(file.titles.size(), file.topics.size());
    for (const HlpTopic& topic : file.topics) {
        auto title = file.titles.find(topic.offset);
        ASSERT_NE(title, file.titles.end()) << topic.title;
        EXPECT_EQ(title->second, topic.title);
    }
}

std::string LongText() {
    std::string text;
    // Ten words to a line and no blank line make one paragraph of 7090 characters: 10 words of 6
    // with their separator, 90 of 7 and 800 of 8. That is well over the 4084 data bytes of a topic
    // block, so the text must cross a block boundary.
    for (int i = 0; i < 900; i++) text += "word" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

// The expectations of two tests depend on these constructs, among them the doubled brace that
// yields one, the list item continued on an indented line and the two terms sharing a description.
// The literal line with a leading dot matters to the manual page, where roff would read it as a
// request.
std::string FixtureSource() {
    return "# a fixture\n"
           "@title Fixture Help\n"
           "@copyright Fixture copyright\n"
           "@manual-page FIX|1|2026|fix 1|Fixture Manual\n"
           "@manual-sections NAME|DESCRIPTION\n"
           "@topic contents Fixture Contents\n"
           "Go to {the `second` topic|second}, {Third|third_topic} or\n"
           "{Fourth|fourth}; a brace {{ stays.\n"
           "\n"
           "- listed\n"
           "  item\n"
           "@topic second The Second Topic\n"
           "@man DESCRIPTION\n"
           "Plain and `code` text.\n"
           "\n"
           "    line one\n"
           "    .line two\n"
           "\n"
           ": term one\n"
           ": term two\n"
           "  Described.\n"
           "@only help\n"
           "Help only words.\n"
           "@end\n"
           "@only manual\n"
           "Manual only words.\n"
           "@end\n"
           "@topic third_topic Third\n" +
           LongText() +
           "end.\n"
           "@topic fourth Fourth\n"
           "After the long one, {back|contents}.\n"
           "@manual NAME\n"
           "fix - a fixture\n";
}

TEST(HelpFile, FixtureReadsBackTopicByTopic) {
    TempTree dir;
    dir.File("fixture.txt", FixtureSource());
    std::string source = dir.Path("fixture.txt"), hlp = dir.Path("FIXTURE.HLP"), messages;
    ASSERT_EQ(Compile("hlp", source, hlp, &messages), 0) << messages;

    HlpFile file;
    std::string error;
    ASSERT_TRUE(ReadHlpFile(ReadBytes(hlp), &file, &error)) << error;
    EXPECT_EQ(file.title, "Fixture Help");
    EXPECT_EQ(file.copyright, "Fixture copyright");
    EXPECT_EQ(file.internalFiles,
              (std::vector<std::string>{"|CONTEXT", "|FONT", "|SYSTEM", "|TOPIC", "|TTLBTREE"}));

    ASSERT_EQ(file.topics.size(), 4u);
    EXPECT_EQ(file.contents, file.topics[0].offset);
    EXPECT_EQ(file.topics[0].title, "Fixture Contents");
    // The two source lines are joined by a blank, and the listed item gets 0x95, the bullet of the
    // Windows-1252 code page.
    EXPECT_EQ(file.topics[0].text,
              "Fixture Contents\nGo to the second topic, Third or Fourth; a brace { stays.\n\x95 listed item\n");
    EXPECT_EQ(file.topics[1].title, "The Second Topic");
    EXPECT_EQ(file.topics[1].text,
              "The Second Topic\nPlain and code text.\nline one\n.line two\nterm one\nterm two\nDescribed.\n"
              "Help only words.\n");
    EXPECT_EQ(file.topics[3].text, "Fourth\nAfter the long one, back.\n");

    // The long topic runs over several blocks; its words come back in order.
    std::string expected = LongText();
    // Line ends inside a paragraph are shown as blanks, so the source text has to be converted
    // before comparing.
    for (char& c : expected)
        if (c == '\n') c = ' ';
    EXPECT_EQ(file.topics[2].text, "Third\n" + expected + "end.\n");
    // Topic offsets advance by 0x8000 for each block, so a value from there up means block 1 or
    // later.
    EXPECT_GE(file.topics[3].offset, 0x8000u) << "the last topic should begin in a later block";

    const std::vector<std::pair<std::string, std::string>> jumps = {
        {"second", "the second topic"}, {"third_topic", "Third"}, {"fourth", "Fourth"}};
    ASSERT_EQ(file.topics[0].jumps.size(), jumps.size());
    for (size_t i = 0; i < jumps.size(); i++) {
        EXPECT_EQ(file.topics[0].jumps[i].hash, HlpHash(jumps[i].first));
        EXPECT_EQ(file.topics[0].jumps[i].text, jumps[i].second);
    }
    const std::vector<std::string> contexts = {"contents", "second", "third_topic", "fourth"};
    // The count is asserted first because operator[] below would add an entry for a hash that the
    // file lacks.
    ASSERT_EQ(file.context.size(), contexts.size());
    for (size_t i = 0; i < contexts.size(); i++) EXPECT_EQ(file.context[HlpHash(contexts[i])], file.topics[i].offset);
    ExpectJumpsResolve(file);
    ExpectTitles(file);

    // Code is set in the fixed-pitch face, running text in the other one.
    const std::vector<std::string>& fonts = file.topics[1].fontNames;
    // The list holds one entry per font change. Entry 0 is not examined, entry 1 should belong to
    // the running text and entry 2 to the word in backquotes.
    ASSERT_GE(fonts.size(), 3u);
    EXPECT_NE(fonts[1], "Courier New");
    EXPECT_EQ(fonts[2], "Courier New");
}

TEST(HelpFile, FixtureManualPageHoldsTheManualsShare) {
    TempTree dir;
    dir.File("fixture.txt", FixtureSource());
    std::string source = dir.Path("fixture.txt"), page = dir.Path("fix.1"), messages;
    ASSERT_EQ(Compile("man", source, page, &messages), 0) << messages;

    std::string shown;
    // The C locale keeps man's output untranslated, and the width of 200 keeps the searched
    // phrases from being broken over two lines.
    ASSERT_EQ(RunCommand("LC_ALL=C MANWIDTH=200 man --warnings -l '" + page + "'", &shown), 0) << shown;
    for (const char* text : {"FIX(1)", "fix - a fixture", "Plain and code text.", ".line two", "term one",
                             "Described.", "Manual only words."})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    // Topics outside the manual, and help-only text, stay out.
    for (const char* text : {"Help only words", "Fixture Contents", "word100"})
        EXPECT_EQ(shown.find(text), std::string::npos) << text;
    EXPECT_EQ(shown.find("warning"), std::string::npos) << shown;
}

TEST(HelpFile, BadSourcesAreRefusedWithTheirLine) {
    const std::string head = "@title T\n@manual-page T|1|d|s|m\n@manual-sections NAME\n";
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {head + "@topic contents C\nSee {there|nowhere}.\n", "line 5: a jump to no topic: nowhere"},
        {head + "@topic contents C\n@only help\ntext\n", "line 5: @only without its @end"},
        {head + "@topic contents C\n@topic contents D\n", "line 5: context name used twice"},
        {head + "@manual NAME\n@topic contents C\n", "the first unit must be the contents @topic"},
        {head + "@topic contents C\nA `code span\n", "line 5: code without its closing backquote"},
        {head + "@topic contents C\n: a term\nno description\n", "line 6: a term needs its description"},
    };
    for (const auto& c : cases) {
        TempTree dir;
        dir.File("bad.txt", c.source);
        std::string source = dir.Path("bad.txt"), output = dir.Path("BAD.HLP"), messages;
        EXPECT_EQ(Compile("hlp", source, output, &messages), 1) << c.source;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_NE(access(output.c_str(), F_OK), 0) << "no output after a failure";
    }
}

// The product's help file: every topic of the source, in order, with its
// context; the contents first and jumping to every other topic; every
// message of the program explained.
TEST(HelpFile, TrawlexHelpHasEveryTopicAndMessage) {
    HlpFile file;
    std::string error;
    ASSERT_TRUE(ReadHlpFile(ReadBytes(HELP_FILE), &file, &error)) << error;
    EXPECT_EQ(file.title, "TRAWLEX Help");

    std::vector<std::pair<std::string, std::string>> declared;   // context, title
    std::istringstream source(ReadText(HELP_SOURCE));
    for (std::string line; std::getline(source, line);) {
        if (line.compare(0, 7, "@topic ") != 0) continue;
        // For "@topic second The Second Topic" the blank is at 13, so the context is the 6
        // characters from 7 and the title is everything after the blank.
        size_t blank = line.find(' ', 7);
        declared.push_back({line.substr(7, blank - 7), line.substr(blank + 1)});
    }
    ASSERT_EQ(file.topics.size(), declared.size());
    ASSERT_FALSE(file.topics.empty());
    EXPECT_EQ(file.contents, file.topics[0].offset);
    for (size_t i = 0; i < declared.size(); i++) {
        EXPECT_EQ(file.topics[i].title, declared[i].second);
        EXPECT_EQ(file.context[HlpHash(declared[i].first)], file.topics[i].offset) << declared[i].first;
        // The text starts with the title itself, so this asks for more than 40 characters beyond
        // it, line breaks included.
        EXPECT_GT(file.topics[i].text.size(), file.topics[i].title.size() + 40) << declared[i].second;
    }
    ExpectJumpsResolve(file);
    ExpectTitles(file);

    std::set<uint32_t> fromContents;
    for (const HlpJump& jump : file.topics[0].jumps) fromContents.insert(jump.hash);
    for (size_t i = 1; i < declared.size(); i++)
        EXPECT_TRUE(fromContents.count(HlpHash(declared[i].first))) << "contents lacks " << declared[i].first;
    for (const char* title : {"The File(s) field", "The Text field", "Command-line switches"}) {
        const HlpTopic* topic = FindTopic(file, title);
        ASSERT_NE(topic, nullptr) << title;
        bool toPatterns = false;
        for (const HlpJump& jump : topic->jumps) toPatterns |= jump.hash == HlpHash("patterns");
        EXPECT_TRUE(toPatterns) << title << " should lead to the pattern language";
    }

    std::string all;
    for (const HlpTopic& topic : file.topics) all += topic.text;
    // Codes run from 1 through ERROR_CODE_COUNT inclusive. A line break in a message is compared
    // as a blank, because the help text joins source lines that way.
    for (int code = 1; code <= ERROR_CODE_COUNT; code++) {
        std::string message = ErrorMessage(code);
        for (char& c : message)
            if (c == '\n') c = ' ';
        EXPECT_NE(all.find(message), std::string::npos) << "message " << code << " is not explained";
    }
    for (const char* line : {":  ** Unavailable **", ":  ** No match **", ":  ** Not found **", "** Terminated **",
                             "Completed  (3 files found)", "Cannot load dialog box"})
        EXPECT_NE(all.find(line), std::string::npos) << line;
}

}  // namespace
