#include "TForm_kamoku.h"

#include "SharedVariables.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"
#include "ui/FormScaling.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The standard categories written into an empty LOOK_KAMOKU, in this order.
struct StandardCategory {
    const char* code;
    const char16_t* name;
};
constexpr StandardCategory kStandardCategories[] = {
    {"101", u"材料費"}, {"201", u"労務費"},
    {"301", u"外注費"}, {"401", u"経\u3000費"}, // an ideographic blank between the two characters
    {"501", u"その他"},
};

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

void CloseInputMethod(QWidget* widget) {
    // A control that takes no input method has the conversion closed while it has the focus.
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->reset();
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

TForm_kamoku::TForm_kamoku(TDM2& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FDQ_1(dm.FDConnection1, QStringLiteral("FDQ_1")), dm_(dm) {
    setObjectName(QStringLiteral("TForm_kamoku"));
    setWindowTitle(QStringLiteral("科目"));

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
    DBGrid1->setDataset(FDQ_1, {{QStringLiteral("CD"), QString(), 70, true},
                                {QStringLiteral("NAME"), QString(), 160, true}});
    CloseInputMethod(DBGrid1);
    DBGrid1->onKeyPress = [this](ui::DataGrid& grid, QChar& key) { DBGrid1KeyPress(grid, key); };
    DBGrid1->onDblClick = [this](ui::DataGrid& grid) { DBGrid1DblClick(grid); };
    DBGrid1->onKeyDown = [this](ui::DataGrid&, QKeyEvent* event, bool& consumed) {
        int key = event->key();
        FormKeyDown(key, event->modifiers());
        consumed = key == 0;
    };
    DBGrid1->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    resize(252, 404);
    move(421, 197);
}

void TForm_kamoku::MoveToTopLeftOf(const QWidget* window, QPoint offset) {
    if (window)
        move(window->frameGeometry().topLeft() + offset);
}

void TForm_kamoku::PlaceCenteredOn(QWidget* window) {
    placeOn_ = window;
    placementPending_ = true;
}

void TForm_kamoku::FormShow() {
    CloseInputMethod(DBGrid1);
    FDQ_1.close();
    FDQ_1.setSql({QStringLiteral("select * from LOOK_KAMOKU order by CD")});
    FDQ_1.open();
    if (FDQ_1.isEmpty()) {
        // Putting an insert into the query closes its list.
        FDQ_1.close();
        db::Statement insert(dm_.FDConnection1);
        for (const StandardCategory& category : kStandardCategories) {
            insert.clear();
            insert.add(QStringLiteral("INSERT INTO LOOK_KAMOKU"));
            insert.add(QStringLiteral("(CD,NAME)"));
            insert.add(QStringLiteral("values"));
            insert.add(QStringLiteral("(:CD,:NAME)"));
            insert.bind(QStringLiteral("CD"), QString::fromLatin1(category.code));
            insert.bind(QStringLiteral("NAME"), QString::fromUtf16(category.name));
            insert.execute();
        }
        FDQ_1.setSql({QStringLiteral("select * from LOOK_KAMOKU")});
        FDQ_1.open();
    }
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm_kamoku::BitBtn1Click() {
    PickedKamokuCode = FDQ_1.field(QStringLiteral("CD")).asInteger();
    PickedKamokuName = FDQ_1.field(QStringLiteral("NAME")).asString();
}

void TForm_kamoku::DBGrid1KeyPress(ui::DataGrid&, QChar& key) {
    if (key != QChar('\r'))
        return;
    key = QChar();
    BitBtn1->click();
}

void TForm_kamoku::DBGrid1DblClick(ui::DataGrid&) {
    BitBtn1->click();
}

void TForm_kamoku::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Escape)
        return;
    key = 0;
    close();
}

void TForm_kamoku::FormClose() {
    FDQ_1.close();
}

void TForm_kamoku::DBGrid1MouseWheel(Qt::KeyboardModifiers shift, int delta, bool& handled) {
    if (StepPickerGridFont(DBGrid1, shift, delta))
        handled = true;
}

void TForm_kamoku::reject() {
    done(2);
}

void TForm_kamoku::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // A failed read or seed is reported and the window opens all the same.
    try {
        FormShow();
    } catch (const db::Error& e) {
        ui::ShowErrorBox(e.text());
    }
    applyPlacement();
}

void TForm_kamoku::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

bool TForm_kamoku::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        bool handled = false;
        DBGrid1MouseWheel(wheel->modifiers(), wheel->angleDelta().y(), handled);
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_kamoku::applyPlacement() {
    if (!placementPending_)
        return;
    placementPending_ = false;
    if (placeOn_)
        ui::CenterOnWindow(this, placeOn_);
    else
        ui::CenterOnScreen(this);
    placeOn_ = nullptr;
}
