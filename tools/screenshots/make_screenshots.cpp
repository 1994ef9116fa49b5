// make_screenshots OUTPUT_FOLDER
// Takes the pictures of the help document from the real program: a demo suite database in a
// temporary installation, the main window on each tab and every dialog the document shows,
// opened the way a user opens it. Writes one PNG per picture and, last, shots.txt listing them,
// so that the document is never built from pictures of an older program.

#include "app/Application.h"
#include "app/TForm1.h"
#include "data/TDM2.h"
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "dialogs/TForm_kamoku.h"
#include "dialogs/TForm_tani_sel.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "import/TForm_buzai_K.h"
#include "import/TForm_set_buzai.h"
#include "master/WhereUsed.h"
#include "sampledb/SampleDb.h"
#include "ui/DataGrid.h"
#include "ui/RadioGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// Main window size in logical pixels: wide enough for every column of the detail list.
constexpr int kWindowWidth = 1240;
constexpr int kWindowHeight = 620;
// Longest wait for a dialog or a list to appear.
constexpr int kPatienceMs = 20000;

void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

[[noreturn]] void Fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

class Shooter {
public:
    explicit Shooter(const QString& folder) : folder_(folder) {}

    void save(const QString& name, const QPixmap& picture) {
        const QString path = QDir(folder_).filePath(name + ".png");
        if (picture.isNull() || !picture.save(path, "PNG"))
            Fail("cannot write " + path);
        written_ << name + ".png";
    }

    // Runs `open`, which shows a modal dialog of type Dialog and returns when it closes; once
    // the dialog is up, `ready` gets it ready, the picture is taken and `close` answers it.
    template <typename Dialog>
    void modal(const QString& name, const std::function<void()>& open,
               const std::function<void(Dialog&)>& ready,
               const std::function<void(Dialog&)>& close) {
        bool taken = false;
        QString problem;
        QElapsedTimer waited;
        waited.start();
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // As a user: nothing is typed while the dialog still waits for its list.
            if (dialog && db::Connection::Waiting())
                return;
            if (!dialog) {
                if (waited.elapsed() > kPatienceMs) {
                    poll->stop();
                    problem = name + ": the dialog did not open";
                    // Another dialog in its place (an error box) would wait for ever.
                    if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                        problem += ", instead: " + other->windowTitle() + " " +
                                   (qobject_cast<QMessageBox*>(other)
                                        ? qobject_cast<QMessageBox*>(other)->text()
                                        : QString());
                        other->reject();
                    }
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            Settle(200);
            if (ready)
                ready(*dialog);
            Settle(300);
            save(name, dialog->grab());
            taken = true;
            close(*dialog);
        });
        poll->start();
        open();
        Settle(100);
        if (!taken)
            Fail(problem.isEmpty() ? name + ": no dialog was shown" : problem);
    }

    const QStringList& written() const { return written_; }

private:
    QString folder_;
    QStringList written_;
};

void WaitFor(const std::function<bool()>& condition, const QString& what) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kPatienceMs)
            Fail("gave up waiting for " + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void Shoot(TForm1& form, const QString& folder) {
    Shooter shots(folder);
    TDM2& dm = form.dm();
    const auto showPage = [&](int index) {
        form.PageControl1->setCurrentIndex(index);
        Settle(300);
    };
    const auto cellCentre = [](ui::DataGrid* grid, int row, int column) {
        return grid->visualRect(grid->model()->index(row, column)).center();
    };

    // The category tab with a new category being typed, and the second toolbar row.
    showPage(0);
    dm.FDQ_1.moveTo(3);
    form.E_CNT1->setText(QStringLiteral("4"));
    form.E_DAI_NAME->setText(QStringLiteral("杭工事"));
    form.E_DAI_NAME->setFocus();
    Settle(200);
    shots.save(QStringLiteral("tab-categories"), form.grab());
    QTest::keyPress(form.E_DAI_NAME, Qt::Key_Shift);
    Settle(200);
    const QRect toolbars(0, 0, form.width(), form.ToolBar2->geometry().bottom() + 1);
    shots.save(QStringLiteral("toolbar-shift"), form.grab(toolbars));
    QTest::keyRelease(form.E_DAI_NAME, Qt::Key_Shift);
    Settle(100);
    shots.save(QStringLiteral("toolbar"), form.grab(toolbars));

    // The summaries of that category, then the details of its second summary.
    showPage(1);
    form.DBGrid8->setFocus();
    dm.FDQ_2.moveTo(2);
    Settle(200);
    shots.save(QStringLiteral("tab-summaries"), form.grab());
    showPage(2);
    form.DBGrid9->setFocus();
    Settle(200);
    shots.save(QStringLiteral("tab-details"), form.grab());

    // The pick-lists, opened by a double click on their columns of the detail list.
    const auto doubleClick = [&](int column) {
        return [&form, column, cellCentre] {
            QTest::mouseDClick(form.DBGrid9->viewport(), Qt::LeftButton, {},
                               cellCentre(form.DBGrid9, 0, column));
        };
    };
    shots.modal<TForm_kamoku>(QStringLiteral("dialog-kamoku"), doubleClick(1), {},
                              [](TForm_kamoku& d) { d.done(2); });
    shots.modal<TForm_tani_sel>(QStringLiteral("dialog-tani"), doubleClick(5), {},
                                [](TForm_tani_sel& d) { d.done(2); });

    // The member picker, as Enter on the name of a blank row opens it, with a search typed.
    dm.FDQ_3.last();
    form.DBGrid9->setFocus();
    QTest::keyClick(form.DBGrid9, Qt::Key_Down);
    Settle(200);
    form.DBGrid9->setSelectedIndex(2);
    shots.modal<TForm_buzai_K>(
        QStringLiteral("dialog-members"), [&] { QTest::keyClick(form.DBGrid9, Qt::Key_Return); },
        [](TForm_buzai_K& d) {
            d.Edit8->setText(QStringLiteral("足場"));
            WaitFor([&d] { return d.DBGrid1->model()->rowCount() > 0; },
                    QStringLiteral("the members found"));
        },
        [](TForm_buzai_K& d) { d.done(2); });
    QTest::keyClick(form.DBGrid9, Qt::Key_Escape);
    Settle(200);

    // F8: the composite picker with a search typed.
    shots.modal<TForm_set_buzai>(
        QStringLiteral("dialog-composite"), [&] { QTest::keyClick(form.DBGrid9, Qt::Key_F8); },
        [](TForm_set_buzai& d) {
            d.Edit1->setText(QStringLiteral("足場"));
            WaitFor([&d] { return d.DBGrid2->model()->rowCount() > 0; },
                    QStringLiteral("the details of the composite found"));
        },
        [](TForm_set_buzai& d) { d.done(2); });

    // F3 on the details after a name got a character the shared database cannot hold: the
    // question before the registration, answered yes, and the error that stops it.
    const QModelIndex name = form.DBGrid9->model()->index(0, 2);
    QTest::mouseClick(form.DBGrid9->viewport(), Qt::LeftButton, {},
                      form.DBGrid9->visualRect(name).center());
    form.DBGrid9->edit(name);
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : form.DBGrid9->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    if (!editor)
        Fail(QStringLiteral("no cell editor in the detail list"));
    editor->setText(editor->text() + QStringLiteral("①"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle(200);
    shots.modal<QMessageBox>(
        QStringLiteral("dialog-error"),
        [&] {
            shots.modal<TMASSAGE_FORM>(
                QStringLiteral("dialog-confirm-register"),
                [&] { QTest::keyClick(form.DBGrid9, Qt::Key_F3); }, {},
                [](TMASSAGE_FORM& d) { d.BitBtn1->click(); });
        },
        {}, [](QMessageBox& d) { d.done(QMessageBox::Ok); });

    // Shift+F4 on the summaries: the question before a deletion, answered no.
    showPage(1);
    form.DBGrid8->setFocus();
    shots.modal<TMASSAGE_FORM>(
        QStringLiteral("dialog-confirm-delete"),
        [&] {
            QTest::keyPress(form.DBGrid8, Qt::Key_Shift);
            QTest::keyClick(form.DBGrid8, Qt::Key_F4, Qt::ShiftModifier);
            QTest::keyRelease(form.DBGrid8, Qt::Key_Shift);
        },
        {}, [](TMASSAGE_FORM& d) { d.BitBtn2->click(); });

    // F3 on the summaries, answered yes: a write that F11 then offers to take back (answered no).
    shots.modal<TMASSAGE_FORM>(
        QStringLiteral("dialog-confirm-summaries"),
        [&] { QTest::keyClick(form.DBGrid8, Qt::Key_F3); }, {},
        [](TMASSAGE_FORM& d) { d.BitBtn1->click(); });
    shots.modal<TMASSAGE_FORM>(
        QStringLiteral("dialog-confirm-undo"), [&] { QTest::keyClick(form.DBGrid8, Qt::Key_F11); },
        {}, [](TMASSAGE_FORM& d) { d.BitBtn2->click(); });

    // F10: the save dialog with the proposed name.
    shots.modal<QFileDialog>(
        QStringLiteral("dialog-save"), [&] { QTest::keyClick(form.DBGrid8, Qt::Key_F10); },
        [&](QFileDialog& d) { d.setDirectory(form.WorkDir); }, [](QFileDialog& d) { d.reject(); });

    // The revision tab after a load of the scaffolding materials.
    showPage(3);
    form.Edit5->setText(QStringLiteral("足場"));
    form.RadioGroup1->setItemIndex(1);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    WaitFor([&] { return dm.FDQ_0.isActive(); }, QStringLiteral("the revision list"));
    form.DBGrid17->setFocus();
    Settle(300);

    // F9: a price list that raises the first member's price, picked in the open dialog; the
    // summary box; then the tab with the changed row marked and where that member is used.
    const db::Dataset& revision = dm.FDQ_0;
    const auto cell = [&](const char* field) {
        return QStringLiteral("\"%1\"").arg(revision.value(0, revision.fieldIndex(field))
                                                .toString()
                                                .replace(QLatin1Char('"'), QStringLiteral("\"\"")));
    };
    const QString prices = QDir(form.WorkDir).filePath(QStringLiteral("単価表.csv"));
    QFile priceList(prices);
    if (!priceList.open(QIODevice::WriteOnly))
        Fail("cannot write " + prices);
    priceList.write(
        QStringLiteral("名称,摘要,単位,単価\r\n%1,%2,%3,%4\r\n")
            .arg(cell("NAME_01"), cell("NAME_02"), cell("TAN"))
            .arg(QString::number(revision.value(0, revision.fieldIndex("KIN_02")).toDouble() + 100,
                                 'f', 0))
            .toUtf8());
    priceList.close();
    auto* pick = new QTimer;
    pick->setInterval(20);
    QObject::connect(pick, &QTimer::timeout, pick, [pick, prices] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // The dialog leaves its name field as it is while the field has the focus.
        if (QWidget* focused = d->focusWidget())
            focused->clearFocus();
        d->selectFile(prices);
        static_cast<QDialog*>(d)->accept(); // QFileDialog's own accept, checks the file
        if (!d->isVisible()) {
            pick->stop();
            pick->deleteLater();
        }
    });
    shots.modal<QMessageBox>(
        QStringLiteral("dialog-price-import"),
        [&] {
            pick->start();
            QTest::keyClick(form.DBGrid17, Qt::Key_F9);
        },
        {}, [](QMessageBox& d) { d.done(QMessageBox::Ok); });
    WaitFor([&] { return form.WhereUsed->isReady() && !form.WhereUsed->isReading(); },
            QStringLiteral("where the members are used"));
    Settle(300);
    shots.save(QStringLiteral("tab-revision"), form.grab());

    // Closing: the question, answered no.
    shots.modal<TMASSAGE_FORM>(
        QStringLiteral("dialog-confirm-close"), [&] { form.close(); }, {},
        [](TMASSAGE_FORM& d) { d.BitBtn2->click(); });

    QFile list(QDir(folder).filePath("shots.txt"));
    if (!list.open(QIODevice::WriteOnly))
        Fail("cannot write " + list.fileName());
    list.write(shots.written().join('\n').toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_screenshots OUTPUT_FOLDER\n");
        return 1;
    }
    const QString output = QDir(args[1]).absolutePath();
    try {
        if (!QDir().mkpath(output))
            Fail("cannot make " + output);
        QFile::remove(QDir(output).filePath("shots.txt"));

        // An installation laid out as the program expects: the suite database beside the
        // working directory, LOCAL made at the first start.
        QTemporaryDir installation;
        if (!installation.isValid() || !QDir(installation.path()).mkdir("work"))
            Fail("cannot make a temporary installation");
        // A Shift-JIS suite database, as most installations have, so that the error picture
        // shows the refusal of a character that code page cannot hold.
        const QString suite = QDir(installation.path()).filePath("KORVANTE.FDB");
        sampledb::CreateSampleDatabase(
            db::ConnectionParams({"Database=" + suite, "Protocol=Local", "User_Name=SYSDBA"}),
            sampledb::SampleSize::Demo, QStringLiteral("SJIS_0208"));
        // The embedded engine needs no password; a password file of the one who builds plays
        // no part.
        qputenv("HOLTRANE_PASSWORD_FILE", QFile::encodeName(installation.filePath("none")));
        QDir::setCurrent(QDir(installation.path()).filePath("work"));

        TDM2 dm;
        TForm1 form(dm);
        bool started = false;
        QObject::connect(&form, &TForm1::startupCompleted, [&] { started = true; });
        dm.DataModuleCreate(form.WorkDir, form.ParentFolder);
        form.show();
        WaitFor([&] { return started; }, QStringLiteral("the start-up"));
        form.resize(kWindowWidth, kWindowHeight);
        form.activateWindow();
        Settle(300);
        Shoot(form, output);
        // Ends without the closing question: the pictures are all taken.
        form.LoadsBlocked = 1;
        form.hide();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
