#pragma once

class TDM2;

namespace data {

// Each load copies one level of the shared master into its local work table, numbered 1..n
// in the stored order, and opens the work dataset on its first row. The copy runs in one
// local transaction: a failure leaves the work table as it was.
void LoadCategories(TDM2& dm);
void LoadSummaries(TDM2& dm);
void LoadDetails(TDM2& dm);

} // namespace data
