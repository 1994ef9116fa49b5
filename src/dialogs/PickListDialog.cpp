#include "PickListDialog.h"

#include "data/TDM2.h"
#include "db/Error.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QInputMethod>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Font sizes in points are those of a 96 dots-per-inch screen, as designed.
constexpr int kDesignDpi = 96;

int PixelsToPoints(int pixels) {
    return (pixels * 72 + kDesignDpi / 2) / kDesignDpi;
}

int PointsToPixels(int points) {
    return (points * kDesignDpi + 36) / 72;
}

int FontPoints(const QFont& font) {
    return font.pixelSize() > 0 ? PixelsToPoints(font.pixelSize()) : qRound(font.pointSizeF());
}

QFont Mincho(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ 明朝"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

bool StepPickerGridFont(QWidget* grid, Qt::KeyboardModifiers shift, int delta) {
    if (!(shift & Qt::ControlModifier))
        return false;
    const int points = FontPoints(grid->font());
    int next = points;
    if (delta > 0 && points <= 24)
        next = points + 1;
    else if (delta <= 0 && points > 14)
        next = points - 1;
    if (next != points) {
        QFont font = grid->font();
        font.setPixelSize(PointsToPixels(next));
        grid->setFont(font);
    }
    return true;
}

PickListDialog::PickListDialog(TDM2& dm, QWidget* parent, QList<ui::GridColumn> columns)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FDQ_1(dm.FDConnection1, QStringLiteral("FDQ_1")), dm_(dm) {
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // Hidden under the grid: it must not take the focus or Enter from it.
    BitBtn1->setFocusPolicy(Qt::NoFocus);
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // A list that could not be read offers nothing to pick.
        if (!FDQ_1.isActive())
            return;
        BitBtn1Click();
        done(1);
    });

    DBGrid1 = new ui::DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnlyGrid(true);
    DBGrid1->setWholeRowSelection(true, false);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->setFont(Mincho(19));
    DBGrid1->setDataset(FDQ_1, std::move(columns));
    closeGridInputMethod();
    DBGrid1->onKeyPress = [this](ui::DataGrid& grid, QChar& key) { DBGrid1KeyPress(grid, key); };
    DBGrid1->onDblClick = [this](ui::DataGrid& grid) { DBGrid1DblClick(grid); };
    DBGrid1->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
}

void PickListDialog::PlaceCenteredOn(QWidget* window) {
    centring_.set(window);
}

void PickListDialog::closeGridInputMethod() {
    DBGrid1->setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->reset();
}

void PickListDialog::DBGrid1KeyPress(ui::DataGrid&, QChar& key) {
    if (key != QChar('\r'))
        return;
    key = QChar();
    BitBtn1->click();
}

void PickListDialog::DBGrid1DblClick(ui::DataGrid&) {
    BitBtn1->click();
}

void PickListDialog::DBGrid1MouseWheel(Qt::KeyboardModifiers shift, int delta, bool& handled) {
    if (StepPickerGridFont(DBGrid1, shift, delta))
        handled = true;
}

void PickListDialog::reject() {
    done(2);
}

void PickListDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The list is read while the window's events run, which can let the platform place the
    // window anew: it stays where it was put.
    const QPoint placed = pos();
    // A list that cannot be read or seeded is reported and the window opens all the same.
    try {
        FormShow();
    } catch (const db::Error& e) {
        ui::ShowErrorBox(e.text());
    }
    if (pos() != placed)
        move(placed);
    placeWindow();
    centring_.apply(this);
}

void PickListDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

bool PickListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        bool handled = false;
        DBGrid1MouseWheel(wheel->modifiers(), wheel->angleDelta().y(), handled);
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}
