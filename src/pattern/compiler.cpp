// Pattern compiler: one state machine that reads the pattern text a character
// at a time and turns it into PatternElement records. The element under
// construction is held apart and stored only at Commit, so the caller's array
// is never written past its capacity. Blocks come from PatternMemory; on every
// failure the block of the element under construction is given back, and the
// completed elements' blocks belong to the caller.
#include "pattern/compiler.h"

#include <string.h>

#include "pattern/scan.h"

#if !defined(TRAWLEX_REAL_16)
#include <stdlib.h>

namespace {
void* HostTake(unsigned size) { return malloc(size); }
void HostRelease(void* block) { free(block); }
const PatternHeap HostHeap = {HostTake, HostRelease};
}  // namespace

const PatternHeap* PatternMemory = &HostHeap;
#else
// The 16-bit program points this at its near heap before the first compile.
const PatternHeap* PatternMemory = 0;
#endif

namespace {

enum CompileState {
    CS_START,
    CS_READ,
    CS_NEW_ELEMENT,
    CS_BEGIN_STRING,
    CS_APPEND,
    CS_END_STRING,
    CS_METACHARACTER,
    CS_BEGIN_CLASS,
    CS_CLASS_MEMBER,
    CS_COMMIT,
    CS_FINISH,
    CS_END
};

void* TakeBlock(unsigned size) {
    return PatternMemory ? PatternMemory->take(size) : 0;
}

void ReleaseBlock(void* block) {
    if (block && PatternMemory) PatternMemory->release(block);
}

inline int HexValue(unsigned c) {
    if (c >= '0' && c <= '9') return (int)(c - '0');
    if (c >= 'a' && c <= 'f') return (int)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (int)(c - 'A' + 10);
    return -1;
}

inline int IsOneOf(unsigned c, const char* set) {
    return c != 0 && strchr(set, (int)c) != 0;
}

}  // namespace

void ToggleClassMember(PatternElement* element, unsigned character, int case_sensitive) {
    unsigned char* table = ElementTable(element);
    unsigned c = character & 0xFF;
    if (case_sensitive) {
        table[c] ^= 1;
        return;
    }
    unsigned char l = FoldByte((unsigned char)c);
    table[l] ^= 1;
    unsigned char u = UpperByte(l);
    if (u != l) table[u] ^= 1;
}

void ReleasePattern(PatternElement* elements, int count) {
    for (int i = 0; i < count; i++) {
        PatternElement* e = &elements[i];
        if (e->kind == EK_STRING || e->kind == EK_CLASS) {
            ReleaseBlock((void*)(uintptr_t)e->data);
            e->data = 0;
        }
    }
}

int CompilePattern(const char** text, PatternElement* elements, int* count, int capacity,
                   unsigned options) {
    const unsigned char* src = (const unsigned char*)*text;
    const int case_sensitive = (options & OPT_CASE_SENSITIVE) != 0;

    // The position is an index so that "one before the first character" needs no pointer.
    long at = -1;
    unsigned ch = 0;
    int terminator = 0;   // ch is the pattern's own NUL, not a code 0 from an escape
    int literal = 0, at_end = 0, meta = 0, class_syntax = 0;
    int gap_pending = 0, in_string = 0, in_class = 0, reread = 0;
    unsigned char literal_buffer[LITERAL_BUFFER_SIZE];

    int member_value = 1;
    long member_count = 0;
    int range_pending = 0;
    unsigned range_start = 0;

    PatternElement current = {0, 0, 0, 0, 0};
    void* current_block = 0;   // owned by `current` until Commit hands it to the array

    int result = 0;
    CompileState state = CS_START;

    while (state != CS_END) {
        switch (state) {
        case CS_START:
            if (src[0] == 0) {
                result = ERR_NO_EXPRESSION;
                state = CS_END;
                break;
            }
            *count = 0;
            in_string = in_class = reread = 0;
            gap_pending = (options & OPT_NAME_MATCH) ? 0 : 1;
            at = -1;
            state = CS_READ;
            break;

        case CS_READ:
            literal = 0;
            if (!reread) {
                at++;
                ch = src[at];
                terminator = (ch == 0);
                if (ch == '^') {
                    at++;
                    unsigned esc = src[at];
                    if (esc == 0) {
                        result = ERR_EXPRESSION_INCOMPLETE;
                        state = CS_END;
                        break;
                    } else if (esc == 'n') {
                        ch = '\n';
                    } else if (esc == 'r') {
                        ch = '\r';
                    } else if (esc == 't') {
                        ch = '\t';
                    } else if (esc == 'x') {
                        if (HexValue(src[at + 1]) < 0) {
                            result = ERR_INVALID_HEX;
                            state = CS_END;
                            break;
                        }
                        unsigned value = 0;
                        while (HexValue(src[at + 1]) >= 0) {
                            at++;
                            value = (value * 16 + (unsigned)HexValue(src[at])) & 0xFF;
                        }
                        ch = value;
                    } else if (esc >= '0' && esc <= '9') {
                        unsigned value = esc - '0';
                        while (src[at + 1] >= '0' && src[at + 1] <= '9') {
                            at++;
                            value = (value * 10 + (src[at] - '0')) % 256;
                        }
                        ch = value;
                    } else {
                        ch = esc;
                        literal = 1;
                    }
                    // Whatever an escape produced, a code 0 among it is a character.
                    terminator = 0;
                }
            }
            at_end = terminator;
            meta = !at_end && (ch == '\n' || (!literal && IsOneOf(ch, "*?<>[]")));
            class_syntax = !literal && IsOneOf(ch, "~-]");
            reread = 0;
            if (in_string) state = CS_APPEND;
            else if (in_class) state = CS_CLASS_MEMBER;
            else if (at_end) state = CS_FINISH;
            else state = CS_NEW_ELEMENT;
            break;

        case CS_NEW_ELEMENT:
            current.kind = EK_CHAR;
            current.fold = 0;
            current.length = 1;
            current.gap = gap_pending;
            current.data = 0;
            state = meta ? CS_METACHARACTER : CS_BEGIN_STRING;
            break;

        case CS_BEGIN_STRING:
            current.kind = EK_STRING;
            current.length = 0;
            in_string = 1;
            state = CS_APPEND;
            break;

        case CS_APPEND:
            if (at_end || meta) {
                state = CS_END_STRING;
                break;
            }
            if (current.length == MAX_LITERAL) {
                result = ERR_STRING_TOO_LONG;
                state = CS_END;
                break;
            }
            if (case_sensitive) {
                literal_buffer[current.length] = (unsigned char)ch;
            } else {
                literal_buffer[current.length] = FoldByte((unsigned char)ch);
                if (IsAsciiLetter(ch)) current.fold = 1;
            }
            current.length++;
            state = CS_READ;
            break;

        case CS_END_STRING:
            if (current.length == 1) {
                current.kind = EK_CHAR;
                current.data = literal_buffer[0];
            } else {
                unsigned size = (unsigned)current.length + 1;
                unsigned char* block = (unsigned char*)TakeBlock(size);
                if (!block) {
                    result = ERR_OUT_OF_MEMORY;
                    state = CS_END;
                    break;
                }
                // The run may hold code 0 from an escape: copy by length, not by terminator.
                memcpy(block, literal_buffer, (size_t)current.length);
                block[current.length] = 0;
                current.data = (ElementData)(uintptr_t)block;
                current_block = block;
            }
            in_string = 0;
            reread = 1;
            state = CS_COMMIT;
            break;

        case CS_METACHARACTER:
            if (ch == '*') {
                gap_pending = 1;
                state = CS_READ;
            } else if (ch == '?') {
                current.kind = EK_ANY_CHAR;
                state = CS_COMMIT;
            } else if (ch == '<') {
                current.kind = EK_LINE_START;
                current.length = 0;
                state = CS_COMMIT;
            } else if (ch == '>' || ch == '\n') {
                current.kind = EK_LINE_END;
                state = CS_COMMIT;
            } else if (ch == '[') {
                state = CS_BEGIN_CLASS;
            } else {
                result = ERR_NO_CLASS_OPEN;
                state = CS_END;
            }
            break;

        case CS_BEGIN_CLASS: {
            current.kind = EK_CLASS;
            unsigned char* table = (unsigned char*)TakeBlock(CLASS_TABLE_SIZE);
            if (!table) {
                result = ERR_OUT_OF_MEMORY;
                state = CS_END;
                break;
            }
            memset(table, 0, CLASS_TABLE_SIZE);
            current.data = (ElementData)(uintptr_t)table;
            current_block = table;
            in_class = 1;
            member_value = 1;
            member_count = 0;
            range_pending = 0;
            state = CS_READ;
            break;
        }

        case CS_CLASS_MEMBER: {
            unsigned char* table = ElementTable(&current);
            if (class_syntax && ch == '-') {
                if (range_pending || member_count == 0) {
                    result = ERR_INVALID_CLASS;
                    state = CS_END;
                } else {
                    range_pending = 1;
                    state = CS_READ;
                }
                break;
            }
            if (class_syntax && ch == ']') {
                if (range_pending || member_count == 0) {
                    result = ERR_INVALID_CLASS;
                    state = CS_END;
                } else {
                    in_class = 0;
                    state = CS_COMMIT;
                }
                break;
            }
            if (class_syntax && ch == '~' && member_count == 0) {
                memset(table, 1, CLASS_TABLE_SIZE);
                member_value = 0;
                state = CS_READ;
                break;
            }
            if (at_end) {
                result = ERR_INVALID_CLASS;
                state = CS_END;
                break;
            }
            if (range_pending) {
                unsigned lo = range_start < ch ? range_start : ch;
                unsigned hi = range_start < ch ? ch : range_start;
                for (unsigned c = lo; c <= hi; c++) {
                    if (table[c] != member_value) ToggleClassMember(&current, c, case_sensitive);
                }
                member_count += (long)(hi - lo + 1);
                range_pending = 0;
                range_start = lo;
            } else {
                if (table[ch] != member_value) ToggleClassMember(&current, ch, case_sensitive);
                member_count++;
                range_start = ch;
            }
            state = CS_READ;
            break;
        }

        case CS_COMMIT:
            if (*count >= capacity) {
                result = ERR_EXPRESSION_TOO_LONG;
                state = CS_END;
                break;
            }
            elements[*count] = current;
            (*count)++;
            current_block = 0;
            gap_pending = 0;
            state = CS_READ;
            break;

        case CS_FINISH:
            if (*count == 0 && gap_pending) {
                if (capacity < 1) {
                    result = ERR_EXPRESSION_TOO_LONG;
                    state = CS_END;
                    break;
                }
                PatternElement anything = {EK_ANYTHING, 1, 0, 0, 0};
                elements[0] = anything;
                *count = 1;
            }
            *text = (const char*)(src + at);
            result = 0;
            state = CS_END;
            break;

        case CS_END:
            break;
        }
    }

    // A block taken for an element that never reached the array is ours to give back.
    ReleaseBlock(current_block);
    return result;
}
