#include "SettingsFile.h"

#include "db/Error.h"
#include "platform/AnsiText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace data {

namespace {

QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar('\r') || c == QChar('\n')) {
            lines << current;
            current.clear();
            pending = false;
            if (c == QChar('\r') && i + 1 < text.size() && text[i + 1] == QChar('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    // A final line break ends the last line; it does not start an empty one.
    if (pending)
        lines << current;
    return lines;
}

} // namespace

QStringList ReadSettingsLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("設定ファイル %1 を読めません: %2")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        bool ok = false;
        text = platform::FromCp932(bytes, &ok);
        if (!ok)
            throw db::Error(QStringLiteral("設定ファイル %1 の文字コードを読めません"
                                           "（UTF-8 でも Shift-JIS でもありません）。")
                                .arg(QFileInfo(path).fileName()));
    }
    if (text.contains(QChar(0)))
        throw db::Error(QStringLiteral("設定ファイル %1 に不正な文字が含まれています。")
                            .arg(QFileInfo(path).fileName()));
    return SplitLines(text);
}

QStringList SplitCommaText(const QString& text) {
    QStringList items;
    // Like the C string it once was, the text ends at its first NUL.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    auto isBlank = [&](qsizetype i) {
        return i < n && text[i].unicode() >= 1 && text[i] <= QChar(' ');
    };
    qsizetype i = 0;
    while (isBlank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == QChar('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QChar('"')) {
                    if (i + 1 < n && text[i + 1] == QChar('"')) {
                        item += QChar('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] > QChar(' ') && text[i] != QChar(','))
                item += text[i++];
        }
        items << item;
        while (isBlank(i))
            ++i;
        if (i < n && text[i] == QChar(',')) {
            if (i + 1 == n)
                items << QString();
            do
                ++i;
            while (isBlank(i));
        }
    }
    return items;
}

QString RewriteSuiteFolder(const QString& line) {
    QString result = line;
    for (const char drive : {'C', 'D', 'E', 'F', 'G'})
        result.replace(QStringLiteral("\\%1\\").arg(QChar(drive)), QStringLiteral("\\"),
                       Qt::CaseInsensitive);
    return result;
}

} // namespace data
