// The 16-bit dialog template: a header (style, item count as a byte, place
// and size, menu, class, caption; no font, as the description has none and
// its styles cannot name DS_SETFONT) followed by one record per control
// (place, size, id, style, a one-byte class for the predefined classes,
// text, no creation data). Texts are 8-bit.
#include "ne16/dialog16.h"

static void PutText(Bytes* b, const std::string& s) {
    b->insert(b->end(), s.begin(), s.end());
    Put8(b, 0);
}

static int PredefinedClass(const std::string& name) {
    static const char* const names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR",
                                        "COMBOBOX"};
    for (int i = 0; i < 6; ++i) {
        std::string upper;
        for (char c : name) upper += (char)((c >= 'a' && c <= 'z') ? c - 32 : c);
        if (upper == names[i]) return 0x80 + i;
    }
    return 0;
}

int EncodeDialog16(const DialogDesc* d, Bytes* out, std::string* why) {
    if (d->controls.size() > 255) {
        *why = "a 16-bit dialog holds at most 255 controls";
        return 0;
    }
    Bytes b;
    Put32(&b, d->style);
    Put8(&b, (unsigned)d->controls.size());
    Put16(&b, d->x);
    Put16(&b, d->y);
    Put16(&b, d->cx);
    Put16(&b, d->cy);
    Put8(&b, 0);    // no menu
    Put8(&b, 0);    // the dialog class
    PutText(&b, d->caption);
    for (const DialogControl& c : d->controls) {
        Put16(&b, c.x);
        Put16(&b, c.y);
        Put16(&b, c.cx);
        Put16(&b, c.cy);
        Put16(&b, c.id < 0 ? 0xFFFF : c.id);
        Put32(&b, c.style);
        int cls = PredefinedClass(c.className);
        if (cls) Put8(&b, cls);
        else PutText(&b, c.className);
        PutText(&b, c.text);
        Put8(&b, 0);    // no creation data
    }
    out->swap(b);
    return 1;
}
