#pragma once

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

// Which detail rows the recalculation rewrites: all of them, or only those whose stored amounts
// differ from what they would be recomputed to (the stored result is the same either way).
enum class DetailAmounts { All, Differing };

// Recomputes every detail amount and every summary price, inside the caller's shared
// transaction.
void Recalculate(TDM2& dm, Progress& progress, DetailAmounts which);

} // namespace master
