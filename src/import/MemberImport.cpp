#include "MemberImport.h"

#include "TForm_buzai_K.h"
#include "data/TDM2.h"
#include "data/WorkTables.h"
#include "db/Connection.h"

#include <algorithm>
#include <vector>

namespace {

// The rows after the cursor move this far down while the members take their places; with
// more members than that the shift grows, so the numbers never meet.
constexpr int kShift = 9999;

void Run(db::Statement& up, const QStringList& lines) {
    up.setLines(lines);
    up.execute();
}

struct Member {
    QVariant kamoku, name01, name02, kin01, kin02, tan;
};

std::vector<Member> ReadPick(db::Statement& source) {
    source.close();
    source.clear();
    source.add("Select * from BUSAI_SEL");
    source.add("order by CNT");
    source.open();
    std::vector<Member> members;
    for (; !source.eof(); source.next())
        members.push_back({source.field("KAMOKU").value(), source.field("NAME01").value(),
                           source.field("NAME02").value(), source.field("KIN_01").value(),
                           source.field("KIN_02").value(), source.field("TAN").value()});
    source.close();
    return members;
}

void InsertMembers(TDM2& dm, int p) {
    db::Statement& up = dm.FDQ_UP;
    const std::vector<Member> members = ReadPick(dm.FDQ_UP2);
    const int shift = std::max(kShift, static_cast<int>(members.size()));
    Run(up, {"Delete from MAS_03W"});
    Run(up, {"Insert into MAS_03W select * from MAS_03 order by CNT"});
    Run(up, {"UPDATE MAS_03W set CNT=CNT+" + QString::number(shift) +
             " where CNT>=" + QString::number(p)});

    const QVariant nullInt = db::Statement::nullOf(QMetaType::Int);
    const QVariant nullDouble = db::Statement::nullOf(QMetaType::Double);
    int n = p;
    for (const Member& m : members) {
        up.close();
        up.clear();
        for (const QString& line : data::InsertLines(data::kDetailList, "MAS_03W"))
            up.add(line);
        up.bind("CNT", n++);
        up.bind("BUI", nullInt);
        up.bind("BANGOU", nullInt);
        up.bind("KAMOKU", m.kamoku);
        up.bind("NAME_01", m.name01);
        up.bind("NAME_02", m.name02);
        up.bind("KIN_01", m.kin01);
        up.bind("KIN_02", m.kin02);
        up.bind("KIN_03", nullDouble);
        up.bind("KIN_04", nullDouble);
        up.bind("TAN_SUU", nullDouble);
        up.bind("TAN", m.tan);
        up.execute();
    }
}

// Back into MAS_03 numbered 1..n; rows without name, remark and unit are left behind.
void CopyBack(TDM2& dm) {
    db::Statement& up = dm.FDQ_UP;
    db::Statement& source = dm.FDQ_UP2;
    Run(up, {"Delete from MAS_03"});
    source.close();
    source.clear();
    source.add("Select * from MAS_03W");
    source.add("where NAME_01 is not null or NAME_02 is not null or TAN is not null");
    source.add("order by CNT");
    source.open();
    int n = 1;
    for (; !source.eof(); source.next()) {
        up.close();
        up.clear();
        for (const QString& line : data::InsertLines(data::kDetailList, "MAS_03"))
            up.add(line);
        up.bind("CNT", n++);
        for (const QString& column : data::kDetailList.columns)
            up.bind(column, source.field(column).value());
        up.execute();
    }
    source.close();
}

} // namespace

void ImportMembers(TDM2& dm, TForm_buzai_K& picker) {
    if (picker.exec() == 1) {
        const int p = std::max(1, dm.FDQ_3.recNo());
        dm.FDQ_3.close();
        try {
            db::Transaction transaction(dm.FDConnection_L);
            InsertMembers(dm, p);
            CopyBack(dm);
            transaction.commit();
        } catch (...) {
            // Rolled back: the list is as it was, so the grid shows it again. The first error
            // is the one the user needs to see.
            dm.FDQ_UP2.close();
            try {
                dm.FDQ_3.open();
                dm.FDQ_3.moveTo(p);
            } catch (...) {
            }
            throw;
        }
        dm.FDQ_3.open();
        dm.FDQ_3.moveTo(p);
    }
    dm.FDConnection1.close();
}
