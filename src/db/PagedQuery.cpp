#include "PagedQuery.h"

#include "Connection.h"

namespace db {

PagedQuery::PagedQuery(Connection& connection) : connection_(connection), statement_(connection) {}

void PagedQuery::setLines(const QStringList& lines) {
    close();
    lines_ = lines;
    values_.clear();
}

void PagedQuery::bind(const QString& name, const QVariant& value) {
    values_[name] = value;
}

void PagedQuery::open(int firstPage) {
    close();
    statement_.setLines(lines_);
    for (auto it = values_.cbegin(); it != values_.cend(); ++it)
        statement_.bind(it.key(), it.value());
    statement_.open();
    openGeneration_ = connection_.generation();
    for (int i = 0; i < statement_.fieldCount(); ++i)
        fields_.push_back({statement_.fieldName(i).toUpper(),
                           static_cast<QMetaType::Type>(statement_.fieldType(i).id())});
    open_ = true;
    fetch(firstPage);
}

void PagedQuery::close() {
    statement_.close();
    open_ = false;
    fields_.clear();
    // Gives the memory back: a long list scrolled through should not stay resident.
    std::vector<std::vector<QVariant>>().swap(rows_);
}

bool PagedQuery::cursorLost() const {
    // A reconnect hands out new handles, and an old statement handle may then name another
    // statement: the cursor must not be touched again.
    return !connection_.isConnected() || connection_.generation() != openGeneration_;
}

int PagedQuery::fetch(int count) {
    if (atEnd())
        return 0;
    if (cursorLost()) {
        statement_.close();
        return 0;
    }
    const int fields = fieldCount();
    int fetched = 0;
    try {
        for (; fetched < count && !statement_.eof(); ++fetched) {
            std::vector<QVariant> row;
            row.reserve(fields);
            for (int i = 0; i < fields; ++i)
                row.push_back(statement_.field(i).value());
            rows_.push_back(std::move(row));
            statement_.next();
        }
    } catch (...) {
        statement_.close();
        throw;
    }
    // All rows are here: the select's transaction is not kept open for nothing.
    if (statement_.eof())
        statement_.close();
    return fetched;
}

int PagedQuery::fieldIndex(const QString& name) const {
    const QString upper = name.toUpper();
    for (int i = 0; i < fieldCount(); ++i)
        if (fields_[i].name == upper)
            return i;
    return -1;
}

Field PagedQuery::field(int row, const QString& name) const {
    const int index = fieldIndex(name);
    return index < 0 ? Field() : Field(rows_[row][index]);
}

} // namespace db
