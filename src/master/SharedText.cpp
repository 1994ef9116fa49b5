#include "SharedText.h"

#include "SharedWrite.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <QRegularExpression>

namespace master {

namespace {

// Code page 932 and JIS X 0208 read these byte codes as different characters.
struct FormPair {
    char16_t cp932;
    char16_t jis;
};
constexpr FormPair kFormPairs[] = {
    {u'\uFF5E', u'\u301C'}, // 0x8160 ～ 〜
    {u'\uFF0D', u'\u2212'}, // 0x817C － −
    {u'\u2225', u'\u2016'}, // 0x8161 ∥ ‖
    {u'\uFFE0', u'\u00A2'}, // 0x8191 ￠ ¢
    {u'\uFFE1', u'\u00A3'}, // 0x8192 ￡ £
    {u'\uFFE2', u'\u00AC'}, // 0x81CA ￢ ¬
};

bool IsRefusedText(const db::Error& e) {
    return e.text().contains(QStringLiteral("transliterate"), Qt::CaseInsensitive);
}

} // namespace

QString ToJisX0208Forms(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        for (const FormPair& pair : kFormPairs)
            if (c.unicode() == pair.cp932)
                c = QChar(pair.jis);
    return out;
}

SharedTexts::SharedTexts(db::Statement& shared) {
    shared.close();
    shared.clear();
    shared.add("select rdb$character_set_name from rdb$database");
    shared.open();
    characterSet_ = shared.field(0).asString().trimmed().toUpper();
    shared.close();
    jisX0208_ = characterSet_ == QStringLiteral("SJIS_0208");
}

QVariant SharedTexts::toShared(const QVariant& held) const {
    if (held.isNull())
        return db::Statement::nullOf(QMetaType::QString);
    const QString text = held.toString();
    return jisX0208_ ? ToJisX0208Forms(text) : text;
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
