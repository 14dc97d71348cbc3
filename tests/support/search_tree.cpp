/*
 * Builds a fixture tree from a seed: a fixed set of directories, all but one filled with files
 * whose names, number and text are drawn at random, and a fifo. All draws come from one generator
 * in sequence, so adding, dropping or moving a draw changes what later files get for the same
 * seed.
 */
#include "support/search_tree.h"

#include <random>
#include <vector>

namespace {

// Lines of up to five words each, at random, until `bytes` are reached.
std::string Lines(std::mt19937* random, size_t bytes) {
    static const char* const words[] = {"needle", "NEEDLE", "hay", "#define", "12345", "x z", "a",
                                        "e", "stack", "Needle\r", "\x01\xff", ""};
    std::string text;
    while (text.size() < bytes) {
        // n runs from 0 to 5, and 0 gives an empty line. Size is tested between lines, so the text
        // may pass `bytes` but ends in a whole line.
        int n = (int)((*random)() % 6);
        for (int i = 0; i < n; i++) {
            text += words[(*random)() % (sizeof words / sizeof *words)];
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

}  // namespace

void MakeSearchTree(const TempTree& tree, const std::string& top, unsigned seed) {
    std::mt19937 random(seed);
    const std::string longName(120, 'L'), longerName(130, 'M');
    const std::string empty = top + "/e mpty";
    const std::vector<std::string> dirs = {
        top, top + "/sub", top + "/sub/deep", top + "/Sub2", empty, top + "/.hid",
        top + "/" + longName, top + "/" + longName + "/" + longerName};
    const char* const names[] = {"a.txt", "B.txt", "_c.TXT", "Zed", "abc.h", "ABD.h",
                                 "~t.txt", "a.B", "A.b", ".dot", "n1", "N2.txt"};
    for (const std::string& dir : dirs) {
        tree.Dir(dir);
        if (dir == empty) continue;
        int files = 2 + (int)(random() % 12);
        for (int i = 0; i < files; i++) {
            std::string name = names[random() % (sizeof names / sizeof *names)];
            // The first six names may repeat; from index 6 the number in front, as in 6a.txt,
            // keeps them apart.
            if (i >= 6) name = std::to_string(i) + name;
            std::string text;
            switch (random() % 8) {
            case 0: break;
            case 1: text = Lines(&random, 60000 + random() % 80000); break;
            case 2: text = std::string(40000, 'q') + " needle " + std::string(300, 'r') + "\n"; break;
            case 3: for (int k = 0; k < 25000; k++) text += "e line " + std::to_string(k) + "\n"; break;
            case 4: text = Lines(&random, 300) + "last needle"; break;
            default: text = Lines(&random, 40 + random() % 4000); break;
            }
            tree.File(dir + "/" + name, text);
        }
    }
    // Needs the sub directory, which the loop has made by now.
    tree.Fifo(top + "/sub/fifo.txt");
}
