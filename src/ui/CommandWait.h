#pragma once

#include <QObject>
#include <QTimer>

class QLabel;
class QPushButton;
class QWidget;

namespace ui {

// What the window does while a shared statement runs on its connection's thread: it paints and
// can be closed, takes no other input (a second command must not start), and offers to stop
// the command with Esc or with the 中止 button, which shows beside the progress bar once a
// wait has lasted a moment.
class CommandWait : public QObject {
public:
    // panel holds the label and the button; it is shown and hidden here.
    CommandWait(QWidget* panel, QLabel* label, QPushButton* stopButton);
    ~CommandWait() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waiting(bool begins);
    void stop();
    bool mayPass(QObject* watched) const;

    QWidget* panel_;
    QLabel* label_;
    QPushButton* stopButton_;
    QWidget* modalAtStart_ = nullptr;
    int depth_ = 0;
    QTimer showLater_;
    QTimer hideLater_;
};

} // namespace ui
