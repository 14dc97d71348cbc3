// A reader of Windows Help 3.1 files for the tests, written apart from the
// help compiler so that it catches the compiler's faults instead of sharing
// them. It checks the structure on the way (sizes, magic numbers, B+ trees,
// the chain of topic records) and returns the topics with their text.
#ifndef TRAWLEX_TESTS_TOOLS_HELPC_HLP_READER_H
#define TRAWLEX_TESTS_TOOLS_HELPC_HLP_READER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct HlpJump {
    uint32_t hash;
    std::string text;   // the text shown for the jump
};

struct HlpTopic {
    std::string title;
    std::string text;        // paragraphs and line breaks as '\n'
    uint32_t offset;         // the topic offset that jumps and titles use
    std::vector<HlpJump> jumps;
    std::vector<std::string> fontNames;   // face of each font change, in order
};

struct HlpFile {
    std::string title;
    std::string copyright;
    uint32_t contents = 0xFFFFFFFFu;
    std::vector<std::string> internalFiles;   // directory order
    std::vector<HlpTopic> topics;             // file order
    std::map<uint32_t, uint32_t> context;     // hash to topic offset
    std::map<uint32_t, std::string> titles;   // topic offset to title
};

// Parses `bytes`; false with the reason in `error` when the file is not a
// well-formed help file.
bool ReadHlpFile(const std::vector<uint8_t>& bytes, HlpFile* file, std::string* error);

// The context hash of the help format.
uint32_t HlpHash(const std::string& context);

#endif
