#include "TableLayouts.h"

#include "db/Error.h"
#include "db/Statement.h"

namespace data {

namespace {

const QList<ColumnLayout> kCategoryColumns = {
    {"CNT", "INTEGER"}, {"BUI", "INTEGER"}, {"NAME_01", "VARCHAR(40)"}};

const QList<ColumnLayout> kSummaryColumns = {{"CNT", "INTEGER"},
                                             {"BUI", "INTEGER"},
                                             {"BANGOU", "INTEGER"},
                                             {"NAME_01", "VARCHAR(40)"},
                                             {"NAME_02", "VARCHAR(40)"},
                                             {"KIN_01", "Double precision"},
                                             {"KIN_02", "Double precision"},
                                             {"TAN", "VARCHAR(6)"}};

const QList<ColumnLayout> kDetailColumns = {{"CNT", "INTEGER"},
                                            {"BUI", "INTEGER"},
                                            {"BANGOU", "INTEGER"},
                                            {"KAMOKU", "SMALLINT"},
                                            {"NAME_01", "VARCHAR(40)"},
                                            {"NAME_02", "VARCHAR(40)"},
                                            {"TAN_SUU", "Double precision"},
                                            {"KIN_01", "Double precision"},
                                            {"KIN_02", "Double precision"},
                                            {"KIN_03", "Double precision"},
                                            {"KIN_04", "Double precision"},
                                            {"TAN", "VARCHAR(6)"}};

void RunLines(db::Statement& statement, const QStringList& lines) {
    statement.setLines(lines);
    statement.execute();
}

} // namespace

const QList<TableLayout>& WorkTableLayouts() {
    static const QList<TableLayout> layouts = {
        {"MAS_01W", kCategoryColumns}, {"MAS_01", kCategoryColumns}, {"MAS_02", kSummaryColumns},
        {"MAS_02W", kSummaryColumns},  {"MAS_03", kDetailColumns},   {"MAS_03W", kDetailColumns}};
    return layouts;
}

const QStringList& SharedSmallIntColumns() {
    static const QStringList columns = {"CNT", "BUI", "KAMOKU"};
    return columns;
}

const TableLayout& BusaiSelLayout() {
    static const TableLayout layout = {"BUSAI_SEL",
                                       {{"CNT", "INTEGER"},
                                        {"M_NO", "INTEGER"},
                                        {"L_kubun", "SMALLINT"},
                                        {"M_kubun", "SMALLINT"},
                                        {"S_kubun", "INTEGER"},
                                        {"BL_kubun", "SMALLINT"},
                                        {"BM_kubun", "SMALLINT"},
                                        {"BS_kubun", "INTEGER"},
                                        {"KETA", "INTEGER"},
                                        {"NAME01", "VARCHAR(40)"},
                                        {"NAME02", "VARCHAR(40)"},
                                        {"NAME03", "VARCHAR(20)"},
                                        {"B_CD", "VARCHAR(20)"},
                                        {"TAN", "VARCHAR(12)"},
                                        {"J_KAZU", "Double precision"},
                                        {"M_KAZU", "Double precision"},
                                        {"KIN_01", "Double precision"},
                                        {"KIN_02", "Double precision"},
                                        {"KIN_03", "Double precision"},
                                        {"KIN_04", "Double precision"},
                                        {"KIN_05", "Double precision"},
                                        {"KIN_06", "Double precision"},
                                        {"G_MODE", "Double precision"},
                                        {"KAMOKU", "SMALLINT"},
                                        {"S_CD", "INTEGER"},
                                        {"KEISAN_1", "VARCHAR(255)"},
                                        {"KEISAN_2", "VARCHAR(255)"},
                                        {"KU_S_KETA", "SMALLINT"},
                                        {"KU_TAX", "SMALLINT"},
                                        {"KU_TAX_K", "SMALLINT"},
                                        {"S_NAME", "VARCHAR(20)"},
                                        {"E_DATE01", "DATE"},
                                        {"E_DATE02", "DATE"},
                                        {"E_DATE03", "DATE"},
                                        {"E_DATE04", "DATE"},
                                        {"PC_NAME", "VARCHAR(40)"}}};
    return layout;
}

const QList<TableLayout>& KeptWriteLayouts() {
    static const QList<TableLayout> layouts = {{"UNDO_WRITE",
                                                {{"WHAT", "VARCHAR(200)"},
                                                 {"WRITTEN_AT", "TIMESTAMP"},
                                                 {"ROWS_TOUCHED", "INTEGER"},
                                                 {"TX", "BIGINT"},
                                                 {"SHARED_DB", "VARCHAR(1000)"}}},
                                               {"UNDO_ROWS",
                                                {{"SEQ", "INTEGER"},
                                                 {"KIND", "SMALLINT"},
                                                 {"TBL", "VARCHAR(31)"},
                                                 {"BUI", "INTEGER"},
                                                 {"BANGOU", "INTEGER"},
                                                 {"ROWS_BEFORE", "INTEGER"},
                                                 {"ROWS_AFTER", "INTEGER"},
                                                 {"COLS", "BLOB SUB_TYPE 0"},
                                                 {"DATA", "BLOB SUB_TYPE 0"}}}};
    return layouts;
}

QStringList CreateTableLines(const TableLayout& layout) {
    QStringList lines{"CREATE TABLE " + layout.name};
    for (qsizetype i = 0; i < layout.columns.size(); ++i) {
        const ColumnLayout& column = layout.columns[i];
        lines << QStringLiteral("%1%2 %3%4")
                     .arg(i == 0 ? "(" : "", column.name, column.type,
                          i + 1 == layout.columns.size() ? ")" : ",");
    }
    return lines;
}

void RebuildWorkTables(db::Statement& statement) {
    for (const TableLayout& layout : WorkTableLayouts()) {
        // A missing table on the first start is expected; a create that fails leaves the old
        // table in use, which the loads then empty themselves.
        try {
            RunLines(statement, {"Drop TABLE " + layout.name});
        } catch (const db::Error&) {
        }
        try {
            RunLines(statement, CreateTableLines(layout));
        } catch (const db::Error&) {
        }
    }
    try {
        RunLines(statement, CreateTableLines(BusaiSelLayout()));
    } catch (const db::Error&) {
        RunLines(statement, {"Delete from BUSAI_SEL"});
    }
    // Kept from the last run: an existing table makes the create fail, as it should.
    for (const TableLayout& layout : KeptWriteLayouts()) {
        try {
            RunLines(statement, CreateTableLines(layout));
        } catch (const db::Error&) {
        }
    }
}

} // namespace data
