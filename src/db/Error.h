#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// The one error type of the data layer. It carries the engine's own message text,
// which the error box shows unchanged.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Engine,
        // The connection was found gone and has been dropped: the next statement connects anew.
        ConnectionLost,
        // A statement waited longer than its connection allows for rows another attachment holds.
        WaitTooLong,
        // The user stopped the command; what it had written in its transaction is rolled back.
        Stopped,
        // The program is ending: the command is given up without a message.
        Ended,
    };

    explicit Error(const QString& text, Kind kind = Kind::Engine)
        : std::runtime_error(text.toStdString()), text_(text), kind_(kind) {}
    const QString& text() const { return text_; }
    Kind kind() const { return kind_; }

private:
    QString text_;
    Kind kind_;
};

} // namespace db
