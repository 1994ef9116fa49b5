#include "Dataset.h"

#include "Connection.h"
#include "Error.h"
#include "Statement.h"
#include "util/DisplayFormat.h"
#include "util/Numbers.h"

#include <QRegularExpression>

namespace db {

namespace {

bool IsIntegerType(QMetaType::Type type) {
    return type == QMetaType::Int || type == QMetaType::Short || type == QMetaType::LongLong ||
           type == QMetaType::UInt;
}

bool IsFloatType(QMetaType::Type type) {
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

Dataset::Dataset(Connection& connection, const QString& name)
    : connection_(connection), name_(name) {}

Dataset::~Dataset() = default;

void Dataset::setSql(const QStringList& lines) {
    if (isActive())
        close();
    sql_ = lines;
}

QString Dataset::updateTable() const {
    if (!updateTable_.isEmpty())
        return updateTable_;
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(sql_.join('\n'));
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

void Dataset::addCalcField(const QString& name, QMetaType::Type type) {
    calcDefs_.push_back({name, type, true});
}

void Dataset::setIntegerRange(const QString& field, int minimum, int maximum) {
    integerRanges_[field.toUpper()] = {minimum, maximum};
}

void Dataset::setDisplayFormat(const QString& field, const QString& mask) {
    displayFormats_[field.toUpper()] = mask;
}

void Dataset::setEditFormat(const QString& field, const QString& mask) {
    editFormats_[field.toUpper()] = mask;
}

// --- opening and moving -------------------------------------------------------------------------

void Dataset::open() {
    if (isActive())
        return;
    Statement select(connection_);
    select.setLines(sql_);
    select.open();

    fields_.clear();
    storedCount_ = select.fieldCount();
    for (int i = 0; i < storedCount_; ++i)
        fields_.push_back({select.fieldName(i).toUpper(),
                           static_cast<QMetaType::Type>(select.fieldType(i).id()), false});
    for (const FieldDef& calc : calcDefs_)
        fields_.push_back(calc);

    rows_.clear();
    deleted_.clear();
    for (; !select.eof(); select.next()) {
        Row row;
        row.values.reserve(storedCount_);
        for (int i = 0; i < storedCount_; ++i)
            row.values.push_back(select.field(i).value());
        rows_.push_back(std::move(row));
    }
    // Ends the select's own transaction, so later rewrites of the table are not held up.
    select.close();

    state_ = State::Browse;
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    ++openGeneration_;
    notifyReset();
    emit stateChanged();
}

void Dataset::close() {
    if (!isActive())
        return;
    rows_.clear();
    deleted_.clear();
    editBackup_.clear();
    state_ = State::Inactive;
    current_ = -1;
    bof_ = eof_ = true;
    ++openGeneration_;
    notifyReset();
    emit stateChanged();
}

int Dataset::recNo() const {
    if (calcRow_ >= 0)
        return calcRow_ + 1;
    return current_ + 1;
}

void Dataset::setCurrent(int index) {
    const int count = recordCount();
    current_ = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (!controlsDisabled())
        emit currentChanged(current_);
}

void Dataset::first() {
    requireActive();
    post();
    setCurrent(0);
    bof_ = true;
    eof_ = rows_.empty();
}

void Dataset::last() {
    requireActive();
    post();
    setCurrent(recordCount() - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

void Dataset::next() {
    requireActive();
    post();
    if (current_ + 1 < recordCount()) {
        setCurrent(current_ + 1);
        eof_ = false;
    } else {
        eof_ = true;
    }
    bof_ = false;
}

void Dataset::prior() {
    requireActive();
    post();
    if (current_ > 0) {
        setCurrent(current_ - 1);
        bof_ = false;
    } else {
        bof_ = true;
    }
    eof_ = false;
}

void Dataset::moveTo(int recNo) {
    requireActive();
    post();
    setCurrent(recNo - 1);
    bof_ = current_ <= 0;
    eof_ = rows_.empty();
}

// --- editing ------------------------------------------------------------------------------------

void Dataset::requireActive() const {
    if (!isActive())
        throw Error(QStringLiteral("%1: データセットが開いていません。").arg(name_));
}

void Dataset::requireEditing() const {
    if (state_ != State::Edit && state_ != State::Insert)
        throw Error(QStringLiteral("%1: 編集中ではありません。").arg(name_));
}

const Dataset::Row& Dataset::currentRow() const {
    if (current_ < 0 || current_ >= recordCount())
        throw Error(QStringLiteral("%1: 現在のレコードがありません。").arg(name_));
    return rows_[current_];
}

void Dataset::edit() {
    requireActive();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    // Editing an empty list starts a new row, as a grid expects.
    if (rows_.empty()) {
        insert();
        return;
    }
    editBackup_ = rows_[current_].values;
    editBackupStatus_ = rows_[current_].status;
    state_ = State::Edit;
    emit stateChanged();
}

void Dataset::post() {
    if (state_ == State::Edit) {
        Row& row = rows_[current_];
        bool changed = false;
        for (int i = 0; i < storedCount_; ++i)
            changed = changed || !SameValue(row.values[i], editBackup_[i]);
        if (changed && row.status == RowStatus::Unchanged) {
            row.original = editBackup_;
            row.status = RowStatus::Modified;
        }
        editBackup_.clear();
        state_ = State::Browse;
        notifyRow(current_);
        emit stateChanged();
    } else if (state_ == State::Insert) {
        state_ = State::Browse;
        notifyRow(current_);
        emit stateChanged();
    }
}

void Dataset::cancel() {
    if (state_ == State::Edit) {
        rows_[current_].values = editBackup_;
        rows_[current_].status = editBackupStatus_;
        editBackup_.clear();
        state_ = State::Browse;
        notifyRow(current_);
        emit stateChanged();
    } else if (state_ == State::Insert) {
        rows_.erase(rows_.begin() + current_);
        state_ = State::Browse;
        notifyReset();
        setCurrent(current_ < recordCount() ? current_ : recordCount() - 1);
        emit stateChanged();
    }
}

void Dataset::beginNew(int at) {
    Row row;
    row.values.resize(storedCount_);
    for (int i = 0; i < storedCount_; ++i)
        row.values[i] = QVariant(QMetaType(fields_[i].type));
    row.status = RowStatus::Inserted;
    rows_.insert(rows_.begin() + at, std::move(row));
    state_ = State::Insert;
    current_ = at;
    bof_ = eof_ = false;
    notifyReset();
    emit stateChanged();
    if (onNewRecord)
        onNewRecord(*this); // may close and reopen the dataset; its result then stands
}

void Dataset::append() {
    requireActive();
    post();
    beginNew(recordCount());
}

void Dataset::insert() {
    requireActive();
    post();
    beginNew(current_ < 0 ? 0 : current_);
}

void Dataset::remove() {
    requireActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (rows_.empty())
        throw Error(QStringLiteral("%1: 空のデータセットでは削除できません。").arg(name_));
    post();
    const quint64 generation = openGeneration_;
    if (beforeDelete)
        beforeDelete(*this);
    if (generation != openGeneration_ || rows_.empty())
        return;
    Row& row = rows_[current_];
    if (row.status == RowStatus::Modified)
        deleted_.push_back(row.original);
    else if (row.status == RowStatus::Unchanged)
        deleted_.push_back(row.values);
    rows_.erase(rows_.begin() + current_);
    notifyReset();
    setCurrent(current_ < recordCount() ? current_ : recordCount() - 1);
    eof_ = rows_.empty();
    if (afterDelete)
        afterDelete(*this);
}

// --- fields -------------------------------------------------------------------------------------

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Dataset::field(const QString& name) const {
    // A closed dataset reads as an empty row, so "no selection" gives 0 and empty text.
    if (!isActive() && calcRow_ < 0)
        return Field();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("%1: フィールド '%2' が見つかりません。").arg(name_, name));
    if (calcRow_ >= 0) {
        if (fields_[index].calc)
            return Field((*calcTarget_)[index - storedCount_]);
        return Field(rows_[calcRow_].values[index]);
    }
    if (current_ < 0)
        return Field(QVariant(QMetaType(fields_[index].type)));
    return Field(value(current_, index));
}

void Dataset::setValue(const QString& name, const QVariant& value) {
    requireEditing();
    const int index = fieldIndex(name);
    if (index < 0 || fields_[index].calc)
        throw Error(QStringLiteral("%1: フィールド '%2' に値を設定できません。").arg(name_, name));
    QVariant stored = value;
    if (!stored.isNull() && stored.metaType().id() != fields_[index].type)
        stored.convert(QMetaType(fields_[index].type));
    if (value.isNull())
        stored = QVariant(QMetaType(fields_[index].type));
    rows_[current_].values[index] = stored;
    notifyRow(current_);
}

void Dataset::setText(const QString& name, const QString& text) {
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("%1: フィールド '%2' が見つかりません。").arg(name_, name));
    const QMetaType::Type type = fields_[index].type;
    if (text.isEmpty()) {
        setValue(name, QVariant(QMetaType(type)));
        return;
    }
    if (IsIntegerType(type)) {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' は整数ではありません。").arg(text));
        const auto range = integerRanges_.constFind(fields_[index].name);
        if (range != integerRanges_.cend() && (number < range->first || number > range->second))
            throw Error(QStringLiteral("'%1' は入力できる範囲を超えています。%2 から %3 までの"
                                       "整数を入力してください。")
                            .arg(text.trimmed())
                            .arg(range->first)
                            .arg(range->second));
        setValue(name, number);
    } else if (IsFloatType(type)) {
        if (!util::IsAmountText(text))
            throw Error(QStringLiteral("'%1' は数値ではありません。").arg(text));
        setValue(name, util::ParseAmount(text));
    } else {
        setValue(name, text);
    }
}

void Dataset::setCalcValue(const QString& name, const QVariant& value) {
    const int index = fieldIndex(name);
    if (calcTarget_ == nullptr || index < storedCount_)
        return;
    (*calcTarget_)[index - storedCount_] = value;
}

void Dataset::computeRow(int row, std::vector<QVariant>& calc) const {
    calc.assign(calcDefs_.size(), QVariant());
    for (size_t i = 0; i < calcDefs_.size(); ++i)
        calc[i] = QVariant(QMetaType(calcDefs_[i].type));
    if (!onCalcFields)
        return;
    const int savedRow = calcRow_;
    auto* savedTarget = calcTarget_;
    calcRow_ = row;
    calcTarget_ = &calc;
    try {
        onCalcFields(const_cast<Dataset&>(*this));
    } catch (...) {
        calcRow_ = savedRow;
        calcTarget_ = savedTarget;
        throw;
    }
    calcRow_ = savedRow;
    calcTarget_ = savedTarget;
}

QVariant Dataset::value(int row, int fieldIndex) const {
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    if (fieldIndex < storedCount_)
        return rows_[row].values[fieldIndex];
    if (cachedCalcRow_ != row || cachedCalcVersion_ != valuesVersion_) {
        std::vector<QVariant> calc;
        computeRow(row, calc);
        cachedCalc_ = std::move(calc);
        cachedCalcRow_ = row;
        cachedCalcVersion_ = valuesVersion_;
    }
    return cachedCalc_[fieldIndex - storedCount_];
}

QString Dataset::formattedText(int row, int fieldIndex,
                               const QHash<QString, QString>& formats) const {
    const QVariant v = value(row, fieldIndex);
    if (v.isNull() || !v.isValid())
        return {};
    const QMetaType::Type type = fields_[fieldIndex].type;
    const QString mask = formats.value(fields_[fieldIndex].name);
    if (!mask.isEmpty() && (IsFloatType(type) || IsIntegerType(type)))
        return util::FormatFloat(mask, v.toDouble());
    if (IsFloatType(type))
        return util::FloatToText(v.toDouble());
    return v.toString();
}

QString Dataset::displayText(int row, int fieldIndex) const {
    return formattedText(row, fieldIndex, displayFormats_);
}

QString Dataset::editText(int row, int fieldIndex) const {
    return formattedText(row, fieldIndex, editFormats_);
}

void Dataset::appendStoredRows(const QStringList& columns,
                               const std::vector<std::vector<QVariant>>& rows) {
    requireActive();
    if (state_ != State::Browse || hasPendingUpdates())
        throw Error(QStringLiteral("%1: 未保存の変更があります。").arg(name_));
    std::vector<int> source(storedCount_, -1);
    for (int i = 0; i < storedCount_; ++i)
        source[i] = static_cast<int>(columns.indexOf(fields_[i].name, 0));
    for (const auto& values : rows) {
        Row row;
        row.values.reserve(storedCount_);
        for (int i = 0; i < storedCount_; ++i)
            row.values.push_back(source[i] >= 0 ? values[source[i]]
                                                : QVariant(QMetaType(fields_[i].type)));
        rows_.push_back(std::move(row));
    }
    if (current_ < 0 && !rows_.empty())
        current_ = 0;
    eof_ = rows_.empty();
    notifyReset();
}

// --- cached edits -------------------------------------------------------------------------------

bool Dataset::hasPendingUpdates() const {
    if (!deleted_.empty())
        return true;
    for (const Row& row : rows_)
        if (row.status != RowStatus::Unchanged)
            return true;
    return false;
}

bool Dataset::applyRow(const Row& row, RowStatus status) {
    const QString table = updateTable();
    Statement st(connection_);
    QStringList columns;
    for (int i = 0; i < storedCount_; ++i)
        columns << fields_[i].name;
    auto bindWhere = [&](const std::vector<QVariant>& original) {
        // The work tables have no keys: a row is found by all its stored values.
        QStringList conditions;
        for (int i = 0; i < storedCount_; ++i) {
            conditions << QStringLiteral("%1 IS NOT DISTINCT FROM :O%2").arg(columns[i]).arg(i);
            st.bind(QStringLiteral("O%1").arg(i), original[i]);
        }
        st.add("where " + conditions.join(" and "));
        st.add("rows 1");
    };
    try {
        if (status == RowStatus::Inserted) {
            QStringList params;
            for (int i = 0; i < storedCount_; ++i) {
                params << QStringLiteral(":N%1").arg(i);
                st.bind(QStringLiteral("N%1").arg(i), row.values[i]);
            }
            st.add(QStringLiteral("insert into %1 (%2)").arg(table, columns.join(',')));
            st.add(QStringLiteral("values (%1)").arg(params.join(',')));
            st.execute();
            return true;
        }
        if (status == RowStatus::Modified) {
            QStringList sets;
            for (int i = 0; i < storedCount_; ++i) {
                sets << QStringLiteral("%1 = :N%2").arg(columns[i]).arg(i);
                st.bind(QStringLiteral("N%1").arg(i), row.values[i]);
            }
            st.add(QStringLiteral("update %1 set %2").arg(table, sets.join(", ")));
            bindWhere(row.original);
        } else {
            st.add(QStringLiteral("delete from %1").arg(table));
            bindWhere(row.values);
        }
        if (st.execute() != 1) {
            lastApplyError_ = QStringLiteral("%1: 更新する行が見つかりません。").arg(table);
            return false;
        }
        return true;
    } catch (const Error& e) {
        lastApplyError_ = e.text();
        return false;
    }
}

int Dataset::applyUpdates(int maxErrors) {
    requireActive();
    post();
    lastApplyError_.clear();
    int errors = 0;
    auto failed = [&] { return maxErrors >= 0 && errors > maxErrors; };
    for (const auto& original : deleted_) {
        if (failed())
            break;
        Row row;
        row.values = original;
        if (!applyRow(row, RowStatus::Unchanged))
            ++errors;
    }
    for (const Row& row : rows_) {
        if (failed())
            break;
        if (row.status != RowStatus::Unchanged && !applyRow(row, row.status))
            ++errors;
    }
    return errors;
}

void Dataset::commitUpdates() {
    deleted_.clear();
    for (Row& row : rows_) {
        row.status = RowStatus::Unchanged;
        row.original.clear();
    }
}

// --- display updates ----------------------------------------------------------------------------

void Dataset::disableControls() {
    ++disableCount_;
}

void Dataset::enableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    emit reset();
    emit currentChanged(current_);
}

void Dataset::notifyReset() {
    ++valuesVersion_;
    if (!controlsDisabled())
        emit reset();
}

void Dataset::notifyRow(int row) {
    ++valuesVersion_;
    if (!controlsDisabled())
        emit rowChanged(row);
}

} // namespace db
