// File text scan: one file's lines into the run's sink. Owns the scan buffer
// and the open file for one call, refills the buffer in whole lines
// (FillBuffer, through the stage where the edition has one: see ReadStaged),
// saves and restores the scan position around match attempts that cross a
// line end, and writes the result lines of one file. The matching itself is
// the matcher's; it reaches this file only through the ScanSide hooks below.
#include "engine/file_scan.h"

#include <string.h>

#include "common/messages.h"
#include "common/text_format.h"
#include "engine/result_line.h"
#include "engine/search_sink.h"
#include "engine/text_decode.h"
#include "pattern/matcher.h"
#include "platform/platform.h"

namespace {

// Where the decoding of one chunk began and how many bytes it gave: a
// decoded buffer is made again from the chunks it holds, not from offsets.
struct DecodedChunk {
    uint32_t mark;
    unsigned length;
};

// The two chunks a buffer holds text of: the one before, whose last bytes
// were carried to the front, and the one read after them.
struct DecodedChunks {
    DecodedChunk before;
    DecodedChunk read;
};

// The scan position at the first line crossing of an attempt, and the text
// of the line where the attempt began (for the report of a crossing match).
struct SavedScan {
    ReadState state;
    DecodedChunks chunks;
    unsigned char context[CONTEXT_MAX + 1];
    int context_length;
    int context_match_offset;
    int beyond_offsets;   // the saved buffer lies where a 32-bit offset cannot reach
    int cut_before;       // the context begins after its line's start
    int cut_after;        // or ends before its line's end
    int front_continues;  // the scan's, for the buffer saved
};

// Everything one file-mode call holds; lives in the call.
struct FileScan {
    const SearchSink* sink;
    char* name;
    PlatFile file;
    unsigned char* buffer;
    unsigned options;
    uint32_t* files_found;
    char* error_text;
    uint32_t lines_reported;
    int at_eof;         // a read found the end; the next refill need not ask again
    int front_continues;  // the buffer's first line is the rest of a line cut at the last chunk's end
    int binary;           // OPT_BINARY_NOTICE and the first chunk holds a NUL byte
    int binary_checked;   // the first chunk has been looked at for one
    int beyond_offsets; // bytes_read has wrapped: offsets no longer name positions
    int saved_held;
    int system_error;   // why the read or seek that failed did
    SavedScan saved;
    int decoding;           // the file began with a UTF-16 mark: decoder is in use
    TextDecoder decoder;
    DecodedChunks chunks;   // of the buffer as it is now
    // The stage (SCAN_STAGE_CHUNKS > 1 only): buffer is then a block of
    // SCAN_STAGE_SIZE bytes holding chunks read ahead, taken in order.
    int may_stage;               // a file opened by name whose stage has not been refused
    int staged;                  // buffer is the stage
    unsigned char* stage_next;   // the next chunk's first byte
    unsigned stage_left;         // bytes read from stage_next on
    int stage_end;               // the read that filled the stage found the file's end
    int stage_failed;            // a read of it failed (the reason is in system_error)
    uint32_t stage_fail_at;      // in the chunk from this offset on (as bytes_read counts)
    unsigned char* cut_at;       // a forced LF written over the stage's next byte, put back at the refill
    unsigned char cut_byte;
    // The view (SCAN_STAGE_CHUNKS > 1 only), taken in place of the stage:
    // the file's bytes as they lie, which the scan writes to only where the
    // stage would be written (a cut's LF, the end's LF).
    int may_view;                // the view has not been tried yet
    unsigned char* view;
    uint32_t view_size;          // the file's size when it was opened
};

void MoveBytes(unsigned char* dest, const unsigned char* source, unsigned count) {
    // Carried bytes move to the front: the regions may overlap, dest first.
    for (unsigned i = 0; i < count; i++) dest[i] = source[i];
}

void CopyName(char* error_text, const char* name) {
    CopyText(error_text, ERROR_TEXT_SIZE, name);
}

// Reads `want` bytes or up to the end of the file; a short read that is not
// an error is followed by further reads. `eof` (when given) is set once a
// read has found the end.
int ReadFully(PlatFile file, unsigned char* into, unsigned want, unsigned* got, int* eof) {
    *got = 0;
    while (*got < want) {
        unsigned part = 0;
        if (Platform->read(file, into + *got, want - *got, &part) != PLAT_OK) return ERR_READ;
        if (part == 0) {
            if (eof) *eof = 1;
            break;
        }
        *got += part;
    }
    return 0;
}

// Reads the next chunk into `into`: the file's bytes, or the decoded text of
// a file that began with a UTF-16 mark. The first read of a file looks for a
// mark; a UTF-8 one is dropped from the text (it still counts in bytes_read,
// which keeps naming file offsets on the byte path).
int ReadChunk(FileScan* scan, ReadState* rs, unsigned char* into, unsigned* got) {
    *got = 0;
    if (!(EDITION_DECODES_TEXT && scan->decoding)) {
        // After a read that found the end, another would only find it again.
        if (scan->at_eof) return 0;
        if (ReadFully(scan->file, into, SCAN_CHUNK, got, &scan->at_eof) != 0) return ERR_READ;
        if (!EDITION_DECODES_TEXT || rs->fill_count != 0 || (scan->options & OPT_RAW_BYTES))
            return 0;
        unsigned mark = 0;
        int order = DetectByteOrderMark(into, *got, &mark);
        if (mark == 0) return 0;
        if (order == TEXT_BYTES) {
            MoveBytes(into, into + mark, *got - mark);
            *got -= mark;
            rs->bytes_read += mark;
            return 0;
        }
        // Decoded from here on; bytes_read then counts decoded bytes.
        int result = DecoderBegin(&scan->decoder, scan->file, order, into + mark, *got - mark, *got);
        if (result != 0) return result;
        scan->decoder.at_eof = scan->at_eof;
        scan->decoding = 1;
        scan->chunks.read.mark = DecoderMark(&scan->decoder);
        scan->chunks.read.length = 0;
    }
    scan->chunks.before = scan->chunks.read;
    scan->chunks.read.mark = DecoderMark(&scan->decoder);
    int result = DecodeRead(&scan->decoder, into, SCAN_CHUNK, got);
    scan->chunks.read.length = *got;
    // As on the byte path: the end has been read once nothing is left to decode.
    scan->at_eof = scan->decoder.at_eof && scan->decoder.stage_start == scan->decoder.stage_end;
    return result;
}

// Whether this refill's chunk comes through the stage: a file opened by
// name (a stream is scanned as its bytes come), on the byte path, after its
// first chunk, which chooses the path and is all of most files, so that they
// keep the one small buffer.
int TakesStage(const FileScan* scan, const ReadState* rs) {
    return SCAN_STAGE_CHUNKS > 1 && scan->may_stage && rs->fill_count > 0 &&
           !(EDITION_DECODES_TEXT && scan->decoding);
}

// Every pointer of `state` to the same place in a copy of its text at `to`.
void MoveState(ReadState* state, const unsigned char* from, unsigned char* to) {
    state->buffer = to + (state->buffer - from);
    state->text_end = to + (state->text_end - from);
    state->pos = to + (state->pos - from);
    state->line_start = to + (state->line_start - from);
    state->line_end = to + (state->line_end - from);
}

// The stage in place of the small buffer, with the `carry` bytes after
// text_end, and the whole buffer while a scan position is held in it; 0 when
// no block can be had, and the file is then read a chunk at a time as before.
int TakeStage(FileScan* scan, ReadState* rs, unsigned carry) {
    unsigned char* stage = (unsigned char*)Platform->take(SCAN_STAGE_SIZE);
    if (!stage) {
        scan->may_stage = 0;
        return 0;
    }
    if (scan->saved_held) {
        memcpy(stage, scan->buffer, SCAN_BUFFER_SIZE);
        MoveState(&scan->saved.state, scan->buffer, stage);
    } else {
        unsigned at = (unsigned)(rs->text_end + 1 - scan->buffer);
        memcpy(stage + at, scan->buffer + at, carry);
    }
    MoveState(rs, scan->buffer, stage);
    Platform->release(scan->buffer);
    scan->buffer = stage;
    scan->staged = 1;
    return 1;
}

enum { STAGE_REFUSED = -1 };

// ERR_READ, with the reason and the path, when this thread's view lost bytes
// (its file was cut under it): no line is taken from the zeros put in their
// place. 0 while it is whole, and always without a view.
int ViewLost(FileScan* scan) {
    if (SCAN_STAGE_CHUNKS == 1 || !scan->view) return 0;
    int lost = Platform->view_lost();
    if (lost == 0) return 0;
    scan->system_error = lost;
    scan->stage_failed = 1;   // the reason stands as it is
    CopyName(scan->error_text, scan->name);
    return ERR_READ;
}

// The next chunk from the view, with the carried bytes right before it as
// they are in the file: the chunk at bytes_read, coming short (or none
// coming) at the size the file had when it was opened.
void TakeViewed(FileScan* scan, const ReadState* rs, unsigned char** first, unsigned* got) {
    uint32_t at = rs->bytes_read < scan->view_size ? rs->bytes_read : scan->view_size;
    uint32_t left = scan->view_size - at;
    *first = scan->view + at;
    *got = left < SCAN_CHUNK ? (unsigned)left : (unsigned)SCAN_CHUNK;
    if (*got < SCAN_CHUNK) scan->at_eof = 1;
    if (Platform->view_reached) Platform->view_reached(scan->view, scan->view_size, at, scan->saved_held);
    // The next refill looks at its chunk's last bytes first, out of the
    // order the scan goes in: asked for now, they arrive while this chunk is
    // scanned.
    if (left > 2u * SCAN_CHUNK) {
        __builtin_prefetch(scan->view + at + 2 * SCAN_CHUNK - 1);
        __builtin_prefetch(scan->view + at + 2 * SCAN_CHUNK - 1 - 64);
    }
}

// The next chunk through the stage, which is read SCAN_STAGE_CHUNKS chunks
// at once when it is used up, and the carried `carry` bytes after text_end
// right before it: *first is where the chunk lies. The chunks, got and
// at_eof are what reading one chunk at a time gives: a chunk comes short
// only at the file's end, and a read that failed fails at the chunk it fell
// in, then and after a restore has gone back before it.
int ReadStaged(FileScan* scan, ReadState* rs, unsigned carry, unsigned char** first, unsigned* got) {
    *got = 0;
    if (scan->at_eof) {
        *first = rs->text_end + 1 + carry;   // where the end's LF goes
        return 0;
    }
    if (!scan->staged && scan->may_view) {
        scan->may_view = 0;
        if (Platform->view_file)
            scan->view = (unsigned char*)Platform->view_file(scan->file, SCAN_VIEW_LEAST, &scan->view_size);
    }
    if (scan->view) {
        TakeViewed(scan, rs, first, got);
        return 0;
    }
    unsigned want = SCAN_STAGE_CHUNKS * SCAN_CHUNK;
    if (scan->stage_failed) want = (unsigned)(scan->stage_fail_at - rs->bytes_read);
    if (scan->stage_left == 0 && !scan->stage_end && want > 0) {
        if (!scan->staged && !TakeStage(scan, rs, carry)) return STAGE_REFUSED;
        unsigned char* front = scan->buffer + SCAN_LOOKBACK;
        memmove(front - carry, rs->text_end + 1, carry);
        unsigned read = 0;
        if (ReadFully(scan->file, front, want, &read, &scan->stage_end) != 0) {
            scan->system_error = Platform->last_error();
            scan->stage_failed = 1;
            read -= read % SCAN_CHUNK;
            scan->stage_fail_at = rs->bytes_read + read;
        }
        scan->stage_next = front;
        scan->stage_left = read;
    }
    // The carried bytes lie right before the next chunk, or the end's LF.
    *first = scan->stage_next;
    if (scan->stage_left == 0) {
        if (scan->stage_failed) return ERR_READ;
        scan->at_eof = 1;
        return 0;
    }
    *got = scan->stage_left < SCAN_CHUNK ? scan->stage_left : (unsigned)SCAN_CHUNK;
    scan->stage_next += *got;
    scan->stage_left -= *got;
    if (*got < SCAN_CHUNK) scan->at_eof = 1;
    return 0;
}

// Refills the buffer with whole lines: the carried start of a line, then up
// to SCAN_CHUNK bytes. 0 when text is ready, RC_NO_MATCH at the end of the
// file, ERR_READ with the path in error_text (or ERR_OUT_OF_MEMORY when a
// decoded file's stage cannot be had).
int FillBuffer(FileScan* scan, ReadState* rs) {
    unsigned carry = (unsigned)rs->tail_carry;
    if (SCAN_STAGE_CHUNKS > 1 && scan->cut_at) {
        // The chunk after a cut line begins with the byte its LF took.
        *scan->cut_at = scan->cut_byte;
        scan->cut_at = 0;
    }
    rs->front_carry = (EdInt)carry;
    unsigned char* first = 0;
    unsigned got = 0;
    int read = STAGE_REFUSED;
    if (TakesStage(scan, rs)) read = ReadStaged(scan, rs, carry, &first, &got);
    unsigned char* buffer = scan->buffer;
    if (read == STAGE_REFUSED) {
        if (carry > 0) MoveBytes(buffer, rs->text_end + 1, carry);
        first = buffer + carry;
        read = ReadChunk(scan, rs, first, &got);
    }
    if (read != 0) {
        if (read == ERR_READ) CopyName(scan->error_text, scan->name);
        return read;
    }
    // A chunk through the stage has its carried bytes right before it.
    if (SCAN_STAGE_CHUNKS > 1) {
        buffer = first - carry;
        rs->buffer = buffer;
    }
    if (got == 0) {
        if (carry == 0) return RC_NO_MATCH;
        // The file ends in a line without an LF: it gets one and is scanned.
        buffer[carry] = '\n';
        rs->text_end = buffer + carry;
        rs->tail_carry = 0;
        rs->buffer_offset = rs->bytes_read - carry;
        rs->forced_lf = 1;
        rs->fill_count++;
        return 0;
    }
    rs->bytes_read += got;
    rs->buffer_offset = rs->bytes_read - (carry + got);

    // The last LF among this read's final SCAN_LOOKBACK + 1 bytes; carried
    // bytes hold none and are not searched again.
    unsigned char* last = first + got - 1;
    unsigned char* low = (got > SCAN_LOOKBACK + 1) ? last - SCAN_LOOKBACK : first;
    unsigned char* lf = last;
    while (lf >= low && *lf != '\n') lf--;
    if (lf >= low) {
        rs->text_end = lf;
        rs->tail_carry = (EdInt)(last - lf);
        rs->forced_lf = 0;
    } else {
        // No line end near the chunk's end: the line is cut there. In the
        // stage the byte after the chunk is the next chunk's first.
        if (SCAN_STAGE_CHUNKS > 1 && (scan->staged || scan->view)) {
            scan->cut_at = last + 1;
            scan->cut_byte = last[1];
        }
        last[1] = '\n';
        rs->text_end = last + 1;
        rs->tail_carry = 0;
        rs->forced_lf = 1;
    }
    rs->fill_count++;
    // Every chunk taken from a view has been touched up to its end by now.
    return ViewLost(scan);
}

int Report(const FileScan* scan, const ResultValues* result) {
    return scan->sink->report(scan->sink->context, result);
}

int Yield(const FileScan* scan, int mode) { return scan->sink->yield(scan->sink->context, mode); }

// The yield's stop: the one "** Terminated **" of the run, which stands
// whatever the list says.
int Stopped(const FileScan* scan) {
    ResultValues stopped;
    SetPathResult(&stopped, RESULT_TERMINATED, "", "");
    Report(scan, &stopped);
    return RC_TERMINATED;
}

// Whether the first chunk, still in the buffer, holds a NUL byte. Looked at
// only when it matters: at the file's first match, or before the second
// refill takes the chunk away, so that files without a match in their first
// chunk, most of them, cost nothing.
void CheckBinary(FileScan* scan, const ReadState* rs) {
    if (!(scan->options & OPT_BINARY_NOTICE) || scan->binary_checked || rs->fill_count != 1) return;
    scan->binary_checked = 1;
    unsigned length = (unsigned)(rs->text_end + 1 + rs->tail_carry - rs->buffer);
    scan->binary = memchr(rs->buffer, 0, length) != 0;
}

int ScanFill(void* context, ReadState* rs) {
    FileScan* scan = (FileScan*)context;
    uint32_t before = rs->bytes_read;
    // A forced LF with text after it cut a line at the chunk's end. The
    // matcher counted it as a line end; the rest of the line keeps the line's
    // number, and so does every line after it.
    int continues_cut_line = rs->forced_lf;
    // At the end with nothing carried no text is left for a match to come.
    if (!(scan->at_eof && rs->tail_carry == 0)) CheckBinary(scan, rs);
    int result = FillBuffer(scan, rs);
    if (rs->bytes_read < before) scan->beyond_offsets = 1;
    // A stage read that failed kept its reason from the time it failed.
    if (result == ERR_READ && !(SCAN_STAGE_CHUNKS > 1 && scan->stage_failed))
        scan->system_error = Platform->last_error();
    if (result != 0) return result;
    scan->front_continues = continues_cut_line && rs->front_carry == 0;
    if (continues_cut_line && (scan->options & (OPT_LINE_NUMBERS | OPT_COUNT_LINES))) rs->line_number--;
    if ((scan->options & (OPT_FAST_RESPONSE | OPT_STOP_IN_FILES)) && !Yield(scan, YIELD_FULL))
        return Stopped(scan);
    return 0;
}

int ScanSave(void* context, const ReadState* rs, const unsigned char* match_start) {
    FileScan* scan = (FileScan*)context;
    if (scan->saved_held) return 0;
    SavedScan* saved = &scan->saved;
    const unsigned char* start = match_start - CONTEXT_LEAD;
    if (match_start - rs->line_start < CONTEXT_LEAD) start = rs->line_start;
    long length = rs->line_end - start;
    if (length > CONTEXT_MAX) length = CONTEXT_MAX;
    for (long i = 0; i < length; i++) saved->context[i] = start[i];
    saved->context[length] = 0;
    saved->context_length = (int)length;
    saved->context_match_offset = (int)(match_start - start);
    saved->cut_before = start > rs->line_start || (rs->line_start == rs->buffer && scan->front_continues);
    saved->cut_after = start + length < rs->line_end ||
                       (rs->line_end == rs->text_end && rs->forced_lf && !scan->at_eof);
    saved->state = *rs;
    saved->chunks = scan->chunks;
    saved->beyond_offsets = scan->beyond_offsets;
    saved->front_continues = scan->front_continues;
    scan->saved_held = 1;
    return 0;
}

// Decodes `count` bytes again from `mark` into `into`; fewer is a read error.
int Redecode(FileScan* scan, uint32_t mark, unsigned char* into, unsigned count) {
    unsigned got = 0;
    if (DecoderRewind(&scan->decoder, mark) != 0) return ERR_SEEK;
    if (DecodeRead(&scan->decoder, into, count, &got) != 0 || got != count) return ERR_READ;
    return 0;
}

// A decoded buffer as it was: the last `carried` bytes of the chunk before,
// then the `count` bytes of the chunk read after them. The decoder is left
// where that chunk ended, where the next refill goes on.
int RedecodeBuffer(FileScan* scan, const DecodedChunks* chunks, unsigned carried, unsigned count) {
    int result = 0;
    if (carried > 0) {
        // A carry is a line's start after the chunk's last LF: within the chunk.
        result = Redecode(scan, chunks->before.mark, scan->buffer, chunks->before.length);
        if (result == 0) MoveBytes(scan->buffer, scan->buffer + chunks->before.length - carried, carried);
    }
    if (result == 0) result = Redecode(scan, chunks->read.mark, scan->buffer + carried, count);
    return result;
}

// Puts the buffer back as it was at the save when a refill came between:
// the same bytes from the same file offset, and the forced LF if it had one.
int ScanRestore(void* context, ReadState* rs) {
    FileScan* scan = (FileScan*)context;
    if (!scan->saved_held) return 0;
    const ReadState* saved = &scan->saved.state;
    int result = 0;
    uint32_t fills = rs->fill_count;
    if (fills != saved->fill_count) {
        // Text saved in the view still lies there: it is not read again, and
        // the byte a later cut's LF took goes back first.
        int viewed = SCAN_STAGE_CHUNKS > 1 && scan->view && saved->buffer != scan->buffer;
        if (SCAN_STAGE_CHUNKS > 1 && scan->view && scan->cut_at) *scan->cut_at = scan->cut_byte;
        // The buffer's length follows from the offsets (34816 bytes would not
        // fit the 16-bit edition's buffer_length field, which stays unused).
        unsigned length = (unsigned)(saved->bytes_read - saved->buffer_offset);
        unsigned got = 0;
        // Past 4 GiB the offset would name another part of the file: better
        // a seek error than lines read from the wrong place.
        if (viewed) {
            result = ViewLost(scan);
        } else if (EDITION_DECODES_TEXT && scan->decoding) {
            result = RedecodeBuffer(scan, &scan->saved.chunks, (unsigned)saved->front_carry,
                                    length - (unsigned)saved->front_carry);
            if (result != 0) scan->system_error = Platform->last_error();
        } else if (scan->saved.beyond_offsets) {
            result = ERR_SEEK;
        } else if (Platform->seek(scan->file, saved->buffer_offset) != PLAT_OK) {
            result = ERR_SEEK;
            scan->system_error = Platform->last_error();
        } else if (ReadFully(scan->file, saved->buffer, length, &got, 0) != 0) {
            result = ERR_READ;
            scan->system_error = Platform->last_error();
        } else if (got != length) {
            result = ERR_READ;   // the file has shrunk
        }
        scan->at_eof = 0;   // the position moved back
        if (SCAN_STAGE_CHUNKS > 1) {
            // The stage is read again from there (up to a failed read's
            // chunk); the buffer read in its place stands alone.
            scan->stage_left = 0;
            scan->stage_end = 0;
            scan->cut_at = 0;
        }
        if (result == 0 && saved->forced_lf) {
            // In the view that LF is over the next chunk's first byte again.
            if (viewed) {
                scan->cut_at = saved->text_end;
                scan->cut_byte = *saved->text_end;
            }
            *saved->text_end = '\n';
        }
    }
    if (result != 0) {
        CopyName(scan->error_text, scan->name);
    } else {
        *rs = *saved;
        scan->chunks = scan->saved.chunks;
        scan->front_continues = scan->saved.front_continues;
        // Keep the count rising, so any later save sees this re-read as a refill.
        if (fills != saved->fill_count) rs->fill_count = fills + 1;
    }
    scan->saved_held = 0;
    return result;
}

int ScanReport(void* context, const ReadState* rs, const MatchReport* match) {
    FileScan* scan = (FileScan*)context;
    int result = ViewLost(scan);
    if (result != 0) return result;

    if (scan->lines_reported == 0) (*scan->files_found)++;
    ResultValues line;
    if (scan->lines_reported == 0) CheckBinary(scan, rs);
    if (scan->binary) {
        // One notice stands for the file's lines, and the file is done.
        SetPathResult(&line, RESULT_BINARY_MATCH, scan->name, "");
        int result = Report(scan, &line);
        scan->saved_held = 0;
        return result != 0 ? result : RC_NO_MATCH;
    }
    SetPathResult(&line, RESULT_MATCH, scan->name, "");
    if (scan->options & OPT_ALL_LINES) {
        if (scan->lines_reported == 0) {
            line.kind = RESULT_FILE_HEADER;
            result = Report(scan, &line);
            if (result != 0) return result;
        }
        line.kind = RESULT_FILE_MATCH;
    }
    line.numbered = (scan->options & OPT_LINE_NUMBERS) != 0;
    line.line_number = match->line_number;
    if (scan->saved_held) {
        // A match that crossed a line end shows the line where it began.
        const SavedScan* saved = &scan->saved;
        line.shown.line_start = saved->context;
        line.shown.line_end = saved->context + saved->context_length;
        line.shown.match_start = saved->context + saved->context_match_offset;
        line.shown.match_end = line.shown.line_end;
        line.shown.ends_at_lf = 0;
        line.shown.cut_before = saved->cut_before;
        line.shown.cut_after = saved->cut_after;
    } else {
        line.shown.line_start = match->line_start;
        line.shown.line_end = match->line_end;
        line.shown.match_start = match->match_start;
        line.shown.match_end = match->match_end;
        line.shown.ends_at_lf = 1;
        line.shown.cut_before = match->line_start == rs->buffer && scan->front_continues;
        // A forced LF that a later read may continue; at the end it only ends the text.
        line.shown.cut_after = match->line_end == rs->text_end && rs->forced_lf && !scan->at_eof;
    }

    result = Report(scan, &line);
    if (result != 0) return result;
    scan->lines_reported++;
    scan->saved_held = 0;
    // A file that keeps adding lines must not keep the window waiting.
    if (!Yield(scan, YIELD_LINE_ADDED)) return Stopped(scan);
    return 0;
}

int ScanDone(void* context, const ReadState* rs) {
    FileScan* scan = (FileScan*)context;
    (void)rs;
    scan->saved_held = 0;   // an attempt still waiting for its next line ends here
    int lost = ViewLost(scan);
    if (lost != 0) return lost;
    if (scan->lines_reported == 0 && (scan->options & OPT_LIST_NONMATCHING)) {
        ResultValues none;
        SetPathResult(&none, RESULT_NO_MATCH, scan->name, "");
        int result = Report(scan, &none);
        if (result != 0) return result;
    }
    return RC_NO_MATCH;
}

// A failure of this file as the sink takes it: 0 to go on past the file
// (ErrorText is then left empty), or the ErrorCode that ends the run.
int ReportFailure(FileScan* scan, int failure, int reason) {
    ResultValues failed;
    SetPathResult(&failed, RESULT_FAILURE, scan->name, "");
    failed.failure = failure;
    failed.reason = reason;
    int answer = Report(scan, &failed);
    if (answer == 0) scan->error_text[0] = '\0';
    return answer;
}

// The scan of one file into `sink`: opened here by its name, or, when `open`
// is set, the file given, which the caller closes. One frame for both, as
// the 16-bit edition's stack counts it.
int ScanFileWith(const SearchSink* sink, char* name, int open, PlatFile file,
                 const PatternElement* elements, int count, unsigned options,
                 uint32_t* files_found, char* error_text) {
    FileScan scan;
    scan.sink = sink;
    scan.name = name;
    scan.options = options;
    scan.files_found = files_found;
    scan.error_text = error_text;
    scan.lines_reported = 0;
    scan.at_eof = 0;
    scan.front_continues = 0;
    scan.binary = 0;
    scan.binary_checked = 0;
    scan.beyond_offsets = 0;
    scan.saved_held = 0;
    scan.system_error = 0;
    scan.file = file;
    scan.decoding = 0;
    if (SCAN_STAGE_CHUNKS > 1) {   // otherwise never looked at
        scan.may_stage = !open;
        scan.staged = 0;
        scan.stage_next = 0;
        scan.stage_left = 0;
        scan.stage_end = 0;
        scan.stage_failed = 0;
        scan.stage_fail_at = 0;
        scan.cut_at = 0;
        scan.cut_byte = 0;
        scan.may_view = !open;
        scan.view = 0;
        scan.view_size = 0;
    }

    int result;
    scan.buffer = (unsigned char*)Platform->take(SCAN_BUFFER_SIZE);
    if (!scan.buffer) return ERR_OUT_OF_MEMORY;

    int opened = open ? PLAT_OK : Platform->open_read(name, &scan.file);
    if (opened != PLAT_OK) {
        int reason = Platform->last_error();
        ResultValues unavailable;
        SetPathResult(&unavailable, RESULT_UNAVAILABLE, name, "");
        result = Report(&scan, &unavailable);
        // The walk took it for a plain file: what it found instead has changed since.
        if (result == 0)
            result = ReportFailure(&scan, opened == PLAT_NOT_REGULAR ? FAIL_CHANGED : FAIL_OPEN, reason);
        if (result == 0) result = RC_NO_MATCH;
    } else {
        ReadState rs;
        rs.buffer = scan.buffer;
        rs.bytes_read = 0;
        rs.front_carry = 0;
        rs.tail_carry = 0;
        rs.text_end = scan.buffer;
        rs.line_number = 1;
        rs.pos = scan.buffer;
        rs.line_start = scan.buffer;
        rs.line_end = scan.buffer;
        rs.element = 0;
        rs.buffer_offset = 0;
        rs.buffer_length = 0;   // the length is kept as buffer_offset..bytes_read
        rs.forced_lf = 0;
        rs.fill_count = 0;

        ScanSide side;
        side.context = &scan;
        side.fill = ScanFill;
        side.save = ScanSave;
        side.restore = ScanRestore;
        side.report = ScanReport;
        side.done = ScanDone;
        result = MatchText(elements, count, options, &rs, &side);
        if (result == ERR_READ || result == ERR_SEEK) {
            result = ReportFailure(&scan, result == ERR_READ ? FAIL_READ : FAIL_SEEK,
                                   scan.system_error);
        }
        if (result == 0) result = RC_NO_MATCH;   // file mode never ends in 0
        if (EDITION_DECODES_TEXT && scan.decoding) DecoderEnd(&scan.decoder);
        if (SCAN_STAGE_CHUNKS > 1 && scan.view) Platform->end_view(scan.view, scan.view_size);
        if (!open) Platform->close(scan.file);
    }
    Platform->release(scan.buffer);
    return result;
}

}  // namespace

int ScanFileTo(const SearchSink* sink, char* name, const PatternElement* elements, int count,
               unsigned options, uint32_t* files_found, char* error_text) {
    return ScanFileWith(sink, name, 0, 0, elements, count, options, files_found, error_text);
}

#if !defined(TRAWLEX_REAL_16)
// The 16-bit program has no stream to scan, and its stack measure would
// count an entry that nothing there calls by name as reachable by pointer.
int ScanOpenFileTo(const SearchSink* sink, char* name, PlatFile file,
                   const PatternElement* elements, int count, unsigned options,
                   uint32_t* files_found, char* error_text) {
    return ScanFileWith(sink, name, 1, file, elements, count, options, files_found, error_text);
}
#endif
