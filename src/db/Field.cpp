#include "Field.h"

#include "util/Numbers.h"

namespace db {

QString Field::asString() const {
    if (value_.isNull())
        return {};
    if (value_.typeId() == QMetaType::Double)
        return util::FloatToText(value_.toDouble());
    return value_.toString();
}

int Field::asInteger() const {
    if (value_.isNull())
        return 0;
    switch (value_.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value_.toInt();
    default:
        return util::TextToInt(asString());
    }
}

double Field::asFloat() const {
    if (value_.isNull())
        return 0.0;
    switch (value_.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        return value_.toDouble();
    default:
        return util::ParseAmount(value_.toString());
    }
}

} // namespace db
