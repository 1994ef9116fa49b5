#include "MemberSearch.h"

namespace members {

Search::Search(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        runSlice();
        scheduleIfRunning();
    });
}

void Search::start(std::shared_ptr<const Store> store, const Criteria& criteria) {
    auto result = std::make_shared<Result>();
    result->store = std::move(store);
    result->criteria = criteria;
    result_ = std::move(result);
    patterns_.clear();
    for (const QString& text : {criteria.first, criteria.second})
        if (!text.isEmpty())
            patterns_.emplace_back('%' + text + '%');
    searched_ = 0;
    state_ = State::Running;
    runSlice();
    scheduleIfRunning();
}

void Search::stop() {
    timer_.stop();
    state_ = State::Idle;
    result_.reset();
    patterns_.clear();
}

void Search::storeGrew() {
    scheduleIfRunning();
}

bool Search::waitsForMembers() const {
    return (state_ == State::Running || state_ == State::Ready) &&
           searched_ == result_->store->size() && !result_->store->isComplete();
}

void Search::scheduleIfRunning() {
    if ((state_ == State::Running || state_ == State::Ready) && !waitsForMembers())
        timer_.start();
}

bool Search::matches(int i) const {
    const Store& store = *result_->store;
    const Member& m = store.member(i);
    const int kamoku = result_->criteria.kamoku;
    if (kamoku > 0 && ((m.nulls & NullBit(KU_KAMOKU)) || m.kamoku != kamoku))
        return false;
    for (const db::LikePattern& pattern : patterns_) {
        const bool inName = !store.isNull(m, NAME01) && pattern.matches(store.text(i, NAME01));
        if (!inName && (store.isNull(m, NAME02) || !pattern.matches(store.text(i, NAME02))))
            return false;
    }
    return true;
}

bool Search::runSlice() {
    if (state_ != State::Running && state_ != State::Ready)
        return false;
    const Store& store = *result_->store;
    const int end = std::min(store.size(), searched_ + sliceRows_);
    if (searched_ == end && !store.isComplete())
        return false;
    std::vector<int>& rows = result_->rows;
    const size_t before = rows.size();
    for (; searched_ < end; ++searched_)
        if (matches(searched_))
            rows.push_back(searched_);
    const bool all = store.isComplete() && searched_ == store.size();
    const bool wasReady = state_ == State::Ready;
    if (all)
        state_ = State::Complete;
    else if (static_cast<int>(rows.size()) >= firstPage_)
        state_ = State::Ready;
    if (!wasReady && state_ != State::Running)
        emit ready();
    else if (wasReady && rows.size() > before)
        emit grew();
    return true;
}

} // namespace members
