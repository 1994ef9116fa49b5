#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// The one error type of the data layer. It carries the engine's own message text,
// which the error box shows unchanged.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace db
