#pragma once

#include "db/Field.h"
#include "db/LikePattern.h"
#include "db/Statement.h"
#include "ui/PagedQueryModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace db {
class Connection;
}

// The members of MAS_BUZAI that the order-member picker lists, read afresh from the shared
// master at every opening into the program's memory, and the picker's search over them. The
// engine's scan of the master took far longer than a keystroke; this one scans the texts in
// memory, in slices between which the event loop runs, so the window never waits and a newer
// search supersedes one still running. A search selects what the engine's
//   select * from MAS_BUZAI where E_DATE04 is null [and KU_KAMOKU=k]
//   and (NAME01 is not null or NAME02 is not null)
//   [and (NAME01 like '%text%' or NAME02 like '%text%')] ...
//   order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN,RDB$DB_KEY
// selects, in that order; the storage order breaks the ties that the four columns leave.
// As a row source it hands the rows of the list on screen to the picker's grid.
class MemberList : public QObject, public ui::RowSource {
    Q_OBJECT

public:
    struct Criteria {
        // Above 0: only members of this cost category.
        int kamoku = 0;
        // Texts each of which the name or the remark must hold; empty texts ask nothing.
        QString first;
        QString second;
    };

    explicit MemberList(db::Connection& connection, QObject* parent = nullptr);
    ~MemberList() override;

    // Reads the members afresh: the first slice before it returns, the rest while the event
    // loop runs. Throws db::Error when the select fails. A list on screen must be closed first.
    void load();
    // Drops the members and any search, and ends the select.
    void unload();
    // Every member is read.
    bool isLoaded() const { return !loading_; }
    int memberCount() const { return static_cast<int>(members_.size()); }

    // Starts a search, superseding the one before. It is ready (resultReady) as soon as the
    // rows of its first page are known, at once when the master is small; the list on screen
    // stays until then.
    void search(const Criteria& criteria);
    // The latest search has not yet gone through every member.
    bool searching() const { return active_ && !complete_; }
    // The rows of a search that becomes ready count for its first page.
    void setFirstPage(int rows) { firstPage_ = rows > 0 ? rows : 1; }
    // Members read and searched per slice.
    void setSliceRows(int loadRows, int searchRows);
    // The criteria of the list on screen.
    const Criteria& listedCriteria() const { return listedCriteria_; }

    // A field of a listed row with the program's conversions; the field of a column the list
    // does not hold reads as null.
    db::Field field(int row, const QString& name) const;

    // ui::RowSource over the listed rows. open() puts the latest ready search on screen.
    void open(int firstPage) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool atEnd() const override;
    int fetch(int count) override;
    int rowCount() const override { return open_ ? handedOver_ : 0; }
    int fieldIndex(const QString& name) const override;
    QMetaType::Type fieldType(int index) const override;
    QVariant value(int row, int fieldIndex) const override;

signals:
    // The latest search's first page is known: open() shows it.
    void resultReady();
    // The list on screen has more rows than before.
    void grew();
    // Reading the members failed after load() returned.
    void failed(const QString& message);

private:
    struct Member {
        double kin[3] = {0, 0, 0};
        // Where NAME01, NAME02 and TANI lie one after the other in the text chunks.
        std::uint32_t texts = 0;
        std::int32_t bs = 0;
        std::int16_t kamoku = 0;
        std::int16_t bl = 0;
        std::int16_t bm = 0;
        // Lengths of NAME01, NAME02 and TANI; kNullText for a null.
        std::uint8_t length[3] = {0, 0, 0};
        // One bit per nullable number: kin 0..2, kamoku, bl, bm, bs.
        std::uint8_t nulls = 0;
    };
    static constexpr std::uint8_t kNullText = 0xFF;
    // Texts are stored in chunks of this many characters, a member's texts never split: the
    // memory grows by a chunk at a time, never by copying all that was read.
    static constexpr std::uint32_t kChunk = 1u << 20;

    void step();
    void loadSlice();
    void searchSlice();
    void stopLoading();
    bool textIsNull(const Member& m, int i) const;
    QStringView text(const Member& m, int i) const;
    bool matches(const Member& m) const;
    const std::vector<int>& listed() const { return listedIsLatest_ ? found_ : shown_; }

    db::Statement statement_;
    QTimer timer_;
    // A deque: it grows without copying what it holds.
    std::deque<Member> members_;
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    std::uint32_t chunkUsed_ = kChunk;
    bool loading_ = false;
    int loadRows_ = 2000;
    int searchRows_ = 20000;
    int firstPage_ = 100;

    // The latest search.
    Criteria criteria_;
    std::vector<db::LikePattern> patterns_;
    std::vector<int> found_;
    int searched_ = 0;
    bool active_ = false;
    bool complete_ = false;
    bool ready_ = false;

    // The list on screen: the latest search once opened, else the one before it.
    bool listedIsLatest_ = false;
    std::vector<int> shown_;
    Criteria listedCriteria_;
    bool open_ = false;
    int handedOver_ = 0;
};
