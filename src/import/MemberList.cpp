#include "MemberList.h"

#include "db/Connection.h"
#include "db/Error.h"

#include <array>

namespace {

// The fields the list holds, in the order of the select.
enum FieldNo {
    NAME01,
    NAME02,
    TANI,
    KIN_01,
    KIN_02,
    KIN_06,
    KU_KAMOKU,
    BL_KUBUN,
    BM_KUBUN,
    BS_KUBUN,
    kFieldCount
};
const std::array<const char*, kFieldCount> kFieldNames = {
    "NAME01", "NAME02",    "TANI",     "KIN_01",   "KIN_02",
    "KIN_06", "KU_KAMOKU", "BL_KUBUN", "BM_KUBUN", "BS_KUBUN"};

// Bits of Member::nulls.
constexpr std::uint8_t NullBit(int field) {
    return static_cast<std::uint8_t>(1u << (field - KIN_01));
}

} // namespace

MemberList::MemberList(db::Connection& connection, QObject* parent)
    : QObject(parent), statement_(connection) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &MemberList::step);
}

MemberList::~MemberList() = default;

void MemberList::setSliceRows(int loadRows, int searchRows) {
    loadRows_ = std::max(1, loadRows);
    searchRows_ = std::max(1, searchRows);
}

void MemberList::load() {
    unload();
    statement_.setLines(
        {"select NAME01,NAME02,TANI,KIN_01,KIN_02,KIN_06,KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN",
         "from MAS_BUZAI", "where E_DATE04 is null",
         "and (NAME01 is not null or NAME02 is not null)",
         "order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN,RDB$DB_KEY"});
    statement_.open();
    loading_ = true;
    try {
        loadSlice();
    } catch (...) {
        unload();
        throw;
    }
    if (loading_)
        timer_.start();
}

void MemberList::unload() {
    timer_.stop();
    stopLoading();
    std::deque<Member>().swap(members_);
    chunks_.clear();
    chunkUsed_ = kChunk;
    active_ = complete_ = ready_ = false;
    std::vector<int>().swap(found_);
    std::vector<int>().swap(shown_);
    patterns_.clear();
    listedIsLatest_ = false;
    listedCriteria_ = {};
    open_ = false;
    handedOver_ = 0;
}

void MemberList::stopLoading() {
    // Ends the select's read transaction on the shared database.
    statement_.close();
    loading_ = false;
}

void MemberList::loadSlice() {
    for (int n = 0; n < loadRows_; ++n) {
        // Closed under the list (the connection let go): what was read is all there is.
        if (!statement_.isOpen() || statement_.eof()) {
            stopLoading();
            return;
        }
        Member m;
        QString texts[3];
        std::uint32_t length = 0;
        for (int i = NAME01; i <= TANI; ++i) {
            const QVariant v = statement_.field(i).value();
            if (v.isNull()) {
                m.length[i] = kNullText;
                continue;
            }
            texts[i] = v.toString();
            // The columns hold 60 characters at most.
            m.length[i] = static_cast<std::uint8_t>(texts[i].size());
            length += m.length[i];
        }
        if (chunks_.empty() || chunkUsed_ + length > kChunk) {
            chunks_.push_back(std::make_unique<char16_t[]>(kChunk));
            chunkUsed_ = 0;
        }
        m.texts = static_cast<std::uint32_t>(chunks_.size() - 1) * kChunk + chunkUsed_;
        for (const QString& t : texts) {
            std::copy(t.utf16(), t.utf16() + t.size(), chunks_.back().get() + chunkUsed_);
            chunkUsed_ += static_cast<std::uint32_t>(t.size());
        }
        for (int i = KIN_01; i <= BS_KUBUN; ++i) {
            const QVariant v = statement_.field(i).value();
            if (v.isNull()) {
                m.nulls |= NullBit(i);
                continue;
            }
            switch (i) {
            case KU_KAMOKU:
                m.kamoku = static_cast<std::int16_t>(v.toInt());
                break;
            case BL_KUBUN:
                m.bl = static_cast<std::int16_t>(v.toInt());
                break;
            case BM_KUBUN:
                m.bm = static_cast<std::int16_t>(v.toInt());
                break;
            case BS_KUBUN:
                m.bs = v.toInt();
                break;
            default:
                m.kin[i - KIN_01] = v.toDouble();
            }
        }
        members_.push_back(m);
        statement_.next();
    }
}

void MemberList::step() {
    if (loading_) {
        try {
            loadSlice();
        } catch (const db::Error& e) {
            stopLoading();
            emit failed(e.text());
        }
    }
    if (active_ && !complete_)
        searchSlice();
    if (loading_ || (active_ && !complete_))
        timer_.start();
}

void MemberList::search(const Criteria& criteria) {
    // The list on screen stays until the new search is ready to replace it.
    if (listedIsLatest_) {
        shown_ = std::move(found_);
        listedIsLatest_ = false;
    }
    criteria_ = criteria;
    patterns_.clear();
    for (const QString& text : {criteria.first, criteria.second})
        if (!text.isEmpty())
            patterns_.emplace_back('%' + text + '%');
    found_.clear();
    searched_ = 0;
    active_ = true;
    complete_ = ready_ = false;
    searchSlice();
    if (!complete_)
        timer_.start();
}

bool MemberList::textIsNull(const Member& m, int i) const {
    return m.length[i] == kNullText;
}

QStringView MemberList::text(const Member& m, int i) const {
    if (textIsNull(m, i) || m.length[i] == 0)
        return {};
    std::uint32_t at = m.texts;
    for (int j = 0; j < i; ++j)
        at += textIsNull(m, j) ? 0 : m.length[j];
    return QStringView(chunks_[at / kChunk].get() + at % kChunk, m.length[i]);
}

bool MemberList::matches(const Member& m) const {
    if (criteria_.kamoku > 0 && ((m.nulls & NullBit(KU_KAMOKU)) || m.kamoku != criteria_.kamoku))
        return false;
    for (const db::LikePattern& pattern : patterns_) {
        const bool inName = !textIsNull(m, NAME01) && pattern.matches(text(m, NAME01));
        if (!inName && (textIsNull(m, NAME02) || !pattern.matches(text(m, NAME02))))
            return false;
    }
    return true;
}

void MemberList::searchSlice() {
    const int end = std::min(static_cast<int>(members_.size()), searched_ + searchRows_);
    const size_t before = found_.size();
    for (; searched_ < end; ++searched_)
        if (matches(members_[searched_]))
            found_.push_back(searched_);
    complete_ = !loading_ && searched_ == static_cast<int>(members_.size());
    if (!ready_ && (complete_ || static_cast<int>(found_.size()) >= firstPage_)) {
        ready_ = true;
        emit resultReady();
    } else if (listedIsLatest_ && found_.size() > before) {
        emit grew();
    }
}

void MemberList::open(int firstPage) {
    if (ready_ && !listedIsLatest_) {
        listedIsLatest_ = true;
        std::vector<int>().swap(shown_);
        listedCriteria_ = criteria_;
    }
    open_ = true;
    handedOver_ = 0;
    fetch(firstPage);
}

void MemberList::close() {
    open_ = false;
    handedOver_ = 0;
}

bool MemberList::atEnd() const {
    if (!open_)
        return true;
    const bool more = listedIsLatest_ && !complete_;
    return !more && handedOver_ >= static_cast<int>(listed().size());
}

int MemberList::fetch(int count) {
    if (!open_)
        return 0;
    const int before = handedOver_;
    handedOver_ = std::min(static_cast<int>(listed().size()), handedOver_ + std::max(0, count));
    return handedOver_ - before;
}

int MemberList::fieldIndex(const QString& name) const {
    for (int i = 0; i < kFieldCount; ++i)
        if (name.compare(QLatin1String(kFieldNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QMetaType::Type MemberList::fieldType(int index) const {
    if (index <= TANI)
        return QMetaType::QString;
    return index <= KIN_06 ? QMetaType::Double : QMetaType::Int;
}

QVariant MemberList::value(int row, int fieldIndex) const {
    if (row < 0 || row >= handedOver_ || fieldIndex < 0 || fieldIndex >= kFieldCount)
        return {};
    const Member& m = members_[listed()[row]];
    if (fieldIndex <= TANI) {
        return textIsNull(m, fieldIndex) ? db::Statement::nullOf(QMetaType::QString)
                                         : QVariant(text(m, fieldIndex).toString());
    }
    if (m.nulls & NullBit(fieldIndex))
        return db::Statement::nullOf(fieldType(fieldIndex));
    switch (fieldIndex) {
    case KU_KAMOKU:
        return int(m.kamoku);
    case BL_KUBUN:
        return int(m.bl);
    case BM_KUBUN:
        return int(m.bm);
    case BS_KUBUN:
        return int(m.bs);
    default:
        return m.kin[fieldIndex - KIN_01];
    }
}

db::Field MemberList::field(int row, const QString& name) const {
    return db::Field(value(row, fieldIndex(name)));
}
