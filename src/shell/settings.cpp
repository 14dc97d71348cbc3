// Reading and writing TRAWLEX.INI through the private-profile calls.
#include "shell/settings.h"

#include "common/text_format.h"
#include "resources/resource_ids.h"
#include "shell/editor.h"

namespace {

#define FILES_SECTION "Files"
#define TEXT_SECTION "Text"
#define OPTIONS_SECTION "Options"
#define OPTIONS_KEY "Boxes"
#if defined(TRAWLEX_PROFILE_16)
// The editions' editors and windows differ (short names, another frame).
#define EDITOR_SECTION "Editor16"
#define WINDOW_SECTION "Window16"
#else
#define EDITOR_SECTION "Editor32"
#define WINDOW_SECTION "Window32"
#endif
#define COMMAND_KEY "Command"
#define USE_KEY "Use"

// The options a file may set: the check boxes' own.
const SearchOptions KEPT_OPTIONS = OPT_SUBDIRS | OPT_CASE_SENSITIVE | OPT_LIST_NONMATCHING | OPT_ALL_LINES |
                                   OPT_LINE_NUMBERS | OPT_FAST_RESPONSE;

// The largest number a kept value holds: a window's place and size.
const long LARGEST_NUMBER = 32767;

enum {
    KEY_SIZE = 8,
    // One character more than any value taken: a value that fills the
    // buffer was cut, and is not taken.
    VALUE_SIZE = TEXT_BUFFER_SIZE + 1,
    // A value written: a text of at most TEXT_BUFFER_SIZE - 1 characters
    // in quotes, which keep blanks and quotes at its ends.
    QUOTED_SIZE = TEXT_BUFFER_SIZE + 2
};

// Work texts, out of the stack, used by one routine at a time. A value is
// read at Value, and written from Texts.quoted, where the quotes go
// around the text that was put at Value (the same place less one).
struct SettingsTexts {
    char quoted[QUOTED_SIZE];
    char key[KEY_SIZE];
};
SettingsTexts Texts;
char* const Value = Texts.quoted + 1;
static_assert(QUOTED_SIZE - 1 >= VALUE_SIZE, "a value read fits behind the opening quote");

void KeyOf(unsigned number) {
    OutText text;
    OutBegin(&text, Texts.key, sizeof Texts.key);
    OutUnsigned(&text, number);
}

// The value into Value; its length, or -1 when it is missing or cut.
int ReadValue(const char* section, const char* key) {
    Value[0] = '\0';
    int length = (int)GetPrivateProfileString(section, key, "", Value, VALUE_SIZE, SETTINGS_FILE_NAME);
    if (length <= 0 || length >= (int)VALUE_SIZE - 1) return -1;
    Value[length] = '\0';
    return length;
}

// A decimal number from 0 to LARGEST_NUMBER, signed where `negative` allows; 0 when there is none.
int ReadNumber(const char* section, const char* key, int negative, long* number) {
    if (ReadValue(section, key) < 0) return 0;
    const char* at = Value;
    int minus = negative && *at == '-';
    if (minus) at++;
    if (*at == '\0') return 0;
    long value = 0;
    for (; *at != '\0'; at++) {
        if (*at < '0' || *at > '9') return 0;
        value = value * 10 + (*at - '0');
        if (value > LARGEST_NUMBER) return 0;
    }
    *number = minus ? -value : value;
    return 1;
}

// A text that a line of the file can hold: no line ends.
int FitsOneLine(const char* text) {
    for (const char* p = text; *p != '\0'; p++)
        if (*p == '\r' || *p == '\n') return 0;
    return 1;
}

// Writes the text at Value in quotes, which the reading call takes off
// again, so that blanks and quotes at its ends come back as they were.
void WriteValue(const char* section, const char* key) {
    unsigned length = TextLength(Value);
    if (length + 3 > QUOTED_SIZE || !FitsOneLine(Value)) return;
    Texts.quoted[0] = '"';
    Value[length] = '"';
    Value[length + 1] = '\0';
    WritePrivateProfileString(section, key, Texts.quoted, SETTINGS_FILE_NAME);
}

void WriteNumber(const char* section, const char* key, long number) {
    OutText out;
    OutBegin(&out, Texts.quoted, sizeof Texts.quoted);
    if (number < 0) OutChar(&out, '-');
    OutUnsigned(&out, (uint32_t)(number < 0 ? -number : number));
    WritePrivateProfileString(section, key, Texts.quoted, SETTINGS_FILE_NAME);
}

// Marks a missing entry: no value of the file can be this text.
#define MISSING_VALUE "\x01"

// The history's entries, newest first in the file, into the combo box in the same order.
void ReadHistory(HWND dialog, int comboId, const char* section) {
    for (unsigned i = 1; i <= KEPT_HISTORY_ENTRIES; i++) {
        KeyOf(i);
        // An empty entry is kept too (an empty Text field is a history entry).
        Value[0] = '\0';
        int length = (int)GetPrivateProfileString(section, Texts.key, MISSING_VALUE, Value,
                                                  VALUE_SIZE, SETTINGS_FILE_NAME);
        if (length < 0 || length >= (int)VALUE_SIZE - 1) continue;   // cut: not the entry written
        Value[length] = '\0';
        if (length == 1 && Value[0] == MISSING_VALUE[0]) continue;
        AppendToHistory(dialog, comboId, Value);
    }
}

void WriteHistory(HWND dialog, int comboId, const char* section) {
    WritePrivateProfileString(section, NULL, NULL, SETTINGS_FILE_NAME);
    int count = (int)SendDlgItemMessage(dialog, comboId, CB_GETCOUNT, 0, 0);
    unsigned kept = 0;
    for (int i = 0; i < count && kept < KEPT_HISTORY_ENTRIES; i++) {
        LRESULT length = SendDlgItemMessage(dialog, comboId, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        if (length == CB_ERR || length >= TEXT_BUFFER_SIZE) continue;
        SendDlgItemMessage(dialog, comboId, CB_GETLBTEXT, (WPARAM)i, (LPARAM)Value);
        if (!FitsOneLine(Value)) continue;
        KeyOf(++kept);
        WriteValue(section, Texts.key);
    }
}

}  // namespace

void ReadSettings(HWND dialog, SearchOptions* rememberedOptions, WindowPlace* place) {
    ReadHistory(dialog, CTL_FILES, FILES_SECTION);
    ReadHistory(dialog, CTL_TEXT, TEXT_SECTION);

    long number = 0;
    *rememberedOptions = ReadNumber(OPTIONS_SECTION, OPTIONS_KEY, 0, &number) ? (SearchOptions)(number & KEPT_OPTIONS) : 0;

    int length = ReadValue(EDITOR_SECTION, COMMAND_KEY);
    if (length > 0 && length < EDITOR_COMMAND_SIZE) CopyText(Editor.command, sizeof Editor.command, Value);
    Editor.use = ReadNumber(EDITOR_SECTION, USE_KEY, 0, &number) && number == 1 && Editor.command[0] != '\0';

    long left = 0, top = 0, width = 0, height = 0, maximized = 0;
    place->known = ReadNumber(WINDOW_SECTION, "Left", 1, &left) && ReadNumber(WINDOW_SECTION, "Top", 1, &top) &&
                   ReadNumber(WINDOW_SECTION, "Width", 0, &width) &&
                   ReadNumber(WINDOW_SECTION, "Height", 0, &height) &&
                   ReadNumber(WINDOW_SECTION, "Maximized", 0, &maximized) && maximized <= 1;
    place->left = (int)left;
    place->top = (int)top;
    place->width = (int)width;
    place->height = (int)height;
    place->maximized = (int)maximized;
}

void WriteSettings(HWND dialog, SearchOptions boxes, const WindowPlace* place) {
    WriteHistory(dialog, CTL_FILES, FILES_SECTION);
    WriteHistory(dialog, CTL_TEXT, TEXT_SECTION);
    WriteNumber(OPTIONS_SECTION, OPTIONS_KEY, (long)(boxes & KEPT_OPTIONS));
    WritePrivateProfileString(EDITOR_SECTION, NULL, NULL, SETTINGS_FILE_NAME);
    if (Editor.command[0] != '\0') {
        CopyText(Value, VALUE_SIZE, Editor.command);
        WriteValue(EDITOR_SECTION, COMMAND_KEY);
    }
    WriteNumber(EDITOR_SECTION, USE_KEY, Editor.use ? 1 : 0);
    if (place->known) {
        WriteNumber(WINDOW_SECTION, "Left", place->left);
        WriteNumber(WINDOW_SECTION, "Top", place->top);
        WriteNumber(WINDOW_SECTION, "Width", place->width);
        WriteNumber(WINDOW_SECTION, "Height", place->height);
        WriteNumber(WINDOW_SECTION, "Maximized", place->maximized ? 1 : 0);
    }
}
