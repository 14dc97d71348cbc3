// Pattern compiler: one state machine that reads the pattern text a character
// at a time and turns it into PatternElement records; each state hands its
// work to a named step. The element under construction is held apart and
// stored only when committed, so the caller's array is never written past
// its capacity. Blocks come from PatternMemory; on every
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

namespace {

// The current pattern character as the reader decoded it.
struct PatternChar {
    unsigned ch;
    int at_end;         // the pattern's own NUL, not a code 0 from an escape
    int meta;           // a metacharacter (or LF), which ends a literal run
    int class_syntax;   // ~ - or ] as class syntax, not escaped
};

// A class under construction: what a member sets its table entries to (0
// once the class is negated), the members so far, and a range's first end.
struct ClassBuild {
    int member_value;
    long member_count;
    int range_pending;
    unsigned range_start;
};

// One compile: the pattern text and the position in it, the element under
// construction (held apart until it is committed, with the block it owns),
// and the completed elements in the caller's array.
struct Compile {
    const unsigned char* src;
    long at;   // an index, so that "one before the first character" needs no pointer
    PatternChar pc;
    int case_sensitive;
    int gap_pending, in_string, in_class, reread;
    PatternElement current;
    void* current_block;   // owned by `current` until CommitElement hands it to the array
    unsigned char literal_buffer[LITERAL_BUFFER_SIZE];
    ClassBuild cls;
    PatternElement* elements;
    int* count;
    int capacity;
};

// ^x and the hex digits after it, any number of them, modulo 256; `at` rests
// on the last one.
int DecodeHexEscape(const unsigned char* src, long* at, unsigned* ch) {
    if (HexValue(src[*at + 1]) < 0) return ERR_INVALID_HEX;
    unsigned value = 0;
    while (HexValue(src[*at + 1]) >= 0) {
        (*at)++;
        value = (value * 16 + (unsigned)HexValue(src[*at])) & 0xFF;
    }
    *ch = value;
    return 0;
}

// ^ and the decimal digits from `at` on, modulo 256; `at` rests on the last one.
unsigned DecodeDecimalEscape(const unsigned char* src, long* at) {
    unsigned value = src[*at] - '0';
    while (src[*at + 1] >= '0' && src[*at + 1] <= '9') {
        (*at)++;
        value = (value * 10 + (src[*at] - '0')) % 256;
    }
    return value;
}

// The escape whose caret is at `at`; `at` rests on its last character. A
// character escaped as itself is literal: never syntax.
int DecodeEscape(const unsigned char* src, long* at, unsigned* ch, int* literal) {
    (*at)++;
    unsigned esc = src[*at];
    if (esc == 0) return ERR_EXPRESSION_INCOMPLETE;
    if (esc == 'n') {
        *ch = '\n';
    } else if (esc == 'r') {
        *ch = '\r';
    } else if (esc == 't') {
        *ch = '\t';
    } else if (esc == 'x') {
        return DecodeHexEscape(src, at, ch);
    } else if (esc >= '0' && esc <= '9') {
        *ch = DecodeDecimalEscape(src, at);
    } else {
        *ch = esc;
        *literal = 1;
    }
    return 0;
}

// The next pattern character, escapes decoded, and what it is to the syntax.
int ReadPatternChar(Compile* c) {
    PatternChar* pc = &c->pc;
    int literal = 0;
    c->at++;
    pc->ch = c->src[c->at];
    pc->at_end = (pc->ch == 0);
    if (pc->ch == '^') {
        int result = DecodeEscape(c->src, &c->at, &pc->ch, &literal);
        if (result != 0) return result;
        // Whatever an escape produced, a code 0 among it is a character.
        pc->at_end = 0;
    }
    pc->meta = !pc->at_end && (pc->ch == '\n' || (!literal && IsOneOf(pc->ch, "*?<>[]")));
    pc->class_syntax = !literal && IsOneOf(pc->ch, "~-]");
    return 0;
}

void BeginElement(Compile* c) {
    c->current.kind = EK_CHAR;
    c->current.fold = 0;
    c->current.length = 1;
    c->current.gap = c->gap_pending;
    c->current.data = 0;
}

// One more character of a literal run, in lower case unless the search is
// case-sensitive; a run with a letter is folded.
int AppendLiteral(Compile* c) {
    PatternElement* e = &c->current;
    if (e->length == MAX_LITERAL) return ERR_STRING_TOO_LONG;
    unsigned ch = c->pc.ch;
    if (c->case_sensitive) {
        c->literal_buffer[e->length] = (unsigned char)ch;
    } else {
        c->literal_buffer[e->length] = FoldByte((unsigned char)ch);
        if (IsAsciiLetter(ch)) e->fold = 1;
    }
    e->length++;
    return 0;
}

// A finished literal run: one character in place, a longer run in a block of its own.
int EndLiteral(Compile* c) {
    PatternElement* e = &c->current;
    if (e->length == 1) {
        e->kind = EK_CHAR;
        e->data = c->literal_buffer[0];
        return 0;
    }
    unsigned size = (unsigned)e->length + 1;
    unsigned char* block = (unsigned char*)TakeBlock(size);
    if (!block) return ERR_OUT_OF_MEMORY;
    // The run may hold code 0 from an escape: copy by length, not by terminator.
    memcpy(block, c->literal_buffer, (size_t)e->length);
    block[e->length] = 0;
    e->data = (ElementData)(uintptr_t)block;
    c->current_block = block;
    return 0;
}

// What a metacharacter makes of the element under construction.
CompileState Metacharacter(Compile* c, int* result) {
    switch (c->pc.ch) {
    case '*':
        c->gap_pending = 1;
        return CS_READ;
    case '?':
        c->current.kind = EK_ANY_CHAR;
        return CS_COMMIT;
    case '<':
        c->current.kind = EK_LINE_START;
        c->current.length = 0;
        return CS_COMMIT;
    case '>':
    case '\n':
        c->current.kind = EK_LINE_END;
        return CS_COMMIT;
    case '[':
        return CS_BEGIN_CLASS;
    default:
        *result = ERR_NO_CLASS_OPEN;
        return CS_END;
    }
}

// An empty class table of the element's own, and no members yet.
int BeginClass(Compile* c) {
    c->current.kind = EK_CLASS;
    unsigned char* table = (unsigned char*)TakeBlock(CLASS_TABLE_SIZE);
    if (!table) return ERR_OUT_OF_MEMORY;
    memset(table, 0, CLASS_TABLE_SIZE);
    c->current.data = (ElementData)(uintptr_t)table;
    c->current_block = table;
    c->in_class = 1;
    c->cls.member_value = 1;
    c->cls.member_count = 0;
    c->cls.range_pending = 0;
    return 0;
}

// A member gets the class's member value in its table entry (and in its
// other case's, unless the search is case-sensitive).
void AddClassMember(Compile* c, unsigned ch) {
    ClassBuild* cls = &c->cls;
    if (ElementTable(&c->current)[ch] != cls->member_value)
        ToggleClassMember(&c->current, ch, c->case_sensitive);
    cls->member_count++;
    cls->range_start = ch;
}

// The range from the pending first end to `ch`, in either order.
void AddClassRange(Compile* c, unsigned ch) {
    ClassBuild* cls = &c->cls;
    unsigned char* table = ElementTable(&c->current);
    unsigned lo = cls->range_start < ch ? cls->range_start : ch;
    unsigned hi = cls->range_start < ch ? ch : cls->range_start;
    for (unsigned k = lo; k <= hi; k++) {
        if (table[k] != cls->member_value) ToggleClassMember(&c->current, k, c->case_sensitive);
    }
    cls->member_count += (long)(hi - lo + 1);
    cls->range_pending = 0;
    cls->range_start = lo;
}

// One character inside a class: a range's dash, the closing bracket, the
// negation at the start, or a member.
CompileState ClassCharacter(Compile* c, int* result) {
    ClassBuild* cls = &c->cls;
    const PatternChar* pc = &c->pc;
    if (pc->class_syntax && (pc->ch == '-' || pc->ch == ']')) {
        // Neither a dash nor the end may come first or right after a dash.
        if (cls->range_pending || cls->member_count == 0) {
            *result = ERR_INVALID_CLASS;
            return CS_END;
        }
        if (pc->ch == '-') {
            cls->range_pending = 1;
            return CS_READ;
        }
        c->in_class = 0;
        return CS_COMMIT;
    }
    if (pc->class_syntax && pc->ch == '~' && cls->member_count == 0) {
        memset(ElementTable(&c->current), 1, CLASS_TABLE_SIZE);
        cls->member_value = 0;
        return CS_READ;
    }
    if (pc->at_end) {
        *result = ERR_INVALID_CLASS;
        return CS_END;
    }
    if (cls->range_pending) AddClassRange(c, pc->ch);
    else AddClassMember(c, pc->ch);
    return CS_READ;
}

// The element under construction joins the array, which then owns its block.
int CommitElement(Compile* c) {
    if (*c->count >= c->capacity) return ERR_EXPRESSION_TOO_LONG;
    c->elements[*c->count] = c->current;
    (*c->count)++;
    c->current_block = 0;
    c->gap_pending = 0;
    return 0;
}

// The end of the pattern. A pattern that is nothing but gaps (or nothing in
// name mode) matches anything.
int FinishPattern(Compile* c) {
    if (*c->count == 0 && c->gap_pending) {
        if (c->capacity < 1) return ERR_EXPRESSION_TOO_LONG;
        PatternElement anything = {EK_ANYTHING, 1, 0, 0, 0};
        c->elements[0] = anything;
        *c->count = 1;
    }
    return 0;
}

// Where reading goes on: the literal run or class under way, else a new element.
CompileState AfterRead(const Compile* c) {
    if (c->in_string) return CS_APPEND;
    if (c->in_class) return CS_CLASS_MEMBER;
    if (c->pc.at_end) return CS_FINISH;
    return CS_NEW_ELEMENT;
}

// The next state: `next`, or the end when a step failed.
CompileState Then(int result, CompileState next) { return result != 0 ? CS_END : next; }

}  // namespace

int CompilePattern(const char** text, PatternElement* elements, int* count, int capacity,
                   unsigned options) {
    Compile c;
    c.src = (const unsigned char*)*text;
    c.at = -1;
    c.pc.ch = 0;
    c.pc.at_end = c.pc.meta = c.pc.class_syntax = 0;
    c.case_sensitive = (options & OPT_CASE_SENSITIVE) != 0;
    c.gap_pending = c.in_string = c.in_class = c.reread = 0;
    PatternElement none = {0, 0, 0, 0, 0};
    c.current = none;
    c.current_block = 0;
    c.cls.member_value = 1;
    c.cls.member_count = 0;
    c.cls.range_pending = 0;
    c.cls.range_start = 0;
    c.elements = elements;
    c.count = count;
    c.capacity = capacity;

    int result = 0;
    CompileState state = CS_START;

    while (state != CS_END) {
        switch (state) {
        case CS_START:
            if (c.src[0] == 0) {
                result = ERR_NO_EXPRESSION;
                state = CS_END;
                break;
            }
            *count = 0;
            c.gap_pending = (options & OPT_NAME_MATCH) ? 0 : 1;
            state = CS_READ;
            break;

        case CS_READ:
            // A character that ended a literal run is read again as what follows it.
            if (!c.reread) result = ReadPatternChar(&c);
            c.reread = 0;
            state = Then(result, AfterRead(&c));
            break;

        case CS_NEW_ELEMENT:
            BeginElement(&c);
            state = c.pc.meta ? CS_METACHARACTER : CS_BEGIN_STRING;
            break;

        case CS_BEGIN_STRING:
            c.current.kind = EK_STRING;
            c.current.length = 0;
            c.in_string = 1;
            state = CS_APPEND;
            break;

        case CS_APPEND:
            if (c.pc.at_end || c.pc.meta) {
                state = CS_END_STRING;
                break;
            }
            result = AppendLiteral(&c);
            state = Then(result, CS_READ);
            break;

        case CS_END_STRING:
            result = EndLiteral(&c);
            c.in_string = 0;
            c.reread = 1;
            state = Then(result, CS_COMMIT);
            break;

        case CS_METACHARACTER:
            state = Metacharacter(&c, &result);
            break;

        case CS_BEGIN_CLASS:
            result = BeginClass(&c);
            state = Then(result, CS_READ);
            break;

        case CS_CLASS_MEMBER:
            state = ClassCharacter(&c, &result);
            break;

        case CS_COMMIT:
            result = CommitElement(&c);
            state = Then(result, CS_READ);
            break;

        case CS_FINISH:
            result = FinishPattern(&c);
            if (result == 0) *text = (const char*)(c.src + c.at);
            state = CS_END;
            break;

        case CS_END:
            break;
        }
    }

    // A block taken for an element that never reached the array is ours to give back.
    ReleaseBlock(c.current_block);
    return result;
}
