// The manual page writer: turns the parsed help document into the console
// edition's manual page in the man macro language. The page holds the
// sections named by the source, in the source's order; each section holds
// the units placed in it (topics marked for the manual and units of the
// manual alone), in source order, without the blocks meant for help alone.
#ifndef TRAWLEX_TOOLS_HELPC_MAN_WRITER_H
#define TRAWLEX_TOOLS_HELPC_MAN_WRITER_H

#include "helpc/help_source.h"
#include "helpc/hlp_bytes.h"

// Writes the page into `out`. Returns 0, or 1 when it does not fit (the
// reason in `error`).
int WriteManualPage(const HelpDocument* doc, HlpBytes* out, char* error, unsigned errorSize);

#endif
