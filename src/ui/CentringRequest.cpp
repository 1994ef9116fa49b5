#include "CentringRequest.h"

#include "FormScaling.h"

namespace ui {

void CentringRequest::apply(QWidget* form) {
    if (!pending_)
        return;
    pending_ = false;
    if (on_)
        CenterOnWindow(form, on_);
    else
        CenterOnScreen(form);
    on_ = nullptr;
}

} // namespace ui
