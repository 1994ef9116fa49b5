#pragma once

#include <QString>

class TDM2;

namespace master {

struct MasterHost;

// The progress bar of one command: phases restart it with their own length, and it is hidden
// when the command ends, however it ends.
class Progress {
public:
    explicit Progress(const MasterHost& host) : host_(host) {}
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void start(int maximum);
    void step();

private:
    const MasterHost& host_;
    bool shown_ = false;
};

// Whether the recalculation recomputes every detail amount, or the caller has already made
// every amount right in the same transaction.
enum class DetailAmounts { All, AlreadyRight };

// The assignments that recompute a detail row's amounts from its quantity and prices.
QString RecomputedAmounts();
// True for a detail row whose amounts differ from what RecomputedAmounts would store.
QString StaleAmounts();

// Recomputes every detail amount and every summary price, inside the caller's shared
// transaction.
void Recalculate(TDM2& dm, Progress& progress, DetailAmounts which);

} // namespace master
