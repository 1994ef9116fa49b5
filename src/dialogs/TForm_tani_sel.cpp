#include "TForm_tani_sel.h"

#include "SharedVariables.h"
#include "TForm_kamoku.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"
#include "ui/FormScaling.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QInputMethod>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kSelect = QStringLiteral("select * from LOOK_TANI order by CD");

QFont Mincho(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ 明朝"));
    font.setPixelSize(pixelSize);
    return font;
}

void CloseInputMethod(QWidget* widget) {
    // A control that takes no input method has the conversion closed while it has the focus.
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->reset();
}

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
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FDQ_1(dm.FDConnection1, QStringLiteral("FDQ_1")), dm_(dm), mainWindow_(parent) {
    setObjectName(QStringLiteral("TForm_tani_sel"));
    setWindowTitle(QStringLiteral("単位選択"));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        // Hidden under the grid: they must not take the focus or Enter from it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // A list that could not be read offers nothing to pick.
        if (!FDQ_1.isActive())
            return;
        BitBtn1Click();
        done(1);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });

    DBGrid1 = new ui::DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnlyGrid(true);
    DBGrid1->setWholeRowSelection(true, false);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->setFont(Mincho(19));
    DBGrid1->setDataset(FDQ_1, {{QStringLiteral("NAME"), QString(), 97, true}});
    DBGrid1->setItemDelegateForColumn(0, new CentredDelegate(DBGrid1));
    CloseInputMethod(DBGrid1);
    DBGrid1->onKeyPress = [this](ui::DataGrid& grid, QChar& key) { DBGrid1KeyPress(grid, key); };
    DBGrid1->onDblClick = [this](ui::DataGrid& grid) { DBGrid1DblClick(grid); };
    DBGrid1->onEnter = [this](ui::DataGrid& grid) { DBGrid1Enter(grid); };
    DBGrid1->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    resize(120, 490);
    move(639, 97);
}

void TForm_tani_sel::PlaceCenteredOn(QWidget* window) {
    placeOn_ = window;
    placementPending_ = true;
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
    applyPlacementRules();
    CloseInputMethod(DBGrid1);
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

void TForm_tani_sel::applyPlacementRules() {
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

void TForm_tani_sel::DBGrid1KeyPress(ui::DataGrid&, QChar& key) {
    if (key != QChar('\r'))
        return;
    key = QChar();
    BitBtn1->click();
}

void TForm_tani_sel::DBGrid1DblClick(ui::DataGrid&) {
    BitBtn1->click();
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

void TForm_tani_sel::DBGrid1MouseWheel(Qt::KeyboardModifiers shift, int delta, bool& handled) {
    if (StepPickerGridFont(DBGrid1, shift, delta))
        handled = true;
}

void TForm_tani_sel::reject() {
    done(2);
}

void TForm_tani_sel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // A list that cannot be read is reported and the window opens all the same.
    try {
        FormShow();
    } catch (const db::Error& e) {
        ui::ShowErrorBox(e.text());
    }
    applyPlacement();
}

void TForm_tani_sel::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

bool TForm_tani_sel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        bool handled = false;
        DBGrid1MouseWheel(wheel->modifiers(), wheel->angleDelta().y(), handled);
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_tani_sel::applyPlacement() {
    if (!placementPending_)
        return;
    placementPending_ = false;
    if (placeOn_)
        ui::CenterOnWindow(this, placeOn_);
    else
        ui::CenterOnScreen(this);
    placeOn_ = nullptr;
}
