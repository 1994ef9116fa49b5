#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <vector>

namespace master {

// A member as the revision write finds its stored rows: null and empty text are one value,
// and trailing blanks do not count, as the engine compares.
QString StoredMemberKey(const QVariant& name01, const QVariant& name02, const QVariant& tan);
// The same key in UTF-8, made from the stored texts' bytes (a null text is empty).
QByteArray StoredMemberKey(QByteArrayView name01, QByteArrayView name02, QByteArrayView tan);

// One stored detail row of a member, with the names of its category and summary.
struct UsageRow {
    QString category;
    QString summaryName;
    QString summaryDescription;
    QVariant quantity;
    QVariant cost;
    QVariant price;
    QVariant costAmount;
    QVariant salesAmount;
};

struct Usage {
    std::vector<UsageRow> rows; // in category order, then summary order, then row order
    int summaries = 0;
};

// Where each member is used in the shared master: the stored detail rows that the revision
// write would change (summary number above 0), with their category and summary names. The
// shared database has no index on the names, so that finding one member's rows means reading
// the whole table; instead the table is read once, beside the window on a connection of its own
// that only selects, and kept in memory. Following the highlight then reads nothing.
class WhereUsed : public QObject {
    Q_OBJECT

public:
    explicit WhereUsed(QObject* parent = nullptr);
    // Asks a read still running to stop (it ends at its next slice of rows) and lets its thread
    // end on its own: a call on a stalled link must not hold up the window.
    ~WhereUsed() override;

    // Reads the shared master anew. The former content answers until the new one is whole.
    void refresh(const QStringList& connectionParams);

    bool isReady() const { return snapshot_ != nullptr; }
    bool isReading() const { return reading_; }
    // Why the last read failed; empty when it did not.
    const QString& failure() const { return failure_; }

    Usage usageOf(const QVariant& name01, const QVariant& name02, const QVariant& tan) const;

    struct Snapshot;
    // What a reading thread shares with its owner; the thread holds it as long as it runs.
    struct Reader;

signals:
    // A read has ended, whole or with a failure.
    void updated();

private:
    void stopReader();

    std::shared_ptr<const Snapshot> snapshot_;
    std::shared_ptr<Reader> reader_;
    quint64 generation_ = 0;
    bool reading_ = false;
    QString failure_;
};

} // namespace master
