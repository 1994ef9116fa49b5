// The price import of the revision list: a CSV price list read whole, matched with the list
// rows by name, description and unit, and the changed prices written into the local list in
// one local transaction.
#include "PriceImport.h"

#include "data/TDM2.h"
#include "data/WorkTables.h"
#include "db/Error.h"
#include "platform/AnsiText.h"
#include "util/Csv.h"
#include "util/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace master {

namespace {

// A price list of every member of a large master is a few megabytes; anything far above is
// not a price list, and reading it whole would only exhaust memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

const QString kName = QStringLiteral("名称");
const QString kDescription = QStringLiteral("摘要");
const QString kUnit = QStringLiteral("単位");
const QString kCost = QStringLiteral("原価");
const QString kPrice = QStringLiteral("単価");
const QString kKamoku = QStringLiteral("科目");

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void FileFails(const QString& fileName, const QString& reason) {
    throw db::Error(
        QStringLiteral("単価表 %1 を読み込めませんでした。\n%2\n一覧は変わっていません。")
            .arg(Shown(fileName), reason));
}

// Formats the program knows to be no CSV text, by their first bytes.
bool LooksLikeAnotherFormat(const QByteArray& bytes) {
    static const QByteArray signatures[] = {
        QByteArray("PK\x03\x04", 4),                    // workbooks of today's spreadsheets (zip)
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), // older workbooks
        QByteArray("%PDF")};
    for (const QByteArray& signature : signatures)
        if (bytes.startsWith(signature))
            return true;
    // UTF-16 text starts with its byte-order mark; other text of it and binary files hold zero
    // bytes. No CSV text the program reads does.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0');
}

struct DecodedText {
    QString text;
    bool utf8 = false;
};

// UTF-8 when the bytes are valid UTF-8 (with or without a byte-order mark), else code page
// 932; bytes that are neither name their line.
DecodedText Decode(const QString& fileName, const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text, true};
    bool ok = true;
    text = platform::FromCp932(bytes, &ok);
    if (ok)
        return {text, false};
    int line = 1;
    for (const QByteArray& bytesOfLine : bytes.split('\n')) {
        platform::FromCp932(bytesOfLine, &ok);
        if (!ok)
            break;
        ++line;
    }
    FileFails(fileName, QStringLiteral("%1 行目に、Shift-JIS（コードページ 932）としても UTF-8 "
                                       "としても読めない文字があります。")
                            .arg(line));
}

struct PriceList {
    QStringList header;
    QList<util::CsvRecord> rows;
    bool utf8 = false;
};

PriceList ReadPriceList(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists())
        FileFails(fileName, QStringLiteral("ファイルが見つかりません。"));
    if (info.isDir())
        FileFails(fileName, QStringLiteral("同じ名前のフォルダがあります。"));
    if (info.size() > kMaxFileBytes)
        FileFails(fileName, QStringLiteral("ファイルが大きすぎます（%1 MB）。単価表として読める"
                                           "のは %2 MB までです。")
                                .arg(info.size() / (1024 * 1024))
                                .arg(kMaxFileBytes / (1024 * 1024)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        FileFails(fileName, QStringLiteral("ファイルを開けません（%1）。").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        FileFails(fileName, QStringLiteral("ファイルを読めません（%1）。").arg(file.errorString()));
    if (bytes.isEmpty())
        FileFails(fileName, QStringLiteral("ファイルが空です。"));
    if (LooksLikeAnotherFormat(bytes))
        FileFails(fileName, QStringLiteral("CSV ファイルではありません。表計算ソフトで作った表は"
                                           "「CSV（コンマ区切り）」の形式で保存してください。"));
    const DecodedText decoded = Decode(fileName, bytes);
    util::CsvParse parse = util::ParseCsv(decoded.text);
    if (!parse.error.isEmpty())
        FileFails(fileName, QStringLiteral("%1 行目: %2。").arg(parse.errorLine).arg(parse.error));
    PriceList list;
    list.utf8 = decoded.utf8;
    if (parse.records.isEmpty())
        FileFails(fileName, QStringLiteral("ファイルが空です。"));
    for (const QString& cell : parse.records.constFirst().cells)
        list.header << TrimBlanks(cell);
    parse.records.removeFirst();
    list.rows = std::move(parse.records);
    return list;
}

// The columns of the header row that the import reads; -1 for one that is not there.
struct Columns {
    int name = -1;
    int description = -1;
    int unit = -1;
    int cost = -1;
    int price = -1;
    int kamoku = -1;
};

Columns FindColumns(const QString& fileName, const QStringList& header) {
    Columns columns;
    const std::pair<const QString*, int*> wanted[] = {
        {&kName, &columns.name},   {&kDescription, &columns.description},
        {&kUnit, &columns.unit},   {&kCost, &columns.cost},
        {&kPrice, &columns.price}, {&kKamoku, &columns.kamoku}};
    for (const auto& [title, column] : wanted) {
        *column = static_cast<int>(header.indexOf(*title));
        if (*column >= 0 && header.lastIndexOf(*title) != *column)
            FileFails(fileName,
                      QStringLiteral("1 行目の見出し「%1」が二つ以上の列にあります。").arg(*title));
    }
    QStringList missing;
    for (const auto& [title, column] : wanted)
        if (*column < 0 && (title == &kName || title == &kDescription || title == &kUnit))
            missing << QStringLiteral("「%1」").arg(*title);
    if (columns.cost < 0 && columns.price < 0)
        missing << QStringLiteral("「原価」か「単価」");
    if (!missing.isEmpty())
        FileFails(fileName,
                  QStringLiteral("1 行目が見出し行になっていません（足りない見出し: %1）。"
                                 "見出し行には「名称」「摘要」「単位」と、「原価」"
                                 "「単価」の少なくとも一方が要ります。")
                      .arg(missing.join(QStringLiteral("、"))));
    return columns;
}

// What one file row asks for; a value not given (no column, or an empty cell) stays as it is.
struct Wanted {
    std::optional<int> kamoku;
    std::optional<double> cost;
    std::optional<double> price;
};

bool SameValue(const QVariant& a, const QVariant& b) {
    return a.isNull() == b.isNull() && (a.isNull() || a.toDouble() == b.toDouble());
}

QString Cell(const QStringList& cells, int column) {
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

// Reads the values of a row; the reasons it cannot be used go to `reasons`.
Wanted ReadWanted(const QStringList& cells, const Columns& columns, QStringList& reasons) {
    Wanted wanted;
    const auto amount = [&](int column, const QString& title, std::optional<double>& into) {
        const QString text = TrimBlanks(Cell(cells, column));
        if (text.isEmpty())
            return;
        if (!util::IsAmountText(text)) {
            reasons << QStringLiteral("%1「%2」が数値ではありません").arg(title, text);
            return;
        }
        into = util::ParseAmount(text);
    };
    amount(columns.cost, kCost, wanted.cost);
    amount(columns.price, kPrice, wanted.price);
    const QString kamoku = TrimBlanks(Cell(cells, columns.kamoku));
    if (!kamoku.isEmpty()) {
        const int code = util::TextToInt(kamoku);
        if ((code == 0 && kamoku != QLatin1String("0")) ||
            code < std::numeric_limits<qint16>::min() || code > std::numeric_limits<qint16>::max())
            reasons << QStringLiteral("科目「%1」が登録できる整数ではありません").arg(kamoku);
        else
            wanted.kamoku = code;
    }
    return wanted;
}

// A list value the file's value leaves as it is: the value itself, or the value the grid shows
// for it (a spreadsheet gives back 1,235 or 1235 for 1234.56 shown as 1,235).
bool Keeps(const db::Dataset& list, int row, int field, double value) {
    const QVariant stored = list.value(row, field);
    if (!stored.isNull() && stored.toDouble() == value)
        return true;
    return util::ParseAmount(list.displayText(row, field)) == value;
}

QString TrimmedKey(const QVariant& name01, const QVariant& name02, const QVariant& tan) {
    const auto text = [](const QVariant& v) {
        return v.isNull() ? QString() : TrimBlanks(v.toString());
    };
    return text(name01) + QChar(0x1f) + text(name02) + QChar(0x1f) + text(tan);
}

} // namespace

QString ListMemberKey(const QVariant& name01, const QVariant& name02, const QVariant& tan) {
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    return text(name01) + QChar(0x1f) + text(name02) + QChar(0x1f) + text(tan);
}

PriceImportResult ImportPriceList(TDM2& dm, const QString& fileName, PriceMarks& marks) {
    const PriceList file = ReadPriceList(fileName);
    const Columns columns = FindColumns(fileName, file.header);

    db::Dataset& list = dm.FDQ_0;
    if (!list.isActive())
        throw db::Error(QStringLiteral("単価を取り込む一覧がありません。先に「読込」で一覧を"
                                       "読み込んでください。"));
    // A value still being typed belongs to its row before the rows are read.
    list.post();
    const int name01 = list.fieldIndex("NAME_01");
    const int name02 = list.fieldIndex("NAME_02");
    const int tan = list.fieldIndex("TAN");
    const int fieldOf[] = {list.fieldIndex("KAMOKU"), list.fieldIndex("KIN_01"),
                           list.fieldIndex("KIN_02")};
    const qsizetype columnOf[] = {data::kDetailList.columns.indexOf("KAMOKU"),
                                  data::kDetailList.columns.indexOf("KIN_01"),
                                  data::kDetailList.columns.indexOf("KIN_02")};
    const int markOf[] = {PriceMarks::Kamoku, PriceMarks::Cost, PriceMarks::Price};

    // A file row goes to the list rows that hold its texts exactly; blanks at either end are
    // left out only where no list row does, so that a list holding both " 釘" and "釘" reads
    // its own export back as it is.
    QHash<QString, std::vector<int>> exactRows;
    QHash<QString, std::vector<int>> trimmedRows;
    for (int row = 0; row < list.recordCount(); ++row) {
        const QVariant n1 = list.value(row, name01);
        const QVariant n2 = list.value(row, name02);
        const QVariant t = list.value(row, tan);
        exactRows[ListMemberKey(n1, n2, t)].push_back(row);
        trimmedRows[TrimmedKey(n1, n2, t)].push_back(row);
    }

    PriceImportResult result;
    result.header = file.header;
    result.utf8 = file.utf8;
    // The list's rows with the values they take, in the order of the list's columns.
    std::vector<std::vector<QVariant>> rows = data::DatasetRows(list, data::kDetailList);
    std::vector<int> changedColumns(rows.size(), 0);
    // Per list row and value, the file line that set it: a later line that wants another
    // value contradicts it.
    std::vector<std::array<int, 3>> setBy(rows.size(), {0, 0, 0});

    for (const util::CsvRecord& record : file.rows) {
        bool blank = true;
        for (const QString& cell : record.cells)
            blank = blank && TrimBlanks(cell).isEmpty();
        if (blank)
            continue;
        ++result.rowsRead;
        const auto text = [&](int column) {
            return util::FromFormulaSafeText(Cell(record.cells, column));
        };
        const QString name = text(columns.name);
        const QString description = text(columns.description);
        const QString unit = text(columns.unit);
        QStringList reasons;
        if (TrimBlanks(name).isEmpty() && TrimBlanks(description).isEmpty())
            reasons << QStringLiteral("名称と摘要が空です");
        const Wanted wanted = ReadWanted(record.cells, columns, reasons);
        const auto problem = [&](const QString& reason, bool error) {
            (error ? result.errors : result.unmatched) += 1;
            result.problems.append({record.line, record.cells, reason, error});
        };
        if (!reasons.isEmpty()) {
            problem(reasons.join(QStringLiteral("、")), true);
            continue;
        }
        const std::vector<int>* matched = nullptr;
        if (const auto exact = exactRows.constFind(ListMemberKey(name, description, unit));
            exact != exactRows.cend())
            matched = &*exact;
        else if (const auto trimmed = trimmedRows.constFind(TrimmedKey(name, description, unit));
                 trimmed != trimmedRows.cend())
            matched = &*trimmed;
        if (!matched) {
            problem(QStringLiteral("一覧に同じ名称・摘要・単位の部材がありません"), false);
            continue;
        }
        // The value each list row takes for each column the file gives.
        const std::optional<double> given[] = {wanted.kamoku ? std::optional<double>(*wanted.kamoku)
                                                             : std::nullopt,
                                               wanted.cost, wanted.price};
        const auto valueFor = [&](int row, int c) -> QVariant {
            if (c == 0)
                return list.value(row, fieldOf[0]).toInt() == *wanted.kamoku
                           ? list.value(row, fieldOf[0])
                           : QVariant(*wanted.kamoku);
            return Keeps(list, row, fieldOf[c], *given[c]) ? list.value(row, fieldOf[c])
                                                           : QVariant(*given[c]);
        };
        int contradicted = 0;
        for (int row : *matched)
            for (int c = 0; c < 3; ++c)
                if (given[c] && setBy[row][c] != 0 &&
                    !SameValue(rows[row][columnOf[c]], valueFor(row, c)))
                    contradicted = setBy[row][c];
        if (contradicted != 0) {
            problem(QStringLiteral("%1 行目と同じ部材に別の値があります").arg(contradicted), true);
            continue;
        }
        for (int row : *matched) {
            for (int c = 0; c < 3; ++c) {
                if (!given[c])
                    continue;
                setBy[row][c] = record.line;
                rows[row][columnOf[c]] = valueFor(row, c);
                if (!SameValue(rows[row][columnOf[c]], list.value(row, fieldOf[c])))
                    changedColumns[row] |= markOf[c];
            }
        }
    }

    for (int columnsChanged : changedColumns)
        result.listRowsChanged += columnsChanged != 0 ? 1 : 0;
    if (result.listRowsChanged == 0)
        return result;

    // The list is written whole, which also makes its table the list again when the detail tab
    // used it as scratch space meanwhile; a failure rolls the table back and leaves the rows
    // shown, cached edits included, as they were.
    {
        db::Transaction transaction(dm.FDConnection_L);
        data::ListRewrite(dm, data::kDetailList).fillScratch(rows);
        transaction.commit();
    }
    for (int row = 0; row < list.recordCount(); ++row)
        if (changedColumns[row] != 0)
            marks.add(ListMemberKey(list.value(row, name01), list.value(row, name02),
                                    list.value(row, tan)),
                      changedColumns[row]);
    const int former = list.recNo();
    list.close();
    list.open();
    list.moveTo(former);
    return result;
}

QString ProblemFileName(const QString& priceList) {
    const QFileInfo info(priceList);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_未反映.csv"));
}

QList<QStringList> ProblemLines(const PriceImportResult& result) {
    // A cell that is a number stays one; any other reads back as the text the file held.
    const auto safe = [](const QString& cell) {
        return util::IsAmountText(TrimBlanks(cell))
                   ? cell
                   : util::FormulaSafeText(util::FromFormulaSafeText(cell));
    };
    QList<QStringList> lines;
    QStringList header{QStringLiteral("行")};
    for (const QString& title : result.header)
        header << safe(title);
    lines << (header << QStringLiteral("理由"));
    for (const PriceImportProblem& problem : result.problems) {
        QStringList line{QString::number(problem.line)};
        for (qsizetype i = 0; i < std::max(problem.cells.size(), result.header.size()); ++i)
            line << safe(i < problem.cells.size() ? problem.cells[i] : QString());
        lines << (line << problem.reason);
    }
    return lines;
}

} // namespace master
