// The 32-bit edition's search with an expression typed in the dialog.
#ifndef TRAWLEX_SHELL_EXPRESSION_FORMS_H
#define TRAWLEX_SHELL_EXPRESSION_FORMS_H

#include <stdint.h>

#include "common/trawlex.h"
#include "engine/search_sink.h"

// RunSearch for an expression in the ANSI code page. One that holds a byte
// above 127 is also looked for in its UTF-8 form: each file is scanned with
// the ANSI form and, when that found nothing in it (no line, and it could be
// opened), with the UTF-8 form. An expression in ASCII alone runs as it is.
int RunDialogSearch(const SearchSink* sink, const char* specText, const char* exprText,
                    SearchOptions options, uint32_t* count, char* errorText);

#endif
