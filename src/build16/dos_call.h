// One call of the system's file services through interrupt 21h, for the
// 16-bit edition. Pointers are near: DS is the program's one data segment.
#ifndef TRAWLEX_BUILD16_DOS_CALL_H
#define TRAWLEX_BUILD16_DOS_CALL_H

#include <stdint.h>

struct DosCall {
    uint16_t ax, bx, cx, dx, si, di;
};

// Returns 0 when the service succeeded (carry clear), else the system's
// error number (AX on return). The registers come back in *r either way.
inline int CallDos(DosCall* r) {
    uint16_t ax = r->ax, bx = r->bx, cx = r->cx, dx = r->dx, si = r->si, di = r->di;
    uint8_t failed;
    __asm__ volatile("int $0x21\n\tsetc %[failed]"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di),
                       [failed] "=m"(failed)
                     :
                     : "memory", "cc");
    r->ax = ax;
    r->bx = bx;
    r->cx = cx;
    r->dx = dx;
    r->si = si;
    r->di = di;
    return failed ? (ax ? ax : 31) : 0;
}

inline uint16_t NearOffset(const void* p) { return (uint16_t)(uintptr_t)p; }

#endif
