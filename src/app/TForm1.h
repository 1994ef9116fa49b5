#pragma once

#include "master/PriceImport.h"

#include <QWidget>
#include <array>

class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDM2;
class TMASSAGE_FORM;
class TForm_kamoku;
class TForm_tani_sel;
class TForm_buzai_K;
class TForm_set_buzai;
namespace app {
class WhereUsedPanel;
}
namespace master {
class WhereUsed;
}
namespace ui {
class DataEdit;
class DataGrid;
class DataNavigator;
class RadioGroup;
} // namespace ui

// The main window: two rows of twelve function-key buttons, their key labels, the progress
// bar and the four working tabs. Hidden command buttons hold routines that other commands
// run by clicking them.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(TDM2& dm, QWidget* parent = nullptr);

    // The application title: empty, as the suite's programs have it.
    static QString ApplicationTitle() { return QString(); }

    QString WorkDir;
    QString ParentFolder;
    int StartupDone = 0;
    int LoadsBlocked = 1;

    QWidget* Panel6 = nullptr;
    QWidget* ToolBar3 = nullptr;
    QWidget* ToolBar1 = nullptr;
    QWidget* ToolBar2 = nullptr;
    std::array<QToolButton*, 12> SB{};  // SB01 .. SB12
    std::array<QToolButton*, 12> SBS{}; // SBS_01 .. SBS_12
    std::array<QLabel*, 12> Labels{};   // label01 .. label12
    QProgressBar* ProgressBar1 = nullptr;
    // Shown while a shared statement runs for a moment: Esc or its button stops the command.
    QWidget* StopPanel = nullptr;
    QPushButton* StopButton = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, 10> TabSheets{}; // TabSheet1 .. TabSheet10
    QLineEdit* E_CNT1 = nullptr;
    QLineEdit* E_DAI_NAME = nullptr;
    ui::DataGrid* DBGrid1 = nullptr;
    ui::DataEdit* DBEdit1 = nullptr;
    ui::DataEdit* DBEdit2 = nullptr;
    ui::DataNavigator* DBNavigator1 = nullptr;
    ui::DataGrid* DBGrid8 = nullptr;
    ui::DataEdit* DBEdit5 = nullptr;
    ui::DataEdit* DBEdit6 = nullptr;
    ui::DataEdit* DBEdit7 = nullptr;
    ui::DataNavigator* DBNavigator2 = nullptr;
    ui::DataGrid* DBGrid9 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    ui::RadioGroup* RadioGroup1 = nullptr;
    ui::DataGrid* DBGrid17 = nullptr;
    // Under the revision list: where its highlighted member is used (PriceCommands.cpp).
    app::WhereUsedPanel* WhereUsedPanel1 = nullptr;
    master::WhereUsed* WhereUsed = nullptr;
    // The revision list's values changed by the price import, until it is loaded or written.
    master::PriceMarks PriceMarks;

    // The dialogs, created once with the window and reused.
    TMASSAGE_FORM* MASSAGE_FORM = nullptr;
    TForm_tani_sel* Form_tani_sel = nullptr;
    TForm_kamoku* Form_kamoku = nullptr;
    TForm_buzai_K* Form_buzai_K = nullptr;
    TForm_set_buzai* Form_set_buzai = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QFileDialog* SaveDialog1 = nullptr; // made at the first export
    QFileDialog* OpenDialog1 = nullptr; // made at the first price import

    void FormCreate();
    void FormShow();
    void FormResize();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void TabSheet3Hide();
    void DBNavigator1Click();
    void DBNavigator2Click();
    void SpeedButton1Click();

    // Key preview: the window sees every key before the focused control.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift);
    void SB12Click();
    void SBS_06Click();
    void SBS_09Click();
    void SBS_12Click();

    // Commands of the toolbar buttons.
    void SB03Click();
    void SB07Click();
    // F8: composite copy on the detail tab (CompositeCopyCommand.cpp).
    void SB08Click();
    void SBS_04Click();
    // F11: takes back the last write of the shared master.
    void SB11Click();
    void SB01Click();
    void SB10Click();
    // F9 on the revision tab: a price list read into the loaded list (PriceCommands.cpp).
    void SB09Click();

    TDM2& dm() const { return dm_; }

signals:
    // The first showing's start-up steps have all run.
    void startupCompleted();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCategoryTab();
    void buildSummaryTab();
    void buildDetailTab();
    void buildRevisionTab();
    // The revision list with the where-used panel under it and the import's marks on its rows.
    QWidget* buildRevisionLists(QWidget* tab);
    // After the revision list was loaded or written: no marks, where-used read anew.
    void revisionListRenewed();
    void onPageChanged(int index);
    void scaleAllWindows(int percent);
    void connectGridHandlers();
    bool confirm(const QString& question);
    int shownPage_ = -1;
    void buildToolbars();
    void buildTabs();
    void buildCommandButtons();
    void layoutToolbarButtons();

    TDM2& dm_;
};
