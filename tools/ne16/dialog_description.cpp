// The dialogs of the shared description as 16-bit template records. Style
// names are the platform's, with the values both editions' dialog managers
// give them. There is no DS_SETFONT: the description has no font record, so
// every dialog uses the system font.
#include "ne16/dialog_description.h"

#include <stdlib.h>

// Turns the parsed dialog description into the records that the 16-bit template encoder takes.
// Dialogs16 walks the dialogs, resolves each caption for the 16-bit edition and hands each control
// to Control16; both get their style bits from StyleBits, which looks names up in one table. The
// first failure stops the walk, and its reason travels back through the shared why string, gaining
// the dialog's id on the way.
struct StyleName {
    const char* name;
    uint32_t value;
};

// Some entries are numbers rather than single flags, so two of a kind merge when ORed:
// BS_DEFPUSHBUTTON (1) with BS_CHECKBOX (2) gives 3, which is BS_AUTOCHECKBOX.
static const StyleName Styles[] = {
    {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000u}, {"WS_VISIBLE", 0x10000000u},
    {"WS_DISABLED", 0x08000000u}, {"WS_CLIPSIBLINGS", 0x04000000u}, {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u}, {"WS_DLGFRAME", 0x00400000u}, {"WS_VSCROLL", 0x00200000u},
    {"WS_HSCROLL", 0x00100000u}, {"WS_SYSMENU", 0x00080000u}, {"WS_THICKFRAME", 0x00040000u},
    {"WS_MINIMIZEBOX", 0x00020000u}, {"WS_MAXIMIZEBOX", 0x00010000u}, {"WS_GROUP", 0x00020000u},
    {"WS_TABSTOP", 0x00010000u},
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20},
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

// ORs together the values of the listed names, found by a linear, case-sensitive search. An empty
// list gives 0; on failure the bits gathered so far stay in *bits.
static int StyleBits(const std::vector<std::string>& names, uint32_t* bits, std::string* why) {
    *bits = 0;
    for (const std::string& name : names) {
        size_t k = 0;
        while (k < sizeof Styles / sizeof Styles[0] && name != Styles[k].name) ++k;
        if (k == sizeof Styles / sizeof Styles[0]) {
            *why = "unknown style " + name;
            return 0;
        }
        *bits |= Styles[k].value;
    }
    return 1;
}

// A control with its text of the 16-bit edition and its styles as bits.
static int Control16(const Description& description, const Control& from, DialogControl* c,
                     std::string* why) {
    // An id of -1 passes through here and is encoded as 0xFFFF.
    c->id = atoi(from.id.c_str());
    c->className = from.cls;
    c->x = from.x;
    c->y = from.y;
    c->cx = from.w;
    c->cy = from.h;
    if (!ResolveText(description, from.text, "16", &c->text, why) || !StyleBits(from.styles, &c->style, why))
        return 0;
    // Must follow StyleBits, which starts by zeroing the style. WS_TABSTOP with BS_DEFPUSHBUTTON
    // gives 0x00010001, and 0x50010001 after this line.
    c->style |= CHILD_STYLE;
    return 1;
}

int Dialogs16(const Description& description, std::vector<DialogDesc>* dialogs, std::string* why) {
    dialogs->clear();
    for (const Dialog& g : description.dialogs) {
        DialogDesc d;
        d.id = atoi(g.id.c_str());
        d.x = g.x;
        d.y = g.y;
        d.cx = g.w;
        d.cy = g.h;
        int ok = ResolveText(description, g.caption, "16", &d.caption, why) &&
                 StyleBits(g.styles, &d.style, why);
        d.controls.resize(g.controls.size());
        // Testing ok first ends the loop at the first bad control, so its reason is not
        // overwritten.
        for (size_t i = 0; ok && i < g.controls.size(); ++i)
            ok = Control16(description, g.controls[i], &d.controls[i], why);
        if (!ok) {
            *why = "dialog " + g.id + ": " + *why;
            // Dialogs converted before the failing one remain in the output.
            return 0;
        }
        dialogs->push_back(d);
    }
    return 1;
}
