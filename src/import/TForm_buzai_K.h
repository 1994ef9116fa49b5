#pragma once

#include "MemberCheck.h"
#include "MemberList.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TDM2;
class TMASSAGE_FORM;
namespace ui {
class PagedGrid;
class PagedQueryModel;
} // namespace ui

// The order-member picker "発注部材": finds members of the shared member master MAS_BUZAI as
// the user types and hands the rows picked to the local table BUSAI_SEL on OK. Created once
// and reused; its search texts and cost category stay from one opening to the next.
// Results: 1 when BUSAI_SEL holds the pick, 2 for cancel (BitBtn2, Esc, the title bar).
// While Shift is held it offers SpeedButton1, which deletes the highlighted member from the
// master after a question.
class TForm_buzai_K : public QDialog {
    Q_OBJECT

public:
    explicit TForm_buzai_K(TDM2& dm, QWidget* parent = nullptr);
    ~TForm_buzai_K() override;

    // The cost-category picker as the window that owns it opens it: its top-left corner at
    // `at`, the code and name picked on OK, nothing on cancel. Unset, the category field
    // offers no picker.
    struct KamokuChoice {
        int code = 0;
        QString name;
    };
    std::function<std::optional<KamokuChoice>(const QPoint& at)> PickKamoku;
    // The program's yes/no question box; when unset the picker makes its own on first use.
    QPointer<TMASSAGE_FORM> MASSAGE_FORM;
    // Turns the input method to hiragana for a search box that takes the focus.
    std::function<void(QWidget*)> SwitchToHiragana;

    // Longest name and remark, and unit, that a detail row holds.
    static constexpr int kNameLimit = 40;
    static constexpr int kUnitLimit = 6;

    QLabel* Label1 = nullptr;
    QLineEdit* E_KAMOU_CD = nullptr;
    QLineEdit* E_KAMOKU_NAME = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    ui::PagedGrid* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr;
    // The members and the search over them; DBGrid1 shows its list.
    MemberList FDQuery1;

    void FormShow();
    void E_KAMOU_CDDblClick();
    // Key handlers: a key down may be consumed; a typed character (Enter is '\r') is
    // consumed by setting it to 0.
    void E_KAMOU_CDKeyDown(QKeyEvent* event, bool& consumed);
    void E_KAMOU_CDKeyPress(QChar& key);
    void Edit8KeyPress(QChar& key);
    void Edit1KeyPress(QChar& key);
    void E_KAMOKU_NAMEChange();
    void DBGrid1KeyPress(QChar& key);
    void DBGrid1KeyDown(QKeyEvent* event, bool& consumed);
    void DBGrid1DblClick();
    void FormKeyDown(QKeyEvent* event);
    void FormKeyUp(QKeyEvent* event);
    void BitBtn1Click();
    void SpeedButton1Click();
    void Button1Click();

    // The rows OK would hand over, 0-based, in list order: the selected rows when there are
    // several, else the row of the cursor.
    QList<int> PickedRows() const;
    // The refusal shown for picked members whose name, remark or unit a detail row cannot
    // hold; empty when all fit.
    QString TooLongMessage(const QList<int>& rows) const;
    // The refusal shown for picked members that the shared master no longer holds as listed
    // (end-dated, changed or deleted at another terminal since the list was read); empty when
    // all are current.
    QString StaleMessage(const QList<int>& rows);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The latest search is ready: its rows replace the list, the cursor on the first.
    void showResult();
    void writePick(const QList<int>& rows);
    int askYesNo(const QString& question);

    TDM2& dm_;
    ui::PagedQueryModel* model_ = nullptr;
    members::MasterCheck check_;
};
