#include "Csv.h"

namespace util {

namespace {

bool RunsAsFormula(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// Apostrophes from the start, then a character that starts a formula.
bool GuardedShape(const QString& text, qsizetype apostrophes) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char('\''))
        ++i;
    return i >= apostrophes && i < text.size() && RunsAsFormula(text[i]);
}

} // namespace

QString FormulaSafeText(const QString& text) {
    return GuardedShape(text, 0) ? QLatin1Char('\'') + text : text;
}

QString FromFormulaSafeText(const QString& cell) {
    return GuardedShape(cell, 1) ? cell.mid(1) : cell;
}

CsvParse ParseCsv(QStringView text) {
    CsvParse parse;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        CsvRecord record;
        record.line = line;
        QString cell;
        bool recordEnded = false;
        while (!recordEnded) {
            cell.clear();
            if (i < n && text[i] == QLatin1Char('"')) {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        parse.error = QStringLiteral("引用符（\"）で始まるセルが閉じていません");
                        parse.errorLine = opened;
                        return parse;
                    }
                    const QChar c = text[i];
                    if (c == QLatin1Char('"')) {
                        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                            cell += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') &&
                         !(i + 1 < n && text[i + 1] == QLatin1Char('\n'))))
                        ++line;
                    cell += c;
                    ++i;
                }
            }
            // Unquoted text, or whatever follows a closing quote up to the separator.
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\n') &&
                   text[i] != QLatin1Char('\r'))
                ++i;
            cell += text.mid(start, i - start);
            record.cells << cell;
            if (i >= n) {
                recordEnded = true;
            } else if (text[i] == QLatin1Char(',')) {
                ++i;
            } else {
                if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                ++i;
                ++line;
                recordEnded = true;
            }
        }
        parse.records << record;
    }
    return parse;
}

} // namespace util
