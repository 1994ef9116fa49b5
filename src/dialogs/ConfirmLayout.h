#pragma once

#include <QRect>
#include <QSize>

// Where TMASSAGE_FORM puts its buttons and how large it gets for a question, in pixels.
struct ConfirmFormLayout {
    int contentWidth = 0; // width the question and the button row need together
    QRect yesButton;      // inside the dialog
    QRect noButton;       // inside the dialog
    QSize dialog;         // outer size, frame included
};

// Lays the dialog out around a label that already has the size of its question. Style 1 (a
// yes/no question) centres the two buttons about the middle with a fifth of a button between
// them; any other style keeps them in a row from the left edge.
ConfirmFormLayout LayoutConfirmForm(const QRect& label, const QSize& yesButton,
                                    const QSize& noButton, int style);
