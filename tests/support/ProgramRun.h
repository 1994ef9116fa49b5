#pragma once

#include "TestWorkspace.h"
#include "app/TForm1.h"
#include "data/TDM2.h"
#include "ui/ErrorBox.h"
#include "ui/Question.h"

#include <QProcess>
#include <QStringList>
#include <memory>

namespace db {
class Connection;
}
namespace ui {
class DataGrid;
}

namespace testsupport {

// A shared suite database with the suite's tables, empty, for a test to fill.
void MakeEmptySuite(const QString& path, const QString& characterSet = QStringLiteral("UTF8"));
// Runs statements on a database file through the embedded engine.
void RunSql(const QString& path, const QStringList& statements);
// Rows of a select, each as its values joined by '|' ("null" for null).
QStringList QueryRows(const QString& path, const QString& sql);
// The same through any connection parameters, a server's for example.
QStringList QueryRowsOn(const QStringList& params, const QString& sql);
// A trigger that fails the statements on a table that meet a condition (PSQL, e.g. "deleting
// and old.CNT = 2") with the text "injected fault".
void InjectFault(const QString& path, const QString& table, const QString& condition);

// Clicks a grid cell, opens its editor, types the text and presses Enter in the editor.
// The editor is found as the grid's own child: after a modal dialog the window may not have
// the focus back yet, and the keys go to the editor directly.
void TypeIntoCell(ui::DataGrid* grid, int row, int column, const QString& text);

// Starts the real program as a process of its own in a workspace, without a display, with
// its own single-instance lock; extra holds NAME=VALUE additions to its environment and NAME
// for a variable it must not see.
void StartProgramProcess(QProcess& program, const QString& path, const TestWorkspace& ws,
                         const QStringList& extra = {});
// Sends an end signal and waits up to five seconds: true when the program ended by itself
// with exit code 0. A program that does not end is killed.
bool EndsCleanlyOnSignal(QProcess& program, int signal, QString* why);

// One program start in a workspace: data module, main window, first showing. Error boxes
// and the grid's own questions are collected instead of shown.
class ProgramRun {
public:
    explicit ProgramRun(const TestWorkspace& ws);
    ~ProgramRun();

    TDM2 dm;
    std::unique_ptr<TForm1> form;
    QStringList errors;
    QStringList questions;
    bool answerQuestionsYes = true;
    bool completed = false;

    // Shows a tab and lets its load run.
    void showPage(int index);

private:
    ui::ErrorBoxHandler previousErrorBox_;
    ui::QuestionHandler previousQuestion_;
};

} // namespace testsupport
