#include "CommandWait.h"

#include "db/Connection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace ui {

namespace {

CommandWait* current = nullptr;

const QString kRunning = QStringLiteral("処理中です。Esc キーまたは［中止］で止められます。");
const QString kStopping = QStringLiteral("中止しています。しばらくお待ちください。");

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool IsWithin(QObject* object, QWidget* ancestor) {
    for (; object; object = object->parent())
        if (object == ancestor)
            return true;
    return false;
}

} // namespace

CommandWait::CommandWait(QWidget* panel, QLabel* label, QPushButton* stopButton)
    : QObject(panel), panel_(panel), label_(label), stopButton_(stopButton) {
    panel_->hide();
    // Short calls come and go without the panel flickering: it shows only for a wait that
    // lasts, and stays between the calls of one command.
    showLater_.setSingleShot(true);
    showLater_.setInterval(400);
    hideLater_.setSingleShot(true);
    hideLater_.setInterval(300);
    connect(&showLater_, &QTimer::timeout, this, [this] {
        label_->setText(kRunning);
        panel_->show();
    });
    connect(&hideLater_, &QTimer::timeout, panel_, &QWidget::hide);
    connect(stopButton_, &QPushButton::clicked, this, &CommandWait::stop);
    current = this;
    db::Connection::SetWaitWatcher([this](bool begins) { waiting(begins); });
}

CommandWait::~CommandWait() {
    if (current == this) {
        current = nullptr;
        db::Connection::SetWaitWatcher({});
    }
    if (depth_ > 0)
        qApp->removeEventFilter(this);
}

void CommandWait::waiting(bool begins) {
    if (begins) {
        if (depth_++ > 0)
            return;
        modalAtStart_ = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
        hideLater_.stop();
        if (!panel_->isVisible())
            showLater_.start();
        return;
    }
    if (--depth_ > 0)
        return;
    qApp->removeEventFilter(this);
    showLater_.stop();
    if (panel_->isVisible())
        hideLater_.start();
}

void CommandWait::stop() {
    db::Connection::StopCommand();
    label_->setText(kStopping);
}

bool CommandWait::mayPass(QObject* watched) const {
    if (IsWithin(watched, stopButton_))
        return true;
    // A dialog opened during the wait (the close question) answers as usual.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != modalAtStart_ && IsWithin(watched, modal);
}

bool CommandWait::eventFilter(QObject* watched, QEvent* event) {
    if (!IsInput(event->type()) || mayPass(watched))
        return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        stop();
    return true;
}

} // namespace ui
