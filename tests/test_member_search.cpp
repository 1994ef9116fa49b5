// The member picker's search against the engine's own select on the sample suite databases:
// which members, in which order, for a table of search texts.
#include "data/TDM2.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/LikePattern.h"
#include "db/Statement.h"
#include "import/TForm_buzai_K.h"
#include "sampledb/SampleDb.h"
#include "support/TestWorkspace.h"
#include "ui/PagedQueryModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace testsupport;

namespace {

const QStringList kFields = {"NAME01", "NAME02",    "TANI",     "KIN_01",   "KIN_02",
                             "KIN_06", "KU_KAMOKU", "BL_KUBUN", "BM_KUBUN", "BS_KUBUN"};

// A value as both sides are compared: texts in brackets so that blanks show.
QString Shown(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    if (value.typeId() == QMetaType::QString)
        return '[' + value.toString() + ']';
    return value.toString();
}

struct Sample {
    TestWorkspace ws;
    QString path;
    std::unique_ptr<db::Connection> engine;
    std::unique_ptr<TDM2> dm;
    std::unique_ptr<TForm_buzai_K> picker;

    explicit Sample(const QString& characterSet) {
        path = ws.sharedDatabase();
        sampledb::CreateSampleDatabase(db::ConnectionParams(EmbeddedParams(path)),
                                       sampledb::SampleSize::Demo, characterSet);
        engine = std::make_unique<db::Connection>(QStringLiteral("engine"));
        engine->setParams(EmbeddedParams(path));
        dm = std::make_unique<TDM2>();
        dm->FDConnection1.setParams(EmbeddedParams(path));
        picker = std::make_unique<TForm_buzai_K>(*dm);
    }
    ~Sample() {
        picker.reset();
        dm.reset();
        engine.reset();
    }
};

// The select the picker ran on the engine before it searched in memory; `order` ends it.
QStringList EngineRows(db::Connection& connection, int kamoku, const QString& first,
                       const QString& second, const QString& order) {
    db::Statement st(connection);
    st.add("select " + kFields.join(',') + " from MAS_BUZAI");
    st.add("where E_DATE04 is null");
    if (kamoku > 0)
        st.add(QStringLiteral("and KU_KAMOKU=%1").arg(kamoku));
    st.add("and (NAME01 is not null or NAME02 is not null)");
    for (const auto& [name, text] : {std::pair{"T1", first}, std::pair{"T2", second}}) {
        if (text.isEmpty())
            continue;
        st.add(QStringLiteral("and (NAME01 like cast(:%1 as varchar(102))"
                              " or NAME02 like cast(:%1 as varchar(102)))")
                   .arg(name));
        st.bind(name, '%' + text + '%');
    }
    st.add(order);
    st.open();
    QStringList rows;
    for (; !st.eof(); st.next()) {
        QStringList values;
        for (int i = 0; i < st.fieldCount(); ++i)
            values << Shown(st.field(i).value());
        rows << values.join('|');
    }
    st.close();
    return rows;
}

// Every row of the picker's list once its search has gone through all members.
QStringList PickerRows(TForm_buzai_K& picker) {
    // The members come from a read beside the window.
    for (int i = 0; i < 2000 && picker.FDQuery1.searching(); ++i)
        QTest::qWait(10);
    ui::PagedQueryModel* model = picker.DBGrid1->pagedModel();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList rows;
    for (int r = 0; r < picker.FDQuery1.rowCount(); ++r) {
        QStringList values;
        for (const QString& field : kFields)
            values << Shown(picker.FDQuery1.field(r, field).value());
        rows << values.join('|');
    }
    return rows;
}

QString KeyOf(const QString& row) {
    return row.section('|', 6, 9);
}

} // namespace

class TestMemberSearch : public QObject {
    Q_OBJECT

private slots:
    void likeMatchesTheEngine();
    void searchGivesTheEnginesRows_data();
    void searchGivesTheEnginesRows();
};

void TestMemberSearch::likeMatchesTheEngine() {
    const QString surrogate = QStringLiteral("𠮟");
    const QList<std::pair<QString, QString>> cases = {
        {"abc", "abc"},
        {"abc", "ab"},
        {"abc", "a%"},
        {"abc", "%c"},
        {"abc", "%b%"},
        {"abc", "a_c"},
        {"abc", "_"},
        {"abc", "___"},
        {"abc", "a%b%c"},
        {"abc", "a%%c"},
        {"a", "a%a"},
        {"aXa", "a%a"},
        {"", ""},
        {"", "%"},
        {"", "_"},
        {"abc ", "abc"},
        {"abc ", "%c "},
        {"ABC", "%b%"},
        {"ａｂｃ", "%abc%"},
        {"ｶﾅ", "%カナ%"},
        {"かな", "%カナ%"},
        {"x" + surrogate + "y", "x_y"},
        {surrogate, "_"},
        {surrogate, "__"},
        {"a" + surrogate, "%" + surrogate},
        {"ab%c", "%b%%"},
        {"a_b", "%_b"},
        {"aaab", "%aab"},
        {"abab", "%ab%ab"},
        {"ababab", "a%b_b%b"},
    };
    TestWorkspace ws;
    const QString path = ws.root() + "/like.fdb";
    db::CreateDatabase(db::ConnectionParams(EmbeddedParams(path)));
    db::Connection connection(QStringLiteral("like"));
    connection.setParams(EmbeddedParams(path));
    db::Statement st(connection);
    st.add("select case when cast(:T as varchar(20)) like cast(:P as varchar(20)) then 1 else 0 "
           "end from rdb$database");
    for (const auto& [text, pattern] : cases) {
        st.bind("T", text);
        st.bind("P", pattern);
        st.open();
        const bool engine = st.field(0).asInteger() == 1;
        st.close();
        QVERIFY2(
            db::LikePattern(pattern).matches(text) == engine,
            qPrintable(QStringLiteral("'%1' like '%2': engine %3").arg(text, pattern).arg(engine)));
    }
}

void TestMemberSearch::searchGivesTheEnginesRows_data() {
    QTest::addColumn<QString>("characterSet");
    QTest::newRow("UTF8") << "UTF8";
    QTest::newRow("SJIS_0208") << "SJIS_0208";
}

void TestMemberSearch::searchGivesTheEnginesRows() {
    QFETCH(QString, characterSet);
    Sample sample(characterSet);
    TForm_buzai_K& picker = *sample.picker;
    picker.show();

    struct Search {
        int kamoku;
        QString first;
        QString second;
    };
    const QList<Search> searches = {
        {0, "", ""},
        {101, "", ""},
        {201, "", ""},
        {0, "M12", ""},
        {0, "m12", ""},
        {0, "Ｍ１２", ""},
        {0, "ﾎﾞﾙﾄ", ""},
        {0, "ボルト", ""},
        {0, "ぼると", ""},
        {0, "ｼｰﾘﾝｸﾞ", ""},
        {0, "シート", ""},
        {101, "シート", ""},
        {0, "養生", "1.8"},
        {0, "コンクリート", "24"},
        {0, "髙", ""},
        {0, "①", ""},
        {0, "～", ""},
        {0, "〜", ""},
        {0, "O'Brien", ""},
        {0, "'", ""},
        {0, "''", ""},
        {0, "%", ""},
        {0, "_", ""},
        {0, "%", "_"},
        {0, "0.25%", ""},
        {0, "材_白", ""},
        {0, "_白", ""},
        {0, "1/100_", ""},
        {0, "ト%ト", ""},
        {0, "％", ""},
        {0, "＿", ""},
        {0, " ", ""},
        {0, "　", ""},
        {0, "品番 A", ""},
        {0, "a", ""},
        {0, "A", ""},
        {0, "mm", ""},
        {0, "ｍｍ", ""},
        {0, "', ''='", ""},
        {0, "作業員", "夜間"},
        {201, "作業員", "25%"},
        {0, "該当なし", ""},
    };
    for (const Search& s : searches) {
        const QString what = QStringLiteral("%1 / %2 / %3").arg(s.kamoku).arg(s.first, s.second);
        picker.E_KAMOU_CD->setText(s.kamoku > 0 ? QString::number(s.kamoku) : QString());
        picker.Edit8->setText(s.first);
        picker.Edit1->setText(s.second);
        // Category changes reach the search through the name box, as the category picker sets it.
        picker.Button1Click();
        const QStringList listed = PickerRows(picker);
        QStringList engine;
        try {
            engine = EngineRows(*sample.engine, s.kamoku, s.first, s.second,
                                "order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN,RDB$DB_KEY");
        } catch (const db::Error& e) {
            // A SJIS_0208 database cannot even hold the text, so none of its members has it;
            // the engine refuses the select, the picker lists nothing.
            QVERIFY2(e.text().contains("transliterate"), qPrintable(what + ": " + e.text()));
            QVERIFY2(characterSet != "UTF8", qPrintable(what));
            QCOMPARE(listed, QStringList{});
            continue;
        }
        QVERIFY2(listed == engine, qPrintable(QStringLiteral("%1: picker %2 rows, engine %3")
                                                  .arg(what)
                                                  .arg(listed.size())
                                                  .arg(engine.size())));
        // The select by the four columns alone orders ties as it likes: the same members, the
        // same sequence of the four columns.
        const QStringList fourColumns = EngineRows(*sample.engine, s.kamoku, s.first, s.second,
                                                   "order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN");
        QStringList keys, fourKeys;
        for (const QString& row : listed)
            keys << KeyOf(row);
        for (const QString& row : fourColumns)
            fourKeys << KeyOf(row);
        QVERIFY2(keys == fourKeys, qPrintable(what));
        QStringList sorted = listed, fourSorted = fourColumns;
        sorted.sort();
        fourSorted.sort();
        QVERIFY2(sorted == fourSorted, qPrintable(what));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestMemberSearch test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_member_search.moc"
