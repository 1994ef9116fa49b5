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

// The unit-price revision list: one row per member (name, description, unit) of the stored
// details, with its greatest cost category and prices, narrowed by up to two search texts
// (either matches) and a cost-category option (0 all, i: codes i*100 to i*100+99).
void LoadRevisionList(TDM2& dm, const QString& text1, const QString& text2, int kamokuOption);

// Every stored detail row of each listed member takes the list's prices and cost category,
// then all amounts and summary prices are recomputed, all in one shared transaction.
void WriteRevisedPrices(TDM2& dm, const MasterHost& host);

// Deletes the selected category or summary with everything below it.
void DeleteCategory(TDM2& dm, const MasterHost& host);
void DeleteSummary(TDM2& dm, const MasterHost& host);

} // namespace master
