#pragma once

#include <QString>
#include <functional>

class TDM2;

namespace master {

// What the shared-master commands need from the window.
struct MasterHost {
    // A yes/no question through the confirmation dialog; true for yes.
    std::function<bool(const QString&)> confirm;
    // The level loads behind the hidden buttons.
    std::function<void()> loadCategories;
    std::function<void()> loadSummaries;
    // The progress bar: shown with a maximum, advanced by one, hidden.
    std::function<void(int maximum)> progressStart;
    std::function<void()> progressStep;
    std::function<void()> progressEnd;
};

// Registration: each writes the shared master in one transaction, so it is stored whole or
// not at all; a failure leaves the shared and the local tables as they were.
void RegisterDetails(TDM2& dm, const MasterHost& host, bool categorySelected);
void RegisterSummaries(TDM2& dm, const MasterHost& host, bool categorySelected);
void RegisterCategory(TDM2& dm, const MasterHost& host, const QString& positionText,
                      const QString& name);

// Recomputes every detail amount and every summary price of the shared master.
void RecalculatePrices(TDM2& dm, const MasterHost& host);

// Deletes the selected category or summary with everything below it.
void DeleteCategory(TDM2& dm, const MasterHost& host);
void DeleteSummary(TDM2& dm, const MasterHost& host);

} // namespace master
