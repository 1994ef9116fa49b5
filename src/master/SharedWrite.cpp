#include "SharedWrite.h"

#include "MasterCommands.h"
#include "SharedText.h"
#include "data/TDM2.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "util/Numbers.h"

namespace master {

void Run(db::Statement& statement, const QStringList& lines, const QVariantMap& values) {
    statement.close();
    statement.clear();
    for (const QString& line : lines)
        statement.add(line);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        statement.bind(it.key(), it.value());
    statement.execute();
}

void InSharedTransaction(db::Connection& shared, const std::function<void()>& writes) {
    try {
        db::Transaction transaction(shared);
        writes();
        transaction.commit();
    } catch (const db::Error& e) {
        const QString text = e.text();
        if (text.contains("update conflicts with concurrent update") || text.contains("deadlock") ||
            text.contains("lock conflict"))
            throw db::Error(QStringLiteral("他の端末が同じマスターを同時に更新したため、"
                                           "登録を取り消しました。内容を確認して、"
                                           "もう一度登録してください。\n\n") +
                            text);
        throw;
    }
}

void LockCategory(db::Statement& statement, int bui) {
    Run(statement, {"update MAS_BUI set BUI = BUI", "where BUI=" + util::IntToText(bui)});
}

void RewriteSharedCategories(db::Statement& local, db::Statement& shared) {
    const SharedTexts texts(shared);
    Run(shared, {"Delete from MAS_BUI"});
    local.close();
    local.clear();
    local.add("select * from MAS_01W order by CNT");
    local.open();
    int n = 1;
    for (; !local.eof(); local.next(), ++n)
        texts.write(shared,
                    {"Insert into MAS_BUI", "(CNT,", "BUI,", "NAME_01)", "Values", "(:CNT,",
                     ":BUI,", ":NAME_01)"},
                    {{"CNT", n},
                     {"BUI", local.field("BUI").value()},
                     {"NAME_01", local.field("NAME_01").value()}},
                    n, {{"NAME_01", QStringLiteral("区分名")}});
    local.close();
}

void ChangeCategoryList(TDM2& dm, const MasterHost& host, const std::function<void()>& localWrites,
                        const std::function<void()>& sharedWrites) {
    db::Transaction local(dm.FDConnection_L);
    dm.FDQ_1.close();
    dm.FDQ_1.setSql({"select * from MAS_01W order by CNT"});
    try {
        localWrites();
        InSharedTransaction(dm.FDConnection1, [&] {
            sharedWrites();
            RewriteSharedCategories(dm.FDQ_UP, dm.FDQ_KORVANTE);
        });
    } catch (...) {
        dm.FDQ_UP.close();
        local.rollback();
        dm.FDQ_1.open();
        throw;
    }
    local.commit();
    host.loadCategories();
}

QString AmountText(double value) {
    return util::FloatToText(value);
}

} // namespace master
