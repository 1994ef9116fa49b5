#include "ConfirmLayout.h"

#include <algorithm>

ConfirmFormLayout LayoutConfirmForm(const QRect& label, const QSize& yesButton,
                                    const QSize& noButton, int style) {
    const int h = yesButton.height();
    const int b = yesButton.width();
    ConfirmFormLayout out;

    // Never narrower than two and a half buttons, so a short question keeps a balanced row.
    int m = h / 3 + label.left() + label.width();
    if (b * 5 > m * 2)
        m = b * 5 / 2;
    out.contentWidth = m;

    QPoint yes(h, label.top() + label.height() + h);
    QPoint no(yes.x() + b + h, yes.y());
    int width = std::max(no.x() + noButton.width() + 2 * h, m + h);
    const int height = yes.y() + 3 * h;
    if (width < label.width())
        width = label.width() + 2 * h;

    if (style == 1) {
        const int halfWidth = width / 2;
        const int b2 = noButton.width();
        // In tenths of a pixel with integers: a truncated float product such as 0.1 * b2 can
        // come out a hair low and lose a whole pixel.
        yes.setX((10 * halfWidth - 11 * b2) / 10);
        no.setX((10 * halfWidth + b2) / 10);
    }
    out.yesButton = QRect(yes, yesButton);
    out.noButton = QRect(no, noButton);
    out.dialog = QSize(width, height);
    return out;
}
