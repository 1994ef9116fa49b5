#pragma once

#include "db/PagedQuery.h"

#include <QDialog>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class TDM2;
namespace ui {
class PagedGrid;
class PagedQueryModel;
} // namespace ui

// The composite picker "複合部材選択": lists the summaries of the shared master whose name or
// remark holds the texts of both search boxes, with the detail rows of the highlighted one
// below. Created once and reused; its search texts stay from one opening to the next and
// every opening searches afresh.
// Results: 1 for OK (PickedCompositeBui and PickedCompositeBangou then hold the pick, 0 and 0
// for an empty list), 2 for cancel (BitBtn2, Esc, the title bar).
// While open, its selects share one read transaction on the shared connection (the caller's,
// when one is open): each select in a transaction of its own would cost the engine two writes
// of its header and transaction pages per keystroke and per move of the highlight.
class TForm_set_buzai : public QDialog {
    Q_OBJECT

public:
    explicit TForm_set_buzai(TDM2& dm, QWidget* parent = nullptr);
    ~TForm_set_buzai() override;

    // Rows fetched per page of either list.
    static constexpr int kPageRows = 100;

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* Button1 = nullptr;
    ui::PagedGrid* DBGrid1 = nullptr;
    ui::PagedGrid* DBGrid2 = nullptr;
    // The composites (MAS_SIAGE01) and the detail rows of the highlighted one (MAS_SIAGE02),
    // both on the shared connection.
    db::PagedQuery FDQ_1;
    db::PagedQuery FDQ_2;

    void FormShow();
    void Edit1Change();
    // A typed character (Enter is '\r') is consumed by setting it to 0.
    void Edit1KeyPress(QChar& key);
    void Edit2KeyPress(QChar& key);
    void DBGrid1KeyPress(QChar& key);
    void DBGrid1DblClick();
    void BitBtn1Click();
    void Button1Click();

    // Shows the detail rows of the highlighted composite in DBGrid2 now.
    void FollowComposite();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The detail list follows the highlight once the keys waiting have been handled: a held
    // arrow key moves the highlight row by row and the details load for the row it stops on.
    void scheduleFollow();

    TDM2& dm_;
    // Whether the dialog started the read transaction its selects share while it is open.
    bool ownsTransaction_ = false;
    ui::PagedQueryModel* model1_ = nullptr;
    ui::PagedQueryModel* model2_ = nullptr;
    bool followPending_ = false;
};
