#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// The words the sample suite database is made of. Everything here can be stored in a
// SJIS_0208 database; the few texts that cannot come only from ExtendedMembers().
namespace sampledb::text {

// A priced line that details and members are made of. Prices are kept in sen (1/100 yen)
// so that the amounts can be checked in integers.
struct Entry {
    int kamoku = 0;
    QString name;
    QString unit;
    qint64 priceSen = 0;
    QStringList variants;
};

// A kind of summary row of a category, with its unit and the specifications it comes in.
struct Work {
    QString name;
    QString unit;
    QStringList variants;
};

struct Category {
    int bui = 0;
    QString name;
    std::vector<Work> works;
    std::vector<Entry> entries; // materials, subcontracting and expenses
    std::vector<Entry> labour;  // trades, priced per man-day
};

// In the stored order of the category list.
const std::vector<Category>& Categories();
// Sundries any summary may carry.
const std::vector<Entry>& CommonEntries();

QStringList SummaryRemarks();
// Remarks of detail rows by cost class (the hundreds of KAMOKU); a null string stands for
// NULL, an empty one for an empty text.
QStringList DetailRemarks(int kamokuClass);
QStringList MemberRemarks();
// Pack units longer than a detail's unit column takes.
QStringList PackUnits();
// The unit lookup, in its sort order.
QStringList Units();

// A hand-written member with the oddities a real master collects. Null strings are NULL,
// negative prices are NULL.
struct Member {
    int kamoku = 0;
    QString name01;
    QString name02;
    QString tani;
    qint64 costSen = -1;
    qint64 sellSen = -1;
    qint64 listSen = -1;
    bool endDated = false;
};

std::vector<Member> SpecialMembers();
// Members whose texts hold characters a SJIS_0208 database rejects, each with the form that
// replaces it there.
struct ExtendedMember {
    Member extended;
    Member jis;
};
std::vector<ExtendedMember> ExtendedMembers();

} // namespace sampledb::text
