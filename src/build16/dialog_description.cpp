// Reads the shared dialog description: `text` records per edition, `dialog`
// and `control` records up to `end`; the icon and version records belong to
// other readers and are passed over. Style names are the platform's, with
// the values both editions' dialog managers give them.
#include "build16/dialog_description.h"

#include <stdlib.h>

#include <map>

// Turns the description text into DialogDesc entries in two passes over its lines. Each pass cuts
// a line into fields with a parallel list of quoted flags, and those flags later decide whether a
// field is literal text or a reference. The first pass fills the map of texts for the wanted
// edition; the second builds dialogs, resolving captions and control texts from that map and
// OR-ing named styles into bits. A dialog is appended when its record is read, and font and
// control records then change the last entry until `end`. The first error stops the parse with 0,
// leaving dialogs already appended in the caller's vector.
struct StyleName {
    const char* name;
    uint32_t value;
};

// Names with value 0 add no bits but must be listed, or StyleBits would reject them. Some values
// repeat, such as WS_GROUP and WS_MINIMIZEBOX, because their meaning depends on the window they
// are applied to.
static const StyleName Styles[] = {
    {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000u}, {"WS_VISIBLE", 0x10000000u},
    {"WS_DISABLED", 0x08000000u}, {"WS_CLIPSIBLINGS", 0x04000000u}, {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u}, {"WS_DLGFRAME", 0x00400000u}, {"WS_VSCROLL", 0x00200000u},
    {"WS_HSCROLL", 0x00100000u}, {"WS_SYSMENU", 0x00080000u}, {"WS_THICKFRAME", 0x00040000u},
    {"WS_MINIMIZEBOX", 0x00020000u}, {"WS_MAXIMIZEBOX", 0x00010000u}, {"WS_GROUP", 0x00020000u},
    {"WS_TABSTOP", 0x00010000u},
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
    {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_NOPREFIX", 0x80},
    {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
    {"BS_RADIOBUTTON", 4}, {"BS_GROUPBOX", 7}, {"BS_AUTORADIOBUTTON", 9},
    {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_DISABLENOSCROLL", 0x800},
    {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_MULTIPLESEL", 8}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_WANTKEYBOARDINPUT", 0x400},
    {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
    {"ES_LEFT", 0}, {"ES_MULTILINE", 4}, {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800},
};

enum { CHILD_STYLE = 0x40000000u | 0x10000000u };

// Cuts one line into fields: blanks separate, double quotes hold blanks,
// with \" \\ and \n inside. 0 on an unclosed quote.
static int SplitFields(const std::string& line, std::vector<std::string>* fields,
                       std::vector<int>* quoted) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // Without this test, trailing blanks would add an empty unquoted field, and callers index
        // the first character of unquoted fields.
        if (i >= line.size()) break;
        std::string f;
        if (line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) return 0;
                char c = line[i++];
                if (c == '"') break;
                if (c == '\\' && i < line.size()) {
                    // Any escaped character other than n stands for itself, which covers \" and
                    // \\.
                    char e = line[i++];
                    f += e == 'n' ? '\n' : e;
                } else {
                    f += c;
                }
            }
            // Kept in step with fields, so quoted[i] always describes fields[i].
            quoted->push_back(1);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') f += line[i++];
            quoted->push_back(0);
        }
        fields->push_back(f);
    }
    return 1;
}

static int Number(const std::string& s, int* value) {
    if (s.empty()) return 0;
    char* end = 0;
    // Base 0 accepts 0x hexadecimal and reads a leading 0 as octal, so 010 gives 8. *value is
    // written even when trailing characters make the call fail.
    long v = strtol(s.c_str(), &end, 0);
    *value = (int)v;
    return *end == '\0';
}

// ORs the values of the names from index `from` on: WS_POPUP WS_CAPTION gives 0x80C00000. With no
// names left it succeeds with 0.
static int StyleBits(const std::vector<std::string>& f, size_t from, uint32_t* bits, std::string* why) {
    *bits = 0;
    for (size_t i = from; i < f.size(); ++i) {
        size_t k = 0;
        while (k < sizeof Styles / sizeof Styles[0] && f[i] != Styles[k].name) ++k;
        if (k == sizeof Styles / sizeof Styles[0]) {
            *why = "unknown style " + f[i];
            return 0;
        }
        *bits |= Styles[k].value;
    }
    return 1;
}

int ParseDialogDescription(const std::string& text, int edition, std::vector<DialogDesc>* dialogs,
                           std::string* why) {
    std::map<std::string, std::string> texts;
    // First pass: the texts of this edition, since a dialog may name one defined later.
    for (int pass = 0; pass < 2; ++pass) {
        size_t start = 0;
        int lineNumber = 0;
        int open = 0;
        // With <=, the empty piece after a final newline is also visited and skipped as blank;
        // start then becomes size + 1 and ends the loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            std::string where = "line " + std::to_string(lineNumber);
            std::vector<std::string> f;
            std::vector<int> q;
            if (!SplitFields(line, &f, &q)) {
                *why = "unclosed quote (" + where + ")";
                return 0;
            }
            // An unquoted field has at least one character, so f[0][0] exists; a quoted first
            // field is never taken as a comment.
            if (f.empty() || (!q[0] && f[0][0] == '#')) continue;
            const std::string& kind = f[0];
            if (kind == "text") {
                int ed;
                if (f.size() != 4 || !Number(f[2], &ed)) {
                    *why = "bad text record (" + where + ")";
                    return 0;
                }
                // Records of the other edition are checked but not stored. A name given twice
                // keeps its last text.
                if (pass == 0 && ed == edition) texts[f[1]] = f[3];
                continue;
            }
            if (pass == 0) continue;
            // A dialog or control text: quoted, @NAME, or - for none.
            auto resolve = [&](size_t i, std::string* out) {
                // Tested first, so a quoted "-" or "@NAME" is taken literally.
                if (q[i]) { *out = f[i]; return 1; }
                if (f[i] == "-") { out->clear(); return 1; }
                if (f[i][0] == '@' && texts.count(f[i].substr(1))) { *out = texts[f[i].substr(1)]; return 1; }
                *why = "unknown text " + f[i] + " (" + where + ")";
                return 0;
            };
            if (kind == "dialog") {
                DialogDesc d;
                // Testing open first refuses a dialog inside another one.
                if (open || f.size() < 8 || !Number(f[1], &d.id) || !Number(f[3], &d.x) ||
                    !Number(f[4], &d.y) || !Number(f[5], &d.cx) || !Number(f[6], &d.cy)) {
                    *why = "bad dialog record (" + where + ")";
                    return 0;
                }
                if (!resolve(7, &d.caption) || !StyleBits(f, 8, &d.style, why)) return 0;
                d.fontSize = 0;
                dialogs->push_back(d);
                open = 1;
            } else if (kind == "font") {
                // open guarantees that back() exists, since it is set only after a push.
                if (!open || f.size() != 3 || !Number(f[1], &dialogs->back().fontSize)) {
                    *why = "bad font record (" + where + ")";
                    return 0;
                }
                dialogs->back().fontName = f[2];
            } else if (kind == "control") {
                DialogControl c;
                if (!open || f.size() < 9 || !Number(f[1], &c.id) || !Number(f[5], &c.x) ||
                    !Number(f[6], &c.y) || !Number(f[7], &c.cx) || !Number(f[8], &c.cy)) {
                    *why = "bad control record (" + where + ")";
                    return 0;
                }
                c.className = f[3];
                if (!resolve(4, &c.text) || !StyleBits(f, 9, &c.style, why)) return 0;
                // Must follow StyleBits, which resets the style to 0. A control listing no styles
                // ends with 0x50000000.
                c.style |= CHILD_STYLE;
                dialogs->back().controls.push_back(c);
            } else if (kind == "end") {
                if (!open) {
                    *why = "end without a dialog (" + where + ")";
                    return 0;
                }
                open = 0;
            } else if (kind == "icon" || kind == "version" || kind == "fileversion") {
                // Read by the resource script's generator and the icon directive.
            } else {
                *why = "unknown record " + kind + " (" + where + ")";
                return 0;
            }
        }
        // Catches a last dialog left open; an earlier one already fails at the next dialog record.
        if (pass == 1 && open) {
            *why = "a dialog without end";
            return 0;
        }
    }
    return 1;
}
