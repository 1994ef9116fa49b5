#pragma once

#include <QString>
#include <optional>

namespace db {
class Connection;
class Statement;
} // namespace db

namespace data {

// The default character set of the database `statement` runs on, upper case ("UTF8",
// "SJIS_0208"). The statement is closed afterwards.
QString CharacterSetOf(db::Statement& statement);

// Typed texts searched for in the text columns of the shared master. In an SJIS_0208 database
// the code-page-932 forms a Windows input types become the JIS X 0208 forms the writers store,
// and the columns are compared in Unicode: a character the database cannot hold finds nothing
// instead of failing the search.
class SharedSearch {
public:
    // Reads the shared database's character set (a statement of its own on `shared`).
    explicit SharedSearch(db::Connection& shared);

    // The widest text a pattern or a compared column is cast to: the longest VARCHAR in UTF8.
    static constexpr int kLongestText = 8191;

    // A typed text or a LIKE pattern as the search is to bind it.
    QString text(const QString& typed) const;
    // "%form%" as the search is to bind it, runs of % made one (they match the same); nothing
    // when it is longer than kLongestText. Such a pattern needs more characters than half its
    // length, far more than any name or remark holds, so it finds nothing.
    std::optional<QString> containing(const QString& form) const;
    // "<column> like <the pattern bound as parameter>", the pattern up to `length` characters.
    QString like(const QString& column, const QString& parameter, int length) const;

private:
    bool unicode_ = true;
    bool jisX0208_ = false;
};

} // namespace data
