#include "SharedSearch.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "util/Text.h"

#include <QRegularExpression>

namespace data {

QString CharacterSetOf(db::Statement& statement) {
    statement.close();
    statement.clear();
    statement.add("select rdb$character_set_name from rdb$database");
    statement.open();
    const QString name = statement.field(0).asString().trimmed().toUpper();
    statement.close();
    return name;
}

SharedSearch::SharedSearch(db::Connection& shared) {
    db::Statement statement(shared);
    const QString characterSet = CharacterSetOf(statement);
    unicode_ =
        characterSet == QStringLiteral("UTF8") || characterSet == QStringLiteral("UNICODE_FSS");
    jisX0208_ = characterSet == QStringLiteral("SJIS_0208");
}

QString SharedSearch::text(const QString& typed) const {
    return jisX0208_ ? util::ToJisX0208Forms(typed) : typed;
}

std::optional<QString> SharedSearch::containing(const QString& form) const {
    QString pattern = text('%' + form + '%');
    pattern.replace(QRegularExpression(QStringLiteral("%%+")), QStringLiteral("%"));
    if (pattern.size() > kLongestText)
        return std::nullopt;
    return pattern;
}

QString SharedSearch::like(const QString& column, const QString& parameter, int length) const {
    // The pattern is bound in Unicode; cast to the column's character set it would fail on a
    // character that set lacks, so such a column is compared in Unicode instead.
    const QString pattern =
        QStringLiteral("cast(:%1 as varchar(%2) character set UTF8)").arg(parameter).arg(length);
    if (unicode_)
        return column + " like " + pattern;
    return QStringLiteral("cast(%1 as varchar(%2) character set UTF8) like %3")
        .arg(column)
        .arg(kLongestText)
        .arg(pattern);
}

} // namespace data
