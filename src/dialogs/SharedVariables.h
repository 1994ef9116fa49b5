#pragma once

// Program-wide variables through which callers and the dialogs of this folder hand over
// settings and choices. GUI thread only.

// Kind of question TMASSAGE_FORM asks at its next showing: 1 is yes/no with the no button
// preselected. Every caller sets it before each showing; the dialog puts it back to 0 when it
// closes, so 0 means the dialog is at rest.
inline int ConfirmStyle = 0;
