#include "MemberList.h"

#include "db/Connection.h"
#include "db/Error.h"

namespace {

// How often the window looks for members the read has brought.
constexpr int kPollMs = 5;
// How long an ending program waits for reads to let go of the engine.
constexpr std::chrono::milliseconds kEndWait(2000);

const members::Criteria kNoCriteria;

} // namespace

void MemberRows::open(int firstPage) {
    const members::Search::State state = search_.state();
    if (state == members::Search::State::Ready || state == members::Search::State::Complete)
        listed_ = search_.result();
    open_ = true;
    handedOver_ = 0;
    fetch(firstPage);
}

void MemberRows::close() {
    open_ = false;
    handedOver_ = 0;
    listed_.reset();
}

bool MemberRows::atEnd() const {
    if (!open_)
        return true;
    const bool more = listsLatest() && search_.state() != members::Search::State::Complete;
    return !more && handedOver_ >= listedSize();
}

int MemberRows::fetch(int count) {
    if (!open_)
        return 0;
    const int before = handedOver_;
    handedOver_ = std::min(listedSize(), handedOver_ + std::max(0, count));
    return handedOver_ - before;
}

QVariant MemberRows::value(int row, int fieldIndex) const {
    if (row < 0 || row >= rowCount())
        return {};
    return listed_->store->value(listed_->rows[row], fieldIndex);
}

QVariantList MemberRows::values(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return listed_->store->values(listed_->rows[row]);
}

const members::Criteria& MemberRows::listedCriteria() const {
    return listed_ ? listed_->criteria : kNoCriteria;
}

MemberList::MemberList(db::Connection& shared, QObject* parent) : QObject(parent), shared_(shared) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        // A command waiting for the engine may hold rows of the list: it changes afterwards.
        if (!db::Connection::Waiting())
            takeRead();
    });
    connect(&search_, &members::Search::ready, this, &MemberList::resultReady);
    connect(&search_, &members::Search::grew, this, [this] {
        if (rows_.isOpen())
            emit grew();
    });
}

MemberList::~MemberList() {
    endRead();
    members::Read::WaitForAll(kEndWait);
}

void MemberList::refresh() {
    endRead();
    reading_ = std::make_shared<members::Store>();
    read_ = std::make_unique<members::Read>(shared_.params());
    poll_.start();
    if (current_)
        return;
    current_ = reading_;
    search_.stop();
    try {
        waitForBatch();
    } catch (const db::Error&) {
        // Stopped by the user or the program's end: nothing is listed, the next opening reads.
        poll_.stop();
        read_.reset();
        reading_.reset();
        current_.reset();
        throw;
    }
    takeRead();
    if (current_)
        return;
    // takeRead() let the failed read go; its text is what the caller needs.
    throw db::Error(lastError_);
}

void MemberList::finishRead() {
    while (read_) {
        waitForBatch();
        takeRead();
    }
}

void MemberList::waitForBatch() {
    // A stalled link must not freeze the window: the wait runs its events, as a call does.
    db::Connection::WaitUntil([this] { return read_->batchReady(); });
}

void MemberList::endRead() {
    poll_.stop();
    read_.reset();
    // A first read ended half-way: what was read is all there is until the next read is in.
    if (reading_ && reading_ == current_) {
        current_->markComplete();
        search_.storeGrew();
    }
    reading_.reset();
}

void MemberList::stopSearch() {
    search_.stop();
}

void MemberList::takeRead() {
    if (!read_)
        return;
    members::Read::Taken taken = read_->take();
    for (members::Batch& batch : taken.batches)
        reading_->append(std::move(batch));
    if (!taken.ended) {
        if (reading_ == current_)
            search_.storeGrew();
        return;
    }
    poll_.stop();
    read_.reset();
    const bool first = reading_ == current_;
    std::shared_ptr<members::Store> read = std::move(reading_);
    if (!taken.error.isEmpty()) {
        lastError_ = taken.error;
        if (first && read->size() == 0) {
            // Nothing to show: the opening reports it.
            current_.reset();
            search_.stop();
            return;
        }
        if (first) {
            read->markComplete();
            search_.storeGrew();
        }
        // A list that is closed says nothing: its next opening reads again.
        if (search_.state() != members::Search::State::Idle)
            emit failed(taken.error);
        return;
    }
    read->markComplete();
    if (first) {
        search_.storeGrew();
        return;
    }
    current_ = std::move(read);
    if (search_.state() != members::Search::State::Idle)
        search_.start(current_, criteria_);
}

void MemberList::search(const members::Criteria& criteria) {
    criteria_ = criteria;
    if (current_)
        search_.start(current_, criteria);
}

void MemberList::finishSearch() {
    while (search_.state() == members::Search::State::Running) {
        if (search_.waitsForMembers() && read_) {
            waitForBatch();
            takeRead();
        } else if (!search_.runSlice()) {
            break;
        }
    }
}

bool MemberList::searching() const {
    const members::Search::State state = search_.state();
    return state == members::Search::State::Running || state == members::Search::State::Ready;
}

db::Field MemberList::field(int row, const QString& name) const {
    return db::Field(rows_.value(row, rows_.fieldIndex(name)));
}
