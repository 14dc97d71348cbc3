// The few string routines the shared sources and the compiler call, for the
// freestanding 16-bit build (no library there); runtime16.cpp defines them.
#ifndef TRAWLEX_BUILD16_FREESTANDING_STRING_H
#define TRAWLEX_BUILD16_FREESTANDING_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* dest, const void* src, size_t n);
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
size_t strlen(const char* s);
char* strchr(const char* s, int c);
int strcmp(const char* a, const char* b);

#ifdef __cplusplus
}
#endif

#endif
