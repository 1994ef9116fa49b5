#pragma once

#include "TestWorkspace.h"
#include "app/TForm1.h"
#include "data/TDM2.h"
#include "ui/ErrorBox.h"
#include "ui/Question.h"

#include <QStringList>
#include <memory>

namespace db {
class Connection;
}

namespace testsupport {

// A shared suite database with the suite's tables, empty, for a test to fill.
void MakeEmptySuite(const QString& path, const QString& characterSet = QStringLiteral("UTF8"));
// Runs statements on a database file through the embedded engine.
void RunSql(const QString& path, const QStringList& statements);
// Rows of a select, each as its values joined by '|' ("null" for null).
QStringList QueryRows(const QString& path, const QString& sql);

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
