#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDM2;

namespace master {

// A list row's member: name, description and unit as they are, null and empty being one value.
QString ListMemberKey(const QVariant& name01, const QVariant& name02, const QVariant& tan);

// Which values of the revision list a price import changed, by member, kept until the list is
// loaded or written again, so that the grid can mark them.
class PriceMarks {
public:
    enum Column { Kamoku = 1, Cost = 2, Price = 4 };

    void clear() { marks_.clear(); }
    bool isEmpty() const { return marks_.isEmpty(); }
    void add(const QString& memberKey, int columns) { marks_[memberKey] |= columns; }
    // The columns marked for a member (0: none).
    int columnsOf(const QString& memberKey) const { return marks_.value(memberKey); }

private:
    QHash<QString, int> marks_;
};

// A file row the import could not use: its line in the file, its cells and the reason.
struct PriceImportProblem {
    int line = 0;
    QStringList cells;
    QString reason;
    bool error = false; // a bad value rather than no matching member
};

struct PriceImportResult {
    int rowsRead = 0; // rows of prices, the header and empty lines left out
    int listRowsChanged = 0;
    int unmatched = 0;
    int errors = 0;
    QStringList header;
    QList<PriceImportProblem> problems; // in file order
    bool utf8 = false;                  // the file's encoding, else code page 932
};

// Reads a price list (CSV, code page 932 or UTF-8, with a header row naming 名称, 摘要, 単位
// and 原価 and/or 単価, 科目 optional) into the loaded revision list (FDQ_0): every list row
// whose name, description and unit equal a file row's (blanks at either end left out where
// no list row holds the texts exactly) takes the prices and cost category the file gives,
// except where the list already shows that value. Nothing is written to the
// shared master. A file that cannot be read as a whole throws db::Error with the reason and
// leaves the list as it was; so does a failing write of the local list.
PriceImportResult ImportPriceList(TDM2& dm, const QString& fileName, PriceMarks& marks);

// Where the rows the import could not use are offered to be saved: beside the price list.
QString ProblemFileName(const QString& priceList);
// Those rows as CSV lines: a header ("行", the file's header, "理由") and one line per row.
// Texts a spreadsheet would run are written so that they open as text.
QList<QStringList> ProblemLines(const PriceImportResult& result);

} // namespace master
