#include "MemberStore.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace members {

namespace {

const std::array<const char*, kFieldCount> kFieldNames = {
    "NAME01", "NAME02",    "TANI",     "KIN_01",   "KIN_02",
    "KIN_06", "KU_KAMOKU", "BL_KUBUN", "BM_KUBUN", "BS_KUBUN"};

} // namespace

const char* FieldName(int field) {
    return field >= 0 && field < kFieldCount ? kFieldNames[field] : "";
}

int FieldIndex(const QString& name) {
    for (int i = 0; i < kFieldCount; ++i)
        if (name.compare(QLatin1String(kFieldNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QMetaType::Type FieldType(int field) {
    if (field <= TANI)
        return QMetaType::QString;
    return field <= KIN_06 ? QMetaType::Double : QMetaType::Int;
}

QStringList ReadSelect() {
    return {"select NAME01,NAME02,TANI,KIN_01,KIN_02,KIN_06,KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN",
            "from MAS_BUZAI", "where E_DATE04 is null",
            "and (NAME01 is not null or NAME02 is not null)",
            "order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN,RDB$DB_KEY"};
}

void Batch::add(const QVariant* values) {
    if (texts.empty())
        texts.reserve(static_cast<size_t>(kBatchRows) * 24);
    Member m;
    m.texts = static_cast<std::uint32_t>(texts.size());
    for (int i = NAME01; i <= TANI; ++i) {
        if (values[i].isNull()) {
            m.length[i] = kNullText;
            continue;
        }
        const QString text = values[i].toString();
        if (text.size() > kMaxTextLength)
            throw db::Error(QStringLiteral("部材マスターの%1に%2文字の値があり、読み込めません。"
                                           "読み込めるのは%3文字までです。")
                                .arg(QLatin1String(kFieldNames[i]))
                                .arg(text.size())
                                .arg(kMaxTextLength));
        m.length[i] = static_cast<std::uint8_t>(text.size());
        texts.insert(texts.end(), text.utf16(), text.utf16() + text.size());
    }
    for (int i = KIN_01; i <= BS_KUBUN; ++i) {
        const QVariant& v = values[i];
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
    members.push_back(m);
}

void Store::append(Batch&& batch) {
    // A member's batch is found by division: only the last batch may be short.
    Q_ASSERT(batches_.empty() || batches_.back().full());
    size_ += static_cast<int>(batch.members.size());
    batches_.push_back(std::move(batch));
}

QStringView Store::text(int i, int textField) const {
    const Batch& batch = batches_[i / Batch::kBatchRows];
    const Member& m = batch.members[i % Batch::kBatchRows];
    if (isNull(m, textField) || m.length[textField] == 0)
        return {};
    std::uint32_t at = m.texts;
    for (int j = 0; j < textField; ++j)
        at += isNull(m, j) ? 0 : m.length[j];
    return QStringView(batch.texts.data() + at, m.length[textField]);
}

QVariant Store::value(int i, int field) const {
    if (i < 0 || i >= size_ || field < 0 || field >= kFieldCount)
        return {};
    const Member& m = member(i);
    if (field <= TANI) {
        return isNull(m, field) ? db::Statement::nullOf(QMetaType::QString)
                                : QVariant(text(i, field).toString());
    }
    if (m.nulls & NullBit(field))
        return db::Statement::nullOf(FieldType(field));
    switch (field) {
    case KU_KAMOKU:
        return int(m.kamoku);
    case BL_KUBUN:
        return int(m.bl);
    case BM_KUBUN:
        return int(m.bm);
    case BS_KUBUN:
        return int(m.bs);
    default:
        return m.kin[field - KIN_01];
    }
}

QVariantList Store::values(int i) const {
    QVariantList list;
    for (int field = 0; field < kFieldCount; ++field)
        list << value(i, field);
    return list;
}

struct Read::Shared {
    std::mutex mutex;
    std::vector<Batch> batches;
    bool ended = false;
    QString error;
    std::atomic<bool> stop{false};
};

namespace {

// The threads still running, for the program's end. Never destroyed: a thread that outlives
// the wait still counts itself out.
struct Running {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};
Running& RunningReads() {
    static auto* running = new Running;
    return *running;
}

void ReadMembers(const std::shared_ptr<Read::Shared>& shared, const QStringList& params);

} // namespace

Read::Read(const db::ConnectionParams& params) : shared_(std::make_shared<Shared>()) {
    {
        std::lock_guard lock(RunningReads().mutex);
        ++RunningReads().count;
    }
    std::thread(ReadMembers, shared_, params.lines()).detach();
}

Read::~Read() {
    // An engine call under way (the sort before the first row, a stalled link) does not see
    // the request; the thread ends after it, holding only what it shares here.
    shared_->stop = true;
}

Read::Taken Read::take() {
    std::lock_guard lock(shared_->mutex);
    return {std::exchange(shared_->batches, {}), shared_->ended, shared_->error};
}

bool Read::batchReady() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended || !shared_->batches.empty();
}

void Read::WaitForAll(std::chrono::milliseconds limit) {
    Running& running = RunningReads();
    std::unique_lock lock(running.mutex);
    running.changed.wait_for(lock, limit, [&] { return running.count == 0; });
}

namespace {

void ReadMembers(const std::shared_ptr<Read::Shared>& shared, const QStringList& params) {
    Batch batch;
    QString error;
    try {
        db::Connection connection(QStringLiteral("members"));
        connection.setParams(params);
        db::Statement select(connection);
        select.setLines(ReadSelect());
        select.open();
        std::array<QVariant, kFieldCount> values;
        while (!select.eof() && !shared->stop) {
            for (int i = 0; i < kFieldCount; ++i)
                values[i] = select.field(i).value();
            batch.add(values.data());
            select.next();
            if (batch.full() && !select.eof()) {
                std::lock_guard lock(shared->mutex);
                shared->batches.push_back(std::exchange(batch, {}));
            }
        }
    } catch (const db::Error& e) {
        error = e.text();
    }
    // The last batch and the end together: a reader that takes it knows it is the last.
    std::lock_guard lock(shared->mutex);
    if (!batch.members.empty() && error.isEmpty())
        shared->batches.push_back(std::move(batch));
    shared->error = error;
    shared->ended = true;
    std::lock_guard countLock(RunningReads().mutex);
    --RunningReads().count;
    RunningReads().changed.notify_all();
}

} // namespace

} // namespace members
