#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace db {
class Statement;
}

namespace master {

// A text column of a row written to the shared master, with its title as the user sees it.
struct TextColumn {
    QString field;
    QString title;
};

// How every writer of the shared master stores texts. The shared database's character set is
// read once per command; in an SJIS_0208 database the code-page-932 forms are stored as their
// JIS X 0208 equivalents, and a character the database cannot hold at all (①, №, 髙) is
// reported naming the row, the column and the character, above the engine's own text.
class SharedTexts {
public:
    // Reads the character set of the database that `shared` runs on; call inside the
    // command's shared transaction.
    explicit SharedTexts(db::Statement& shared);

    const QString& characterSet() const { return characterSet_; }

    // A text as held in a list, as the shared database is to store it: null stays null and
    // an empty text stays empty.
    QVariant toShared(const QVariant& held) const;

    // Runs one row's statement (as master::Run) with the given text columns passed through
    // toShared. rowNumber is the row's number as its list shows it.
    void write(db::Statement& statement, const QStringList& lines, QVariantMap values,
               int rowNumber, const QList<TextColumn>& texts) const;

private:
    // The first character of `text` the database refuses, asked of the engine itself;
    // empty when it takes them all.
    QString firstRefusedCharacter(db::Statement& statement, const QString& text) const;

    QString characterSet_;
    bool jisX0208_ = false;
};

} // namespace master
