// Dialog templates in the 16-bit resource format, encoded from the records
// that the one shared description of the dialogs is read into, so that the
// 16-bit templates and the 32-bit script cannot disagree.
#ifndef TRAWLEX_TOOLS_NE16_DIALOG16_H
#define TRAWLEX_TOOLS_NE16_DIALOG16_H

#include <stdint.h>

#include <string>
#include <vector>

#include "ne16/ne_image.h"

struct DialogControl {
    int id;                  // -1 for a control without an id
    std::string className;   // BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX or another
    std::string text;
    uint32_t style;
    int x, y, cx, cy;
};

struct DialogDesc {
    int id;
    uint32_t style;
    int x, y, cx, cy;
    std::string caption;     // the dialog uses the system font
    std::vector<DialogControl> controls;
};

// 0 and *why when the dialog cannot be expressed in the 16-bit format.
int EncodeDialog16(const DialogDesc* dialog, Bytes* out, std::string* why);

#endif
