// resgen: the build's resource generator, a host program run by the build.
//
// It reads the line-based description of the dialogs, icon and version texts
// (dialogs.txt) and writes, for one edition, the resource script that the
// resource compiler takes, or the header of resource and control ids that the
// shell includes; and it turns the text picture of the icon (trawlex_icon.txt,
// one hex digit of the 16-colour palette per pixel, '.' transparent) into an
// .ico file. It runs on the build machine, so it is ordinary hosted C++.
//
//   resgen rc  DESCRIPTION EDITION ICON_DIR OUTPUT.rc
//   resgen ids DESCRIPTION OUTPUT.h
//   resgen ico PICTURE OUTPUT.ico
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

void Fail(const std::string& where, const std::string& what) {
    std::fputs(("resgen: " + where + ": " + what + "\n").c_str(), stderr);
    std::exit(1);
}

bool ReadFile(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) out->append(block, got);
    std::fclose(f);
    return true;
}

void WriteFile(const std::string& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail(path, "cannot create");
    if (std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
        Fail(path, "cannot write");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Splits a record into fields; a quoted field keeps its blanks and is
// returned with a leading '"' so that "-" and an empty text stay apart.
std::vector<std::string> Fields(const std::string& line, const std::string& where) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        std::string field;
        if (line[i] == '"') {
            field = "\"";
            i++;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    if (e == 'n') field += '\n';
                    else if (e == '"' || e == '\\') field += e;
                    else Fail(where, "unknown escape");
                } else {
                    field += c;
                }
            }
            if (!closed) Fail(where, "unterminated text");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') field += line[i++];
        }
        fields.push_back(field);
    }
    return fields;
}

int Number(const std::string& field, const std::string& where) {
    if (field.empty()) Fail(where, "missing number");
    size_t i = field[0] == '-' ? 1 : 0;
    if (i == field.size()) Fail(where, "bad number " + field);
    for (; i < field.size(); i++)
        if (field[i] < '0' || field[i] > '9') Fail(where, "bad number " + field);
    return std::atoi(field.c_str());
}

std::string Plain(const std::string& field, const std::string& where) {
    if (!field.empty() && field[0] == '"') Fail(where, "a name or number was expected");
    return field;
}

// A text field: "quoted", @NAME (kept as such until an edition is chosen) or "-".
std::string TextField(const std::string& field) {
    if (field == "-") return "\"";
    return field;
}

Description Parse(const std::string& path) {
    std::string text;
    if (!ReadFile(path, &text)) Fail(path, "cannot read");
    Description d;
    Dialog* open = nullptr;
    std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); n++) {
        std::string where = path + ":" + std::to_string(n + 1);
        size_t first = lines[n].find_first_not_of(" \t");
        if (first == std::string::npos || lines[n][first] == '#') continue;
        std::vector<std::string> f = Fields(lines[n], where);
        const std::string& kind = f[0];
        if (kind == "text" || kind == "version") {
            if (f.size() != 4 || f[3][0] != '"') Fail(where, kind + " FIELD FIELD \"value\"");
            // text NAME EDITION, but version EDITION KEY
            NamedText t = kind == "text"
                              ? NamedText{Plain(f[1], where), Plain(f[2], where), f[3].substr(1)}
                              : NamedText{Plain(f[2], where), Plain(f[1], where), f[3].substr(1)};
            if (t.edition != "32" && t.edition != "16") Fail(where, "edition is 32 or 16");
            (kind == "text" ? d.texts : d.versions).push_back(t);
        } else if (kind == "icon") {
            if (f.size() != 4) Fail(where, "icon ID NAME FILE");
            Number(f[1], where);
            d.iconId = f[1];
            d.iconName = Plain(f[2], where);
            d.iconFile = Plain(f[3], where);
        } else if (kind == "fileversion") {
            if (f.size() != 5) Fail(where, "fileversion A B C D");
            for (int i = 0; i < 4; i++) d.fileVersion[i] = std::to_string(Number(f[i + 1], where));
        } else if (kind == "dialog") {
            if (open) Fail(where, "dialog inside a dialog");
            if (f.size() < 8) Fail(where, "dialog ID NAME X Y W H CAPTION STYLE...");
            Dialog g;
            Number(f[1], where);
            g.id = f[1];
            g.name = Plain(f[2], where);
            g.x = Number(f[3], where);
            g.y = Number(f[4], where);
            g.w = Number(f[5], where);
            g.h = Number(f[6], where);
            g.caption = TextField(f[7]);
            for (size_t i = 8; i < f.size(); i++) g.styles.push_back(Plain(f[i], where));
            d.dialogs.push_back(g);
            open = &d.dialogs.back();
        } else if (kind == "control") {
            if (!open) Fail(where, "control outside a dialog");
            if (f.size() < 9) Fail(where, "control ID NAME CLASS TEXT X Y W H STYLE...");
            Control c;
            Number(f[1], where);
            c.id = f[1];
            c.name = Plain(f[2], where);
            c.cls = Plain(f[3], where);
            c.text = TextField(f[4]);
            c.x = Number(f[5], where);
            c.y = Number(f[6], where);
            c.w = Number(f[7], where);
            c.h = Number(f[8], where);
            for (size_t i = 9; i < f.size(); i++) c.styles.push_back(Plain(f[i], where));
            open->controls.push_back(c);
        } else if (kind == "end") {
            if (!open) Fail(where, "end without dialog");
            open = nullptr;
        } else {
            Fail(where, "unknown record " + kind);
        }
    }
    if (open) Fail(path, "dialog " + open->id + " has no end");
    return d;
}

// Resolves a text field for an edition: the quoted value, or the named text.
std::string Resolve(const Description& d, const std::string& field, const std::string& edition,
                    const std::string& where) {
    if (!field.empty() && field[0] == '"') return field.substr(1);
    if (!field.empty() && field[0] == '@') {
        for (const NamedText& t : d.texts)
            if (t.name == field.substr(1) && t.edition == edition) return t.value;
        Fail(where, "no text " + field + " for edition " + edition);
    }
    Fail(where, "bad text field " + field);
    return "";
}

// A resource-script string literal: quotes doubled, backslashes and line breaks escaped.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += "\"\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

std::string Styles(const std::vector<std::string>& styles, const std::string& first) {
    std::string out = first;
    for (const std::string& s : styles) out += (out.empty() ? "" : " | ") + s;
    return out.empty() ? "0" : out;
}

std::string Script(const Description& d, const std::string& edition, const std::string& iconDir) {
    std::string where = "edition " + edition;
    std::string out;
    out += "// Generated by resgen from dialogs.txt for the " + edition + "-bit edition. Do not edit.\n";
    out += "#include <windows.h>\n\n";
    if (!d.iconId.empty()) out += d.iconId + " ICON " + Quoted(iconDir + "/" + d.iconFile) + "\n\n";
    for (const Dialog& g : d.dialogs) {
        out += g.id + " DIALOG " + std::to_string(g.x) + ", " + std::to_string(g.y) + ", " +
               std::to_string(g.w) + ", " + std::to_string(g.h) + "\n";
        out += "STYLE " + Styles(g.styles, "") + "\n";
        out += "CAPTION " + Quoted(Resolve(d, g.caption, edition, where)) + "\n";
        out += "BEGIN\n";
        for (const Control& c : g.controls) {
            out += "    CONTROL " + Quoted(Resolve(d, c.text, edition, where)) + ", " + c.id + ", " +
                   Quoted(c.cls) + ", " + Styles(c.styles, "WS_CHILD | WS_VISIBLE") + ", " +
                   std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.w) +
                   ", " + std::to_string(c.h) + "\n";
        }
        out += "END\n\n";
    }
    if (!d.fileVersion[0].empty()) {
        std::string numbers = d.fileVersion[0] + "," + d.fileVersion[1] + "," + d.fileVersion[2] +
                              "," + d.fileVersion[3];
        out += "1 VERSIONINFO\n";
        out += "FILEVERSION " + numbers + "\n";
        out += "PRODUCTVERSION " + numbers + "\n";
        out += std::string("FILEOS ") + (edition == "16" ? "VOS__WINDOWS16" : "VOS__WINDOWS32") + "\n";
        out += "FILETYPE VFT_APP\n";
        out += "BEGIN\n    BLOCK \"StringFileInfo\"\n    BEGIN\n        BLOCK \"040904E4\"\n        BEGIN\n";
        for (const NamedText& v : d.versions)
            if (v.edition == edition)
                out += "            VALUE " + Quoted(v.name) + ", " + Quoted(v.value) + "\n";
        out += "        END\n    END\n    BLOCK \"VarFileInfo\"\n    BEGIN\n";
        out += "        VALUE \"Translation\", 0x409, 1252\n    END\nEND\n";
    }
    return out;
}

std::string IdHeader(const Description& d) {
    std::string out;
    out += "// Generated by resgen from dialogs.txt: the resource and control ids. Do not edit.\n";
    out += "#ifndef TRAWLEX_RESOURCE_IDS_H\n#define TRAWLEX_RESOURCE_IDS_H\n\nenum {\n";
    if (!d.iconName.empty()) out += "    " + d.iconName + " = " + d.iconId + ",\n";
    for (const Dialog& g : d.dialogs) {
        out += "    " + g.name + " = " + g.id + ",\n";
        for (const Control& c : g.controls)
            if (c.name != "-") out += "    " + c.name + " = " + c.id + ",\n";
    }
    out += "    RESOURCE_IDS_END\n};\n\n#endif\n";
    return out;
}

void Put16(std::string* out, unsigned v) {
    *out += (char)(v & 0xFF);
    *out += (char)((v >> 8) & 0xFF);
}
void Put32(std::string* out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The standard 16-colour palette, as red, green, blue.
const unsigned char Palette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},  {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

std::string Icon(const std::string& path) {
    enum { SIDE = 32 };
    std::string text;
    if (!ReadFile(path, &text)) Fail(path, "cannot read");
    std::vector<std::string> rows = Lines(text);
    if (rows.size() != SIDE) Fail(path, "the picture needs 32 rows");
    int pixel[SIDE][SIDE];
    for (int y = 0; y < SIDE; y++) {
        if (rows[y].size() != SIDE) Fail(path + ":" + std::to_string(y + 1), "a row needs 32 pixels");
        for (int x = 0; x < SIDE; x++) {
            char c = rows[y][x];
            if (c == '.') pixel[y][x] = -1;
            else if (c >= '0' && c <= '9') pixel[y][x] = c - '0';
            else if (c >= 'A' && c <= 'F') pixel[y][x] = c - 'A' + 10;
            else Fail(path + ":" + std::to_string(y + 1), "a pixel is 0-9, A-F or '.'");
        }
    }
    const unsigned xorSize = SIDE * SIDE / 2, andSize = SIDE * 4;
    const unsigned imageSize = 40 + 16 * 4 + xorSize + andSize;
    std::string out;
    Put16(&out, 0);     // icon directory
    Put16(&out, 1);
    Put16(&out, 1);
    out += (char)SIDE;  // its one entry
    out += (char)SIDE;
    out += (char)16;
    out += (char)0;
    Put16(&out, 1);
    Put16(&out, 4);
    Put32(&out, imageSize);
    Put32(&out, 22);
    Put32(&out, 40);    // bitmap header: double height for the two masks
    Put32(&out, SIDE);
    Put32(&out, SIDE * 2);
    Put16(&out, 1);
    Put16(&out, 4);
    Put32(&out, 0);
    Put32(&out, xorSize + andSize);
    Put32(&out, 0);
    Put32(&out, 0);
    Put32(&out, 16);
    Put32(&out, 0);
    for (const auto& c : Palette) {
        out += (char)c[2];
        out += (char)c[1];
        out += (char)c[0];
        out += (char)0;
    }
    for (int y = SIDE - 1; y >= 0; y--)    // colours, bottom row first
        for (int x = 0; x < SIDE; x += 2) {
            int hi = pixel[y][x] < 0 ? 0 : pixel[y][x];
            int lo = pixel[y][x + 1] < 0 ? 0 : pixel[y][x + 1];
            out += (char)(hi << 4 | lo);
        }
    for (int y = SIDE - 1; y >= 0; y--)    // transparency mask
        for (int x = 0; x < SIDE; x += 8) {
            int bits = 0;
            for (int b = 0; b < 8; b++)
                if (pixel[y][x + b] < 0) bits |= 0x80 >> b;
            out += (char)bits;
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "rc") {
        if (a[2] != "32" && a[2] != "16") Fail("rc", "edition is 32 or 16");
        WriteFile(a[4], Script(Parse(a[1]), a[2], a[3]));
    } else if (a.size() == 3 && a[0] == "ids") {
        WriteFile(a[2], IdHeader(Parse(a[1])));
    } else if (a.size() == 3 && a[0] == "ico") {
        WriteFile(a[2], Icon(a[1]));
    } else {
        std::fputs("usage: resgen rc DESCRIPTION 32|16 ICON_DIR OUT.rc | ids DESCRIPTION OUT.h | "
                   "ico PICTURE OUT.ico\n",
                   stderr);
        return 2;
    }
    return 0;
}
