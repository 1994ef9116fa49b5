#pragma once

#include <QString>

// Program-wide variables through which callers and the dialogs of this folder hand over
// settings and choices. GUI thread only.

// Kind of question TMASSAGE_FORM asks at its next showing: 1 is yes/no with the no button
// preselected. Every caller sets it before each showing; the dialog puts it back to 0 when it
// closes, so 0 means the dialog is at rest.
inline int ConfirmStyle = 0;

// The cost category last picked in TForm_kamoku: its code (0 when the stored code is not an
// integer) and name. A cancelled pick leaves both as they were.
inline int PickedKamokuCode = 0;
inline QString PickedKamokuName;

// The unit name last picked in TForm_tani_sel; a cancelled pick leaves it as it was.
inline QString PickedUnitName;

// The composite last taken in TForm_set_buzai: its category and summary numbers, 0 when the
// list was empty or the stored value is not an integer. A cancelled pick leaves both as they
// were.
inline int PickedCompositeBui = 0;
inline int PickedCompositeBangou = 0;
