#pragma once

class TDM2;
class TForm_set_buzai;

// The composite copy behind the detail tab's F8: opens the composite picker and, on OK with a
// composite picked, appends copies of all its detail rows to the detail list. Cancel, or OK on
// an empty list, changes nothing and leaves FDQ_3 open as it stands.
void CopyComposite(TDM2& dm, TForm_set_buzai& picker);

// Appends copies of the detail rows of composite (bui, bangou) of the shared master to the
// detail list MAS_03, after its last row and in the composite's own order, every column as
// stored (nulls stay null). Afterwards FDQ_3 shows them and stands on its first row; an open
// list without cached edits takes them as written, any other is read again. The rows go in in
// one local transaction: a failing statement leaves MAS_03 as it was, FDQ_3 shows it on its
// former row and the error goes on to the caller.
void AppendComposite(TDM2& dm, int bui, int bangou);
