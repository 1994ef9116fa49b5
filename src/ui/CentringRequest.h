#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {

// A request to centre a window's next opening on another window (null: on the primary
// screen). It lapses with that opening; a window destroyed in between counts as null.
class CentringRequest {
public:
    void set(QWidget* window) {
        on_ = window;
        pending_ = true;
    }
    // Centres `form` if a request is pending, and lets the request lapse.
    void apply(QWidget* form);

private:
    bool pending_ = false;
    QPointer<QWidget> on_;
};

} // namespace ui
