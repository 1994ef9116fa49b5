#include "TMASSAGE_FORM.h"

#include "ConfirmLayout.h"
#include "SharedVariables.h"

#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace {

QFont Mincho(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ 明朝"));
    font.setPixelSize(pixelSize);
    return font;
}

void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QPushButton* MakeButton(QWidget* parent, const QColor& color, QStyle::StandardPixmap picture) {
    auto* button = new QPushButton(parent);
    // Fixed, so that scaling the form at start-up scales the buttons too.
    button->setFixedSize(144, 33);
    button->setIcon(parent->style()->standardIcon(picture));
    SetTextColor(button, QPalette::ButtonText, color);
    return button;
}

} // namespace

TMASSAGE_FORM::TMASSAGE_FORM(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          // Topmost from the start: changing the flags while showing would
                          // hide the window again.
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TMASSAGE_FORM"));
    setWindowTitle(QStringLiteral("確認"));
    setFont(Mincho(16));

    LABEL = new QLabel(QStringLiteral("登録しました。"), this);
    LABEL->setObjectName(QStringLiteral("LABEL"));
    // Names from the master are part of some questions: never read them as markup.
    LABEL->setTextFormat(Qt::PlainText);
    LABEL->setFont(Mincho(19));
    SetTextColor(LABEL, QPalette::WindowText, Qt::blue);
    LABEL->move(8, 8);
    LABEL->adjustSize();

    BitBtn1 = MakeButton(this, Qt::blue, QStyle::SP_DialogYesButton);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("OK"));
    // The no button's caption comes with the question style at showing.
    BitBtn2 = MakeButton(this, Qt::red, QStyle::SP_DialogNoButton);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();

    // Until a caller asks otherwise, the first showing centres on the owner, as designed.
    centring_.set(parent);
}

void TMASSAGE_FORM::PlaceCenteredOn(QWidget* window) {
    centring_.set(window);
}

int TMASSAGE_FORM::Ask(const QString& question, QWidget* window) {
    ConfirmStyle = 1;
    LABEL->setText(question);
    PlaceCenteredOn(window);
    return exec();
}

void TMASSAGE_FORM::FormShow() {
    const QString question = LABEL->text();
    // The questions break lines with a line feed + carriage return pair; a lone carriage
    // return would draw as a blank at the start of the next line.
    LABEL->setText(QString(question).replace(QStringLiteral("\n\r"), QStringLiteral("\n")));
    LABEL->adjustSize();
    LABEL->update();

    const ConfirmFormLayout layout =
        LayoutConfirmForm(LABEL->geometry(), BitBtn1->size(), BitBtn2->size(), ConfirmStyle);
    Memo1->resize(layout.contentWidth, Memo1->height());
    Memo1->setPlainText(question);

    if (ConfirmStyle == 1) {
        BitBtn1->setText(QStringLiteral("はい &Y"));
        BitBtn2->setText(QStringLiteral("いいえ &N"));
        BitBtn2->show();
        BitBtn1->setDefault(false);
        BitBtn2->setDefault(true);
    }
    BitBtn1->move(layout.yesButton.topLeft());
    BitBtn2->move(layout.noButton.topLeft());
    // The layout gives the outer size; the frame is known only once the window system has
    // framed the window (never, offscreen or without a window manager).
    resize(layout.dialog - (frameGeometry().size() - geometry().size()));

    if (ConfirmStyle == 1) {
        // Buttons take Enter when they get the focus (autoDefault): the default alone would
        // let the first button in the tab order, the yes button, answer Enter.
        BitBtn2->setFocus(Qt::OtherFocusReason);
    }
}

void TMASSAGE_FORM::FormClose() {
    ConfirmStyle = 0;
}

void TMASSAGE_FORM::reject() {
    done(2);
}

void TMASSAGE_FORM::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the window system keeps its question and place.
    if (event->spontaneous())
        return;
    FormShow();
    centring_.apply(this);
}

void TMASSAGE_FORM::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}
