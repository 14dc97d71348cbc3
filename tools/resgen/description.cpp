// Reads dialogs.txt: one record per line, blank-separated fields, quoted
// texts with \" \\ and \n. Every record kind is read and checked here, also
// those that only one of the two readers uses, so that a fault is refused
// by both builds alike.
#include "resgen/description.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Turns the description file into a Description in one pass. ReadDescription gets the lines from
// ReadLines, splits each with Fields, and picks the record kind by the first field; Number and
// Plain check the fields before they are stored. Faults travel upwards: the helper that finds one
// fills *why through Fault and returns 0, and its callers return 0 without changing the message.
// Text fields keep a leading quote as a mark, which ResolveText later uses to tell a literal from
// an @NAME reference.
int Fault(std::string* why, const std::string& where, const std::string& what) {
    *why = where + ": " + what;
    return 0;
}

// Splits a record into fields; a quoted field keeps its blanks and is
// returned with a leading '"' so that "-" and an empty text stay apart.
int Fields(const std::string& line, const std::string& where, std::vector<std::string>* fields,
           std::string* why) {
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
                // A backslash that ends the line has nothing to escape. It is kept as a plain
                // character, and the line is then refused as unterminated.
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    if (e == 'n') field += '\n';
                    else if (e == '"' || e == '\\') field += e;
                    else return Fault(why, where, "unknown escape");
                } else {
                    field += c;
                }
            }
            if (!closed) return Fault(why, where, "unterminated text");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') field += line[i++];
        }
        // No field is ever empty: a quoted one has at least its mark, a bare one at least one
        // character. Plain and ReadDescription look at a field's first character without checking
        // its length, and rely on this.
        fields->push_back(field);
    }
    return 1;
}

// Decimal only, as the resource script and the id header read it.
int Number(const std::string& field, const std::string& where, int* value, std::string* why) {
    if (field.empty()) return Fault(why, where, "missing number");
    // A leading minus is accepted, but not alone; a plus sign, a hexadecimal prefix or a quoted
    // number fails the digit check below.
    size_t i = field[0] == '-' ? 1 : 0;
    if (i == field.size()) return Fault(why, where, "bad number " + field);
    for (; i < field.size(); i++)
        if (field[i] < '0' || field[i] > '9') return Fault(why, where, "bad number " + field);
    *value = std::atoi(field.c_str());
    return 1;
}

// Fields [from, to) are names or numbers, not quoted texts.
int Plain(const std::vector<std::string>& f, size_t from, size_t to, const std::string& where,
          std::string* why) {
    // The caller must have checked the field count, as the range is not compared with the size of
    // f. An empty range passes, so a dialog or control may have no styles.
    for (size_t i = from; i < to; i++)
        if (f[i][0] == '"') return Fault(why, where, "a name or number was expected");
    return 1;
}

// A text field: "quoted", @NAME (kept as such until an edition is chosen) or "-".
std::string TextField(const std::string& field) {
    // A bare dash becomes the mark alone, which is an empty text. A quoted dash arrives as the
    // mark and a dash, so it stays a literal dash.
    if (field == "-") return "\"";
    return field;
}

}  // namespace

int ReadLines(const std::string& path, std::vector<std::string>* lines) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string text;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
    std::fclose(f);
    lines->clear();
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            // Blank lines are kept as empty entries, so that an index plus one is the line number
            // that ReadDescription reports.
            lines->push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // The last line may lack its line feed; a file that ends with one gets no extra empty entry.
    if (!line.empty()) lines->push_back(line);
    return 1;
}

// Earlier contents of *d are dropped once the file has been read. After a fault in a record, *d
// still holds the records before it, so use it only when 1 is returned.
int ReadDescription(const std::string& path, Description* d, std::string* why) {
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines)) return Fault(why, path, "cannot read");
    *d = Description();
    Dialog* open = nullptr;
    for (size_t n = 0; n < lines.size(); n++) {
        std::string where = path + ":" + std::to_string(n + 1);
        size_t first = lines[n].find_first_not_of(" \t");
        // A # starts a comment only as the first non-blank character of a line; further on it is
        // part of a field. Skipping blank lines here also ensures that Fields yields at least one
        // field, so f[0] exists.
        if (first == std::string::npos || lines[n][first] == '#') continue;
        std::vector<std::string> f;
        if (!Fields(lines[n], where, &f, why)) return 0;
        const std::string& kind = f[0];
        int id;
        if (kind == "text" || kind == "version") {
            // The value must be a quoted literal; an @NAME is refused here, so a text cannot refer
            // to another text. The mark is cut off before storing, unlike in captions and control
            // texts.
            if (f.size() != 4 || f[3][0] != '"') return Fault(why, where, kind + " FIELD FIELD \"value\"");
            if (!Plain(f, 1, 3, where, why)) return 0;
            // text NAME EDITION, but version EDITION KEY
            NamedText t = kind == "text" ? NamedText{f[1], f[2], f[3].substr(1)}
                                         : NamedText{f[2], f[1], f[3].substr(1)};
            if (t.edition != "32" && t.edition != "16") return Fault(why, where, "edition is 32 or 16");
            (kind == "text" ? d->texts : d->versions).push_back(t);
        } else if (kind == "icon") {
            if (f.size() != 4) return Fault(why, where, "icon ID NAME FILE");
            // The number is parsed only to check it; the id is stored as written. A later icon
            // record replaces an earlier one.
            if (!Number(f[1], where, &id, why) || !Plain(f, 2, 4, where, why)) return 0;
            d->iconId = f[1];
            d->iconName = f[2];
            d->iconFile = f[3];
        } else if (kind == "fileversion") {
            if (f.size() != 5) return Fault(why, where, "fileversion A B C D");
            for (int i = 0; i < 4; i++) {
                int part;
                if (!Number(f[i + 1], where, &part, why)) return 0;
                // Written back from the parsed number, so leading zeros go: 007 is stored as 7.
                // Without this record the strings stay empty, which EncodeVersion16 tests for.
                d->fileVersion[i] = std::to_string(part);
            }
        } else if (kind == "dialog") {
            // Besides keeping dialogs from nesting, this protects the open pointer: it points into
            // d->dialogs, and adding another dialog could move the elements while it is in use.
            if (open) return Fault(why, where, "dialog inside a dialog");
            if (f.size() < 8) return Fault(why, where, "dialog ID NAME X Y W H CAPTION STYLE...");
            Dialog g;
            if (!Number(f[1], where, &id, why) || !Plain(f, 2, 3, where, why) ||
                !Number(f[3], where, &g.x, why) || !Number(f[4], where, &g.y, why) ||
                !Number(f[5], where, &g.w, why) || !Number(f[6], where, &g.h, why) ||
                !Plain(f, 8, f.size(), where, why))
                return 0;
            g.id = f[1];
            g.name = f[2];
            g.caption = TextField(f[7]);
            g.styles.assign(f.begin() + 8, f.end());
            d->dialogs.push_back(g);
            open = &d->dialogs.back();
        } else if (kind == "control") {
            if (!open) return Fault(why, where, "control outside a dialog");
            if (f.size() < 9) return Fault(why, where, "control ID NAME CLASS TEXT X Y W H STYLE...");
            Control c;
            if (!Number(f[1], where, &id, why) || !Plain(f, 2, 4, where, why) ||
                !Number(f[5], where, &c.x, why) || !Number(f[6], where, &c.y, why) ||
                !Number(f[7], where, &c.w, why) || !Number(f[8], where, &c.h, why) ||
                !Plain(f, 9, f.size(), where, why))
                return 0;
            c.id = f[1];
            c.name = f[2];
            c.cls = f[3];
            c.text = TextField(f[4]);
            c.styles.assign(f.begin() + 9, f.end());
            open->controls.push_back(c);
        } else if (kind == "end") {
            if (!open) return Fault(why, where, "end without dialog");
            open = nullptr;
        } else {
            return Fault(why, where, "unknown record " + kind);
        }
    }
    // Only the end of the file shows that the end record is absent, so the message names the path
    // and the dialog's id, with no line number.
    if (open) return Fault(why, path, "dialog " + open->id + " has no end");
    return 1;
}

int ResolveText(const Description& d, const std::string& field, const std::string& edition,
                std::string* text, std::string* why) {
    // The mark is removed and the rest returned as it is, for either edition; a field with the
    // mark alone gives an empty text and still succeeds.
    if (!field.empty() && field[0] == '"') {
        *text = field.substr(1);
        return 1;
    }
    // The edition has to match too: @OK with edition 16 skips a text OK of edition 32.
    // ReadDescription does not check that a reference has a text, so a missing one shows up only
    // here.
    if (!field.empty() && field[0] == '@') {
        for (const NamedText& t : d.texts)
            if (t.name == field.substr(1) && t.edition == edition) {
                *text = t.value;
                return 1;
            }
        *why = "no text " + field + " for edition " + edition;
        return 0;
    }
    *why = "bad text field " + field;
    return 0;
}
