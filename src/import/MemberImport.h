#pragma once

class TDM2;
class TForm_buzai_K;

// The member import behind the main window's Button1: opens the member picker and, on OK,
// inserts the members it handed over in BUSAI_SEL into the detail list MAS_03 at the row of
// FDQ_3's cursor, pushing that row and those after it down. The copy back drops every row
// whose name, remark and unit are all empty and numbers the rest 1..n. The whole rewrite runs
// in one local transaction: a failing statement leaves MAS_03 as it was, FDQ_3 shows it again
// and the error goes on to the caller. Afterwards FDQ_3 stands on the cursor's former row
// number (the first member, unless blank rows above it were dropped), and the shared
// connection is set to disconnected, also after a cancel.
void ImportMembers(TDM2& dm, TForm_buzai_K& picker);
