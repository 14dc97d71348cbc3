// The Windows help file writer: turns a parsed help document into a help file
// of the 3.1 format, uncompressed, that the help engine of both editions
// reads. It owns the layout of the internal files: |SYSTEM (title, copyright,
// contents topic), |FONT, |TOPIC (topic headers and paragraph records in
// 4 KiB blocks), |CONTEXT (context hash to topic), |TTLBTREE (topic titles)
// and the internal directory that names them.
#ifndef TRAWLEX_TOOLS_HELPC_HLP_WRITER_H
#define TRAWLEX_TOOLS_HELPC_HLP_WRITER_H

#include "helpc/help_source.h"
#include "helpc/hlp_bytes.h"

enum {
    HLP_TOPIC_BLOCK = 4096,          // one block of |TOPIC, with its header
    HLP_TOPIC_BLOCK_HEADER = 12,
    HLP_TOPIC_DATA_SIZE = 1048576,   // topic records of the whole file
    HLP_MAX_RECORDS = 4096,
    HLP_FILE_SIZE = 2097152          // the whole help file
};

// The fonts the topics use, by number in |FONT.
enum HlpFont { HF_BODY = 0, HF_BOLD = 1, HF_TITLE = 2, HF_CODE = 3, HF_COUNT = 4 };

// Writes the help file for `doc` into `out`. Topics of the manual alone are
// left out; the first topic is the contents topic. Returns 0, or 1 when the
// file would not fit its fixed buffers (the reason in `error`).
int WriteHelpFile(const HelpDocument* doc, HlpBytes* out, char* error, unsigned errorSize);

#endif
