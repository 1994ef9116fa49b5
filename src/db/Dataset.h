#pragma once

#include "Field.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {

class Connection;

// The rows of a select held in memory, with a current row, browse/edit/insert states and
// edits held in a cache until they are applied to the table. Computed fields are filled by
// the calc-fields handler whenever a row's values are read. The event handlers may close and
// reopen the dataset from inside their own event.
class Dataset : public QObject {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    using Handler = std::function<void(Dataset&)>;

    Dataset(Connection& connection, const QString& name);
    ~Dataset() override;

    const QString& name() const { return name_; }
    Connection& connection() const { return connection_; }

    // The select; the table that cached edits are applied to is taken from its "from" clause
    // unless set explicitly.
    void setSql(const QStringList& lines);
    const QStringList& sql() const { return sql_; }
    void setUpdateTable(const QString& table) { updateTable_ = table; }
    QString updateTable() const;

    // Computed fields follow the stored ones, in the order added.
    void addCalcField(const QString& name, QMetaType::Type type);

    void setDisplayFormat(const QString& field, const QString& mask);
    // The integers a typed text may give for a field (the column may be narrower than the
    // type it is read as); setText refuses anything outside.
    void setIntegerRange(const QString& field, int minimum, int maximum);
    void setEditFormat(const QString& field, const QString& mask);

    Handler onNewRecord;
    Handler beforeDelete;
    Handler afterDelete;
    Handler onCalcFields;

    // --- opening and moving -------------------------------------------------------------------
    void open();
    void close();
    bool isActive() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    int recordCount() const { return static_cast<int>(rows_.size()); }
    // 1-based number of the current row (of the row being computed inside the calc handler);
    // 0 or less when there is none.
    int recNo() const;
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return rows_.empty(); }
    void first();
    void prior();
    void next();
    void last();
    // Moves to a 1-based record number; past the end means the last row.
    void moveTo(int recNo);
    int currentIndex() const { return current_; }

    // --- editing --------------------------------------------------------------------------------
    void edit();
    void post();
    void cancel();
    void append();
    void insert();
    void remove();

    // --- fields ---------------------------------------------------------------------------------
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    int fieldIndex(const QString& name) const;
    QString fieldName(int index) const { return fields_[index].name; }
    bool isCalcField(int index) const { return fields_[index].calc; }
    QMetaType::Type fieldType(int index) const { return fields_[index].type; }

    // Values of the current row (computed fields included).
    Field field(const QString& name) const;
    // Sets a stored field of the current row; the dataset must be in edit or insert state.
    void setValue(const QString& name, const QVariant& value);
    // Inside the calc handler: sets a computed field of the row being computed.
    void setCalcValue(const QString& name, const QVariant& value);

    // Values of any row by index (0-based), computed fields included.
    QVariant value(int row, int fieldIndex) const;
    QString displayText(int row, int fieldIndex) const;
    QString editText(int row, int fieldIndex) const;

    // Stores a text typed into a cell: empty gives null; numbers must read as numbers, and
    // integers lie in the field's range.
    // Throws Error with a clear message when the text does not fit the field.
    void setText(const QString& name, const QString& text);

    // Takes rows just written to the table after its last row, without reading the table again:
    // their values by column name, a stored field not named being null. The dataset must be
    // open, in browse state and without cached edits, so that its rows are the table's.
    void appendStoredRows(const QStringList& columns,
                          const std::vector<std::vector<QVariant>>& rows);

    // --- cached edits ---------------------------------------------------------------------------
    bool hasPendingUpdates() const;
    // Applies the cached inserts, changes and deletes to the table; stops after more than
    // maxErrors failing rows (-1: no limit). Returns the number of rows that failed; rows that
    // succeeded count as applied until commitUpdates().
    int applyUpdates(int maxErrors = -1);
    // Forgets the applied edits: the rows become the rows as stored.
    void commitUpdates();
    // The text of the last failing row's error, for callers that show it.
    const QString& lastApplyError() const { return lastApplyError_; }

    // --- display updates ------------------------------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

signals:
    // The rows as a whole changed (open, close, append, delete, reorder).
    void reset();
    // One row's values changed.
    void rowChanged(int row);
    // The current row changed.
    void currentChanged(int row);
    void stateChanged();

private:
    struct FieldDef {
        QString name;
        QMetaType::Type type = QMetaType::UnknownType;
        bool calc = false;
    };
    enum class RowStatus { Unchanged, Modified, Inserted };
    struct Row {
        std::vector<QVariant> values; // stored fields only
        std::vector<QVariant> original;
        RowStatus status = RowStatus::Unchanged;
    };

    int storedFieldCount() const { return storedCount_; }
    void computeRow(int row, std::vector<QVariant>& calc) const;
    // A value as text through the mask `formats` holds for its field, if any.
    QString formattedText(int row, int fieldIndex, const QHash<QString, QString>& formats) const;
    const Row& currentRow() const;
    void requireActive() const;
    void requireEditing() const;
    void setCurrent(int index);
    void notifyReset();
    void notifyRow(int row);
    void beginNew(int at);
    bool applyRow(const Row& row, RowStatus status);

    Connection& connection_;
    QString name_;
    QStringList sql_;
    QString updateTable_;
    std::vector<FieldDef> fields_;
    std::vector<FieldDef> calcDefs_;
    int storedCount_ = 0;
    std::vector<Row> rows_;
    std::vector<std::vector<QVariant>> deleted_;
    std::vector<QVariant> editBackup_;
    RowStatus editBackupStatus_ = RowStatus::Unchanged;
    State state_ = State::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    int disableCount_ = 0;
    quint64 openGeneration_ = 0;
    QString lastApplyError_;
    QHash<QString, QString> displayFormats_;
    QHash<QString, QString> editFormats_;
    QHash<QString, std::pair<int, int>> integerRanges_;

    // The computed fields of the row read last, until any value changes: a grid or a
    // registration reads several computed fields of one row in a row.
    quint64 valuesVersion_ = 0;
    mutable int cachedCalcRow_ = -1;
    mutable quint64 cachedCalcVersion_ = 0;
    mutable std::vector<QVariant> cachedCalc_;

    // While the calc handler runs: the row it computes and where its values go.
    mutable int calcRow_ = -1;
    mutable std::vector<QVariant>* calcTarget_ = nullptr;
};

} // namespace db
