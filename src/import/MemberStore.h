#pragma once

#include "db/ConnectionParams.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// The members of MAS_BUZAI that the order-member picker lists, held in the program's memory:
// what the read of the shared master gave, in list order, with their texts in compact buffers.
namespace members {

// The fields of a member, in the order of the read's select.
enum Field {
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
const char* FieldName(int field);
// -1 for a name the members do not hold (case as it comes).
int FieldIndex(const QString& name);
QMetaType::Type FieldType(int field);

// The select of the members the picker lists: what the engine's own search selected with no
// text and no category, in the same order; the storage order breaks the ties the four columns
// leave.
QStringList ReadSelect();

// One member. The texts of NAME01, NAME02 and TANI lie one after the other in its batch.
struct Member {
    double kin[3] = {0, 0, 0};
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
constexpr std::uint8_t kNullText = 0xFF;
// The bit of Member::nulls that marks a null number field (KIN_01 to BS_KUBUN).
constexpr std::uint8_t NullBit(int field) {
    return static_cast<std::uint8_t>(1u << (field - KIN_01));
}
// Longest text a member can hold: one below the null mark.
constexpr int kMaxTextLength = kNullText - 1;

// Members read one after the other, with their texts. A batch holds kBatchRows members,
// except the last of a read.
struct Batch {
    static constexpr int kBatchRows = 4096;
    std::vector<Member> members;
    std::vector<char16_t> texts;

    // Adds a member from the read's field values (select order). Throws db::Error for a
    // text longer than kMaxTextLength, a value the store cannot hold.
    void add(const QVariant* values);
    bool full() const { return static_cast<int>(members.size()) >= kBatchRows; }
};

// The members of one read, in list order. It grows a batch at a time without moving what it
// holds, so searches may run over it while it is still being read.
class Store {
public:
    void append(Batch&& batch);
    // The read has ended: no more members come.
    void markComplete() { complete_ = true; }
    bool isComplete() const { return complete_; }

    int size() const { return size_; }
    const Member& member(int i) const {
        return batches_[i / Batch::kBatchRows].members[i % Batch::kBatchRows];
    }
    bool isNull(const Member& m, int textField) const { return m.length[textField] == kNullText; }
    QStringView text(int i, int textField) const;
    // A field with the program's types; a typed null for a null.
    QVariant value(int i, int field) const;
    // Every field of a member, in field order.
    QVariantList values(int i) const;

private:
    std::vector<Batch> batches_;
    int size_ = 0;
    bool complete_ = false;
};

// Reads the members on a thread of its own over an attachment of its own, so that neither the
// window nor the program's shared connection waits for it. The batches are taken out on the
// owner's thread. Destroying it asks the thread to stop and lets it end on its own.
class Read {
public:
    explicit Read(const db::ConnectionParams& params);
    ~Read();
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    struct Taken {
        std::vector<Batch> batches;
        // No more batches will come.
        bool ended = false;
        // The engine's text when the read failed.
        QString error;
    };
    // The batches read since the last call, in order.
    Taken take();
    // A batch is there or the read has ended.
    bool batchReady() const;

    // Waits up to `limit` for the reads no longer wanted to notice it: the program is ending.
    static void WaitForAll(std::chrono::milliseconds limit);

    // What the thread and its owner share; the thread holds it as long as it runs.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace members
