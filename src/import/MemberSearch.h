#pragma once

#include "MemberStore.h"
#include "db/LikePattern.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace members {

struct Criteria {
    // Above 0: only members of this cost category.
    int kamoku = 0;
    // Texts each of which the name or the remark must hold; empty texts ask nothing.
    QString first;
    QString second;
    bool operator==(const Criteria&) const = default;
};

// The members a search found, in list order, with the store they lie in.
struct Result {
    std::shared_ptr<const Store> store;
    Criteria criteria;
    std::vector<int> rows;
};

// A search over a store in slices between which the event loop runs, so the window never
// waits; a newer search supersedes one still running. It selects what the engine's
//   select ... from MAS_BUZAI where E_DATE04 is null [and KU_KAMOKU=k]
//   and (NAME01 is not null or NAME02 is not null)
//   [and (NAME01 like '%text%' or NAME02 like '%text%')] ...
// selects, in the store's order. Over a store still being read it waits for more members.
class Search : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,     // nothing searched
        Running,  // its first page is not yet known
        Ready,    // its first page is known; further rows may come
        Complete, // every member of a complete store was searched
    };

    explicit Search(QObject* parent = nullptr);

    void start(std::shared_ptr<const Store> store, const Criteria& criteria);
    void stop();
    State state() const { return state_; }
    // The rows of the latest search so far; null when Idle.
    std::shared_ptr<const Result> result() const { return result_; }

    // The store has more members, or has become complete: a search waiting for them goes on.
    void storeGrew();
    // Searches one slice now. False when there is nothing to search until the store grows.
    bool runSlice();
    // The search has gone through every member read so far, and more are to come.
    bool waitsForMembers() const;

    // Rows found before the search counts as ready.
    void setFirstPage(int rows) { firstPage_ = rows > 0 ? rows : 1; }
    // Members searched per slice.
    void setSliceRows(int rows) { sliceRows_ = rows > 0 ? rows : 1; }

signals:
    // The first page is known (or every member searched with fewer found).
    void ready();
    // Rows were found after the search was ready.
    void grew();

private:
    bool matches(int member) const;
    void scheduleIfRunning();

    QTimer timer_;
    State state_ = State::Idle;
    std::shared_ptr<Result> result_;
    std::vector<db::LikePattern> patterns_;
    int searched_ = 0;
    int firstPage_ = 100;
    int sliceRows_ = 20000;
};

} // namespace members
