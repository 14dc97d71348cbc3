// The one reader of dialogs.txt, the description of the Windows editions'
// dialogs, icon and version texts. Both of its readers are host programs run
// by the build: resgen, which writes the 32-bit resource script and the id
// header from it, and the NE writer, which encodes the 16-bit templates. So
// it is ordinary hosted C++, never part of a program of the product.
#ifndef TRAWLEX_TOOLS_RESGEN_DESCRIPTION_H
#define TRAWLEX_TOOLS_RESGEN_DESCRIPTION_H

#include <string>
#include <vector>

// A text field is kept as written until an edition is chosen: a quoted text
// with a leading '"' (so that "-", read as an empty text, and a name stay
// apart), or @NAME. Ids are kept as written, checked as decimal numbers.
struct Control {
    std::string id, name, cls, text;
    int x, y, w, h;
    std::vector<std::string> styles;
};

struct Dialog {
    std::string id, name, caption;
    int x, y, w, h;
    std::vector<std::string> styles;
    std::vector<Control> controls;
};

struct NamedText {
    std::string name, edition, value;
};

struct Description {
    std::vector<NamedText> texts;
    std::vector<NamedText> versions;   // name holds the key
    std::string iconId, iconName, iconFile;
    std::string fileVersion[4];
    std::vector<Dialog> dialogs;
};

// The lines of a text file, without their line ends. 0 if it cannot be read.
int ReadLines(const std::string& path, std::vector<std::string>* lines);

// 0 and *why ("PATH:LINE: what") on a file that cannot be read or a record
// that is unknown or malformed.
int ReadDescription(const std::string& path, Description* d, std::string* why);

// A text field for an edition ("32" or "16"): the quoted value, or the first
// text of that name and edition. 0 and *why when there is none.
int ResolveText(const Description& d, const std::string& field, const std::string& edition,
                std::string* text, std::string* why);

#endif
