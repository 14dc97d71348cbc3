// The 16-bit edition's version resource, from the version records of the
// one description that the 32-bit edition's VERSIONINFO is written from.
#ifndef TRAWLEX_TOOLS_NE16_VERSION16_H
#define TRAWLEX_TOOLS_NE16_VERSION16_H

#include <string>

#include "ne16/ne_image.h"
#include "resgen/description.h"

// The resource in the 16-bit layout: nested blocks of a size, a value size,
// an 8-bit key and a value, each part on a 4-byte boundary. The root holds
// the fixed file information, then the strings of the 16-bit edition (one
// string table, US English, Windows Latin 1) and the translation. 0 and *why
// when the description has no file version or no string for the edition.
int EncodeVersion16(const Description& description, Bytes* out, std::string* why);

#endif
