#pragma once

#include <QString>
#include <QVariant>

namespace db {

// One value read from a row, with the program's conversions: integers from text give 0 for
// anything that is not an integer, amounts are read the way a typed amount is read.
class Field {
public:
    Field() = default;
    explicit Field(QVariant value) : value_(std::move(value)) {}

    const QVariant& value() const { return value_; }
    bool isNull() const { return value_.isNull(); }
    QString asString() const;
    int asInteger() const;
    double asFloat() const;

private:
    QVariant value_;
};

} // namespace db
