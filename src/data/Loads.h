#pragma once

class TDM2;

namespace data {

// Copies the shared categories into MAS_01W, numbered 1 to n in their stored order.
void CopyCategories(TDM2& dm);

} // namespace data
