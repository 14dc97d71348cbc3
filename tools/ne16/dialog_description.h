// The 16-bit templates of the dialogs (the main window 102 and the About box
// 103), from the one description that the 32-bit script is written from too.
#ifndef TRAWLEX_TOOLS_NE16_DIALOG_DESCRIPTION_H
#define TRAWLEX_TOOLS_NE16_DIALOG_DESCRIPTION_H

#include <string>
#include <vector>

#include "ne16/dialog16.h"
#include "resgen/description.h"

// Every dialog of the description with its texts of the 16-bit edition; a
// control gets WS_CHILD | WS_VISIBLE besides its listed styles. 0 and *why on
// a style this table does not know or a text the edition lacks.
int Dialogs16(const Description& description, std::vector<DialogDesc>* dialogs, std::string* why);

#endif
