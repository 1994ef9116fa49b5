#include "TForm_tani_sel.h"

#include "SharedVariables.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "ui/DataGrid.h"

#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

const QString kSelect = QStringLiteral("select * from LOOK_TANI order by CD");

// The unit names stand in the middle of their column.
class CentredDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

} // namespace

TForm_tani_sel::TForm_tani_sel(TDM2& dm, QWidget* parent)
    : PickListDialog(dm, parent, {{QStringLiteral("NAME"), QString(), 97, true}}),
      mainWindow_(parent) {
    setObjectName(QStringLiteral("TForm_tani_sel"));
    setWindowTitle(QStringLiteral("単位選択"));

    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn2->setFocusPolicy(Qt::NoFocus);
    BitBtn2->setAutoDefault(false);
    // Made after the grid: it must still lie under it.
    BitBtn2->stackUnder(DBGrid1);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });

    DBGrid1->setItemDelegateForColumn(0, new CentredDelegate(DBGrid1));
    DBGrid1->onEnter = [this](ui::DataGrid& grid) { DBGrid1Enter(grid); };

    resize(120, 490);
    move(639, 97);
}

bool TForm_tani_sel::listIsOpen() const {
    // Closing a connection ends the queries on it. The rows here are held in memory, so a
    // close is told by the connection: not connected now, or connected again since the read.
    const db::Connection& connection = dm_.FDConnection1;
    return FDQ_1.isActive() && connection.isConnected() &&
           connection.generation() == listGeneration_;
}

void TForm_tani_sel::openList() {
    FDQ_1.close();
    FDQ_1.setSql({kSelect});
    FDQ_1.open();
    listGeneration_ = dm_.FDConnection1.generation();
}

void TForm_tani_sel::FormShow() {
    if (!listIsOpen())
        openList();
    closeGridInputMethod();
    DBGrid1->setFocus(Qt::OtherFocusReason);
    if (LastUnitCode > 0) {
        try {
            while (!FDQ_1.eof() && FDQ_1.field(QStringLiteral("CD")).asInteger() < LastUnitCode)
                FDQ_1.next();
        } catch (const db::Error&) {
            // The walk only positions the list; where it stops, the list stays.
        }
    }
}

void TForm_tani_sel::placeWindow() {
    const QWidget* main = mainWindow_;
    const QRect own = frameGeometry();
    int top = own.top();
    if (main) {
        const QRect owner = main->frameGeometry();
        if (top <= 0)
            top = owner.top() + 50;
        if (top + own.height() > owner.top() + owner.height())
            top = owner.top() + owner.height() - own.height();
    }
    if (top < 0)
        top = 10;
    if (top != own.top())
        move(own.left(), top);
}

void TForm_tani_sel::BitBtn1Click() {
    PickedUnitName = FDQ_1.field(QStringLiteral("NAME")).asString();
    LastUnitCode = FDQ_1.field(QStringLiteral("CD")).asInteger();
}

void TForm_tani_sel::DBGrid1Enter(ui::DataGrid&) {
    if (!listIsOpen())
        openList();
}

void TForm_tani_sel::FormClose() {
    if (!listIsOpen() || FDQ_1.isEmpty())
        return;
    try {
        LastUnitCode = FDQ_1.field(QStringLiteral("CD")).asInteger();
    } catch (const db::Error&) {
        // Nothing to remember: the code stays as it was.
    }
}
