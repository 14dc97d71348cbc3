// Reads the one plain description of the dialogs (the main window 102 and
// the About box 103) that both editions build their templates from.
#ifndef TRAWLEX_BUILD16_DIALOG_DESCRIPTION_H
#define TRAWLEX_BUILD16_DIALOG_DESCRIPTION_H

#include <string>
#include <vector>

#include "build16/dialog16.h"

// Reads every dialog with its texts for `edition` (16 or 32); a control gets
// WS_CHILD | WS_VISIBLE besides its listed styles. 0 and *why on a text it
// cannot read.
int ParseDialogDescription(const std::string& text, int edition, std::vector<DialogDesc>* dialogs,
                           std::string* why);

#endif
