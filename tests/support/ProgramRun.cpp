#include "ProgramRun.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "sampledb/SampleDb.h"
#include "ui/DataGrid.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <csignal>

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
    return QueryRowsOn(EmbeddedParams(path), sql);
}

QStringList QueryRowsOn(const QStringList& params, const QString& sql) {
    db::Connection conn("query");
    conn.setParams(params);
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

void StartProgramProcess(QProcess& program, const QString& path, const TestWorkspace& ws,
                         const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", ws.root());
    for (const QString& item : extra) {
        if (item.contains('='))
            env.insert(item.section('=', 0, 0), item.section('=', 1));
        else
            env.remove(item);
    }
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(ws.workDir());
    program.start(path, {});
    program.waitForStarted();
}

bool EndsCleanlyOnSignal(QProcess& program, int signal, QString* why) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
        *why = "the program did not end within five seconds";
        return false;
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        *why = QString("the program ended with status %1, code %2")
                   .arg(int(program.exitStatus()))
                   .arg(program.exitCode());
        return false;
    }
    return true;
}

void InjectFault(const QString& path, const QString& table, const QString& condition) {
    RunSql(path, {"create exception HRN_FAULT 'injected fault'",
                  QString("create trigger HRN_FAULT_AT for %1 before insert or update or delete "
                          "as begin if (%2) then exception HRN_FAULT; end")
                      .arg(table, condition)});
}

void TypeIntoCell(ui::DataGrid* grid, int row, int column, const QString& text) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    grid->edit(grid->currentIndex());
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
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
