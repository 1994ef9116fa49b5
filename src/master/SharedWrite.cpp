#include "SharedWrite.h"

#include "MasterCommands.h"
#include "SharedText.h"
#include "Undo.h"
#include "data/TDM2.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/KeyedBatchUpdate.h"
#include "db/Statement.h"
#include "util/Numbers.h"

#include <QScopeGuard>
#include <algorithm>

namespace master {

bool IsConflict(const db::Error& e) {
    const QString& text = e.text();
    return e.kind() == db::Error::Kind::WaitTooLong || db::KeyedBatchUpdate::RowsGone(e) ||
           text.contains("update conflicts with concurrent update") || text.contains("deadlock") ||
           text.contains("lock conflict");
}

namespace {

const QString kConflict = QStringLiteral("他の端末が同じマスターを同時に更新したため、"
                                         "登録を取り消しました。内容を確認して、"
                                         "もう一度登録してください。\n\n");

const QString kListChanged =
    QStringLiteral("他の端末で区分マスターが変更されていたため、何も登録しませんでした。"
                   "最新の区分を読み込みましたので、確かめてからもう一度操作してください。");

using CategoryList = QList<QPair<int, QString>>;

CategoryList SharedCategoryList(db::Statement& shared) {
    shared.close();
    shared.clear();
    shared.add("select BUI, NAME_01 from MAS_BUI order by CNT");
    shared.open();
    CategoryList list;
    for (; !shared.eof(); shared.next())
        list.append({util::TextToInt(shared.field("BUI").asString()),
                     shared.field("NAME_01").value().toString()});
    shared.close();
    return list;
}

int MaxOf(db::Statement& statement, const QString& sql) {
    statement.close();
    statement.clear();
    statement.add(sql);
    statement.open();
    const int value = util::TextToInt(statement.field(0).asString());
    statement.close();
    return value;
}

struct ListChanged {};

} // namespace

int Run(db::Statement& statement, const QStringList& lines, const QVariantMap& values) {
    statement.close();
    statement.clear();
    for (const QString& line : lines)
        statement.add(line);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        statement.bind(it.key(), it.value());
    return statement.execute();
}

void InSharedTransaction(db::Connection& shared, const std::function<void()>& writes,
                         const QStringList& reservedTables) {
    try {
        db::Transaction transaction(shared, reservedTables);
        writes();
        transaction.commit();
    } catch (const db::Error& e) {
        if (IsConflict(e))
            throw db::Error(kConflict + e.text(), e.kind());
        throw;
    }
}

namespace {

int RunLock(db::Statement& statement, const QStringList& lines) {
    statement.setWaitBounded(true);
    const auto unbounded = qScopeGuard([&statement] { statement.setWaitBounded(false); });
    return Run(statement, lines);
}

} // namespace

bool LockCategory(db::Statement& statement, int bui) {
    return RunLock(statement,
                   {"update MAS_BUI set BUI = BUI", "where BUI=" + util::IntToText(bui)}) > 0;
}

void LockAllCategories(db::Statement& statement) {
    RunLock(statement, {"update MAS_BUI set CNT = CNT"});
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

int NextCategoryNumber(TDM2& dm) {
    const int local = MaxOf(dm.FDQ_UP, "select max(BUI) from MAS_01W");
    // Summaries and details may still carry a number MAS_BUI no longer lists.
    const int shared = MaxOf(dm.FDQ_KORVANTE2,
                             "select max(BUI) from (select BUI from MAS_BUI union all "
                             "select BUI from MAS_SIAGE01 union all select BUI from MAS_SIAGE02)");
    return std::max(local, shared) + 1;
}

void ChangeCategoryList(TDM2& dm, const MasterHost& host, const std::function<void()>& localWrites,
                        const std::function<void()>& sharedWrites, KeptWrite* kept) {
    db::Transaction local(dm.FDConnection_L);
    dm.FDQ_1.close();
    dm.FDQ_1.setSql({"select * from MAS_01W order by CNT"});
    // Shows the shared list again. After a failure the failure is what the user must read; a
    // load that fails as well (the server still away) leaves the list as the work table has it.
    auto reload = [&](bool quietly) {
        try {
            host.loadCategories();
        } catch (const db::Error&) {
            if (!dm.FDQ_1.isActive())
                dm.FDQ_1.open();
            if (!quietly)
                throw;
        }
    };
    try {
        // MAS_BUI reserved: a second terminal's category command waits for this one even
        // while the table is empty, and then sees the list as this one left it.
        InSharedTransaction(dm.FDConnection1,
                            [&] {
                                // Locks every category row: writers of single categories wait for
                                // this one.
                                LockAllCategories(dm.FDQ_KORVANTE);
                                if (SharedCategoryList(dm.FDQ_KORVANTE2) != dm.CategoriesAsLoaded)
                                    throw ListChanged{};
                                localWrites();
                                sharedWrites();
                                RewriteSharedCategories(dm.FDQ_UP, dm.FDQ_KORVANTE);
                                if (kept)
                                    kept->seal();
                            },
                            {QStringLiteral("MAS_BUI")});
        if (kept)
            kept->commit();
    } catch (const ListChanged&) {
        dm.FDQ_UP.close();
        local.rollback();
        reload(false);
        throw db::Error(kListChanged);
    } catch (...) {
        dm.FDQ_UP.close();
        local.rollback();
        // Also when the reply to the commit was lost: the list then shows what was stored.
        reload(true);
        throw;
    }
    // The local change is not kept: the list comes from the shared master as committed. One
    // more try when that load fails, so that the list does not stay behind the master.
    local.rollback();
    try {
        host.loadCategories();
    } catch (const db::Error&) {
        reload(false);
    }
}

QString AmountText(double value) {
    return util::FloatToText(value);
}

} // namespace master
