// The toolbar commands that write the shared master.
#include "TForm1.h"
#include "data/TDM2.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "master/MasterCommands.h"
#include "master/Undo.h"
#include "ui/DataControls.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace {

master::MasterHost HostFor(TForm1& form) {
    master::MasterHost host;
    host.confirm = [&form](const QString& question) {
        ConfirmStyle = 1;
        form.MASSAGE_FORM->LABEL->setText(question);
        form.MASSAGE_FORM->PlaceCenteredOn(&form);
        return form.MASSAGE_FORM->exec() == 1;
    };
    host.loadCategories = [&form] { form.Button2->click(); };
    host.loadSummaries = [&form] { form.Button4->click(); };
    host.progressStart = [&form](int maximum) {
        form.ProgressBar1->setMaximum(maximum);
        form.ProgressBar1->setValue(0);
        form.ProgressBar1->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    host.progressStep = [&form] {
        form.ProgressBar1->setValue(form.ProgressBar1->value() + 1);
        // Keep the bar moving without letting the user start anything else meanwhile.
        if (form.ProgressBar1->value() % 200 == 0)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    host.progressEnd = [&form] { form.ProgressBar1->hide(); };
    return host;
}

} // namespace

void TForm1::SB03Click() {
    const master::MasterHost host = HostFor(*this);
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheets[3]) {
        bool answeredYes = false;
        master::MasterHost revisionHost = host;
        revisionHost.confirm = [&](const QString& question) {
            return answeredYes = host.confirm(question);
        };
        master::WriteRevisedPrices(dm_, revisionHost);
        if (answeredYes)
            revisionListRenewed();
    } else if (page == TabSheets[2]) {
        master::RegisterDetails(dm_, host, !DBEdit2->text().isEmpty());
    } else if (page == TabSheets[1]) {
        master::RegisterSummaries(dm_, host, !DBEdit2->text().isEmpty());
    } else if (page == TabSheets[0]) {
        master::RegisterCategory(dm_, host, E_CNT1->text(), E_DAI_NAME->text());
    } else {
        dm_.FDConnection1.close();
    }
}

void TForm1::SB07Click() {
    master::RecalculatePrices(dm_, HostFor(*this));
}

void TForm1::SBS_04Click() {
    ToolBar1->hide();
    ToolBar3->show();
    const master::MasterHost host = HostFor(*this);
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheets[0])
        master::DeleteCategory(dm_, host);
    else if (page == TabSheets[1])
        master::DeleteSummary(dm_, host);
    ToolBar1->hide();
    ToolBar3->show();
}

void TForm1::SB11Click() {
    switch (master::UndoLastWrite(dm_, HostFor(*this))) {
    case master::UndoOutcome::NothingKept:
        ui::ShowWarningBox(master::NothingToUndoText());
        return;
    case master::UndoOutcome::Declined:
        return;
    case master::UndoOutcome::Undone:
        break;
    }
    // Every list on screen shows the master as it now is, on the rows it stood on.
    const int category = dm_.FDQ_1.recNo();
    const int summary = dm_.FDQ_2.recNo();
    Button2->click();
    dm_.FDQ_1.moveTo(category);
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheets[1] || page == TabSheets[2]) {
        Button4->click();
        dm_.FDQ_2.moveTo(summary);
    }
    if (page == TabSheets[2])
        Button5->click();
    if (page == TabSheets[3] && dm_.FDQ_0.isActive())
        SpeedButton1Click();
}
