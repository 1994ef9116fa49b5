#pragma once

#include "MemberSearch.h"
#include "MemberStore.h"
#include "db/Field.h"
#include "ui/PagedQueryModel.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace db {
class Connection;
}

// The grid's rows: the result of a search as it stood when the grid opened the list, handed
// over a page at a time. A newer search takes the list's place only when the grid opens again.
class MemberRows : public ui::RowSource {
public:
    explicit MemberRows(const members::Search& search) : search_(search) {}

    // Puts the latest search on screen once it is ready; until then the list stays.
    void open(int firstPage) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool atEnd() const override;
    int fetch(int count) override;
    int rowCount() const override { return open_ ? handedOver_ : 0; }
    int fieldIndex(const QString& name) const override { return members::FieldIndex(name); }
    QMetaType::Type fieldType(int index) const override { return members::FieldType(index); }
    QVariant value(int row, int fieldIndex) const override;

    // Every field of a listed row, in field order.
    QVariantList values(int row) const;
    // The criteria of the list on screen.
    const members::Criteria& listedCriteria() const;

private:
    bool listsLatest() const { return listed_ && listed_ == search_.result(); }
    int listedSize() const { return listed_ ? static_cast<int>(listed_->rows.size()) : 0; }

    const members::Search& search_;
    std::shared_ptr<const members::Result> listed_;
    bool open_ = false;
    int handedOver_ = 0;
};

// The members the order-member picker lists and its search over them. An opening lists at
// once the members read at the opening before and reads them afresh beside the window, on an
// attachment of its own; as soon as every fresh member is in, they replace the former ones and
// the search runs again over them (resultReady once more), so a member another terminal
// end-dated, changed or deleted leaves or changes in the list. The first opening has nothing
// to show before its read: it waits for the read's first members.
class MemberList : public QObject {
    Q_OBJECT

public:
    explicit MemberList(db::Connection& shared, QObject* parent = nullptr);
    ~MemberList() override;

    // Starts a fresh read, ending one under way. Throws db::Error when the first read fails
    // before it gave any member, or when the user stops the wait for it. Every wait here runs
    // the window's events, as a call on the shared connection does.
    void refresh();
    // Waits until the read under way is in (the list's owner changed the master itself);
    // throws db::Error when the wait is stopped.
    void finishRead();
    // Ends the search (the list is closed). A read under way goes on: its members replace the
    // former ones when it is in, so that a list closed quickly still gets fresher.
    void stopSearch();
    // No read is under way.
    bool isLoaded() const { return !read_; }
    // Members the searches run over.
    int memberCount() const { return current_ ? current_->size() : 0; }

    // Starts a search, superseding the one before. It is ready (resultReady) as soon as the
    // rows of its first page are known; the list on screen stays until then.
    void search(const members::Criteria& criteria);
    // Runs the latest search until its first page is known, waiting for members as it needs
    // them, so that the list can be acted on as the texts now stand; resultReady comes before
    // it returns when the search was not yet ready.
    void finishSearch();
    // The latest search has not yet gone through every member.
    bool searching() const;
    // The rows of a search that becomes ready count for its first page.
    void setFirstPage(int rows) { search_.setFirstPage(rows); }
    // Members searched per slice.
    void setSliceRows(int rows) { search_.setSliceRows(rows); }

    MemberRows& rows() { return rows_; }
    const MemberRows& rows() const { return rows_; }
    // The list on screen.
    bool isOpen() const { return rows_.isOpen(); }
    int rowCount() const { return rows_.rowCount(); }
    const members::Criteria& listedCriteria() const { return rows_.listedCriteria(); }
    // The criteria of the latest search.
    const members::Criteria& searchedCriteria() const { return criteria_; }
    // A field of a listed row with the program's conversions; a field the list does not hold
    // reads as null.
    db::Field field(int row, const QString& name) const;

signals:
    // The latest search's first page is known: rows().open() shows it.
    void resultReady();
    // The list on screen has more rows than before.
    void grew();
    // Reading the members failed after refresh() returned.
    void failed(const QString& message);

private:
    // Takes what the read has brought; swaps in a fresh store once it is whole.
    void takeRead();
    void endRead();
    // Until a batch of the read is there or it has ended; throws db::Error when stopped.
    void waitForBatch();

    db::Connection& shared_;
    // The members searches run over; while the first read goes on, that read's store.
    std::shared_ptr<members::Store> current_;
    // The store the read under way fills (current_ itself on the first read).
    std::shared_ptr<members::Store> reading_;
    std::unique_ptr<members::Read> read_;
    QTimer poll_;
    members::Search search_;
    members::Criteria criteria_;
    MemberRows rows_{search_};
    QString lastError_;
};
