#include "SharedText.h"

#include "SharedWrite.h"
#include "data/SharedSearch.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "util/Text.h"

#include <QRegularExpression>

namespace master {

namespace {

bool IsRefusedText(const db::Error& e) {
    return e.text().contains(QStringLiteral("transliterate"), Qt::CaseInsensitive);
}

} // namespace

SharedTexts::SharedTexts(db::Statement& shared) : characterSet_(data::CharacterSetOf(shared)) {
    jisX0208_ = characterSet_ == QStringLiteral("SJIS_0208");
}

QVariant SharedTexts::toShared(const QVariant& held) const {
    if (held.isNull())
        return db::Statement::nullOf(QMetaType::QString);
    const QString text = held.toString();
    return jisX0208_ ? util::ToJisX0208Forms(text) : text;
}

void SharedTexts::write(db::Statement& statement, const QStringList& lines, QVariantMap values,
                        int rowNumber, const QList<TextColumn>& texts) const {
    for (const TextColumn& column : texts)
        values[column.field] = toShared(values.value(column.field));
    try {
        Run(statement, lines, values);
    } catch (const db::Error& e) {
        if (!IsRefusedText(e))
            throw;
        for (const TextColumn& column : texts) {
            const QString refused =
                firstRefusedCharacter(statement, values.value(column.field).toString());
            if (!refused.isEmpty())
                throw db::Error(
                    QStringLiteral("%1 行目の「%2」にある文字「%3」は、共有データベースの"
                                   "文字コード（%4）では保存できません。登録は行っていません。"
                                   "この文字を別の文字に置き換えてから、もう一度登録して"
                                   "ください。\n\n")
                        .arg(rowNumber)
                        .arg(column.title, refused, characterSet_) +
                    e.text());
        }
        throw;
    }
}

QString SharedTexts::firstRefusedCharacter(db::Statement& statement, const QString& text) const {
    // The name is the database's own, but it goes into the statement text: only a plain name.
    static const QRegularExpression plainName(QStringLiteral("^[A-Z0-9_]+$"));
    if (!plainName.match(characterSet_).hasMatch())
        return {};
    for (const char32_t code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        try {
            statement.close();
            statement.clear();
            statement.add("select cast(:C as varchar(1) character set " + characterSet_ +
                          ") from rdb$database");
            statement.bind("C", character);
            statement.open();
            statement.close();
        } catch (const db::Error& e) {
            if (IsRefusedText(e))
                return character;
            throw;
        }
    }
    return {};
}

} // namespace master
