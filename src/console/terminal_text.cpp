#include "console/terminal_text.h"

// Bytes of a control at `at`: 1 or 2 (a C1 control in UTF-8), or 0 for none.
static unsigned ControlLength(const unsigned char* at, const unsigned char* end, int mode) {
    unsigned char c = *at;
    if (c == '\t') return mode == SHOW_SAFE_NO_TAB ? 1 : 0;
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < end && at[1] >= 0x80 && at[1] <= 0x9F) return 2;
    return 0;
}

void OutTerminalText(OutText* out, const char* text, unsigned length, int mode,
                     const TextMark* marks, int markCount) {
    const unsigned char* start = (const unsigned char*)text;
    const unsigned char* end = start + length;
    const unsigned char* at = start;
    int mark = 0;
    while (at < end) {
        unsigned offset = (unsigned)(at - start);
        for (; mark < markCount && marks[mark].offset <= offset; mark++) {
            OutString(out, marks[mark].sequence);
        }
        unsigned control = mode == SHOW_AS_IS ? 0 : ControlLength(at, end, mode);
        if (control == 0) {
            // The run up to the next mark or control goes out in one piece.
            const unsigned char* run = at + 1;
            unsigned limit = mark < markCount && marks[mark].offset < length ? marks[mark].offset : length;
            while (run < start + limit && (mode == SHOW_AS_IS || ControlLength(run, end, mode) == 0)) run++;
            OutChars(out, (const char*)at, (unsigned)(run - at));
            at = run;
        } else {
            OutChar(out, '?');
            at += control;
        }
    }
    for (; mark < markCount; mark++) OutString(out, marks[mark].sequence);
}
