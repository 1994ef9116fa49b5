#include "ProgramRun.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "sampledb/SampleDb.h"

#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace testsupport {

void MakeEmptySuite(const QString& path, const QString& characterSet) {
    db::CreateDatabase(db::ConnectionParams(EmbeddedParams(path)), characterSet);
    db::Connection conn("suite");
    conn.setParams(EmbeddedParams(path));
    sampledb::CreateSuiteTables(conn);
}

void RunSql(const QString& path, const QStringList& statements) {
    db::Connection conn("sql");
    conn.setParams(EmbeddedParams(path));
    db::Statement st(conn);
    for (const QString& sql : statements) {
        st.clear();
        for (const QString& line : sql.split('\n'))
            st.add(line);
        st.execute();
    }
}

QStringList QueryRows(const QString& path, const QString& sql) {
    db::Connection conn("query");
    conn.setParams(EmbeddedParams(path));
    db::Statement st(conn);
    st.add(sql);
    st.open();
    QStringList rows;
    for (; !st.eof(); st.next()) {
        QStringList values;
        for (int i = 0; i < st.fieldCount(); ++i)
            values << (st.field(i).isNull() ? "null" : st.field(i).asString().trimmed());
        rows << values.join('|');
    }
    return rows;
}

ProgramRun::ProgramRun(const TestWorkspace& ws) {
    QDir::setCurrent(ws.workDir());
    previousErrorBox_ = ui::SetErrorBoxHandler([this](const QString& text) { errors << text; });
    previousQuestion_ = ui::SetQuestionHandler([this](const QString& text) {
        questions << text;
        return answerQuestionsYes;
    });
    form = std::make_unique<TForm1>(dm);
    dm.DataModuleCreate(form->WorkDir, form->ParentFolder);
    QSignalSpy done(form.get(), &TForm1::startupCompleted);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1 || !errors.isEmpty(), 20000);
    completed = done.count() == 1;
}

ProgramRun::~ProgramRun() {
    form.reset();
    ui::SetErrorBoxHandler(previousErrorBox_);
    ui::SetQuestionHandler(previousQuestion_);
}

void ProgramRun::showPage(int index) {
    form->PageControl1->setCurrentIndex(index);
}

} // namespace testsupport
