#pragma once

#include "ui/CentringRequest.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The program's one yes/no question box ("確認"), created once and reused. A caller sets
// ConfirmStyle (SharedVariables.h) to 1, puts the question into LABEL, asks for a placement
// and runs exec(): 1 is yes, anything else no. Ask() does all of that in one call.
// Results: 1 for BitBtn1 ("はい &Y"); 2 for BitBtn2 ("いいえ &N"), Esc and the title bar.
class TMASSAGE_FORM : public QDialog {
    Q_OBJECT

public:
    explicit TMASSAGE_FORM(QWidget* parent = nullptr);

    // The question. Plain text; a line feed + carriage return pair breaks a line.
    QLabel* LABEL = nullptr;
    QPushButton* BitBtn1 = nullptr; // yes, result 1
    QPushButton* BitBtn2 = nullptr; // no, result 2
    // Never shown: keeps the content width of the last layout and a copy of its question.
    QPlainTextEdit* Memo1 = nullptr;

    // Centres the next showing on `window`, after that showing's layout; the request lapses
    // with it. A null window centres on the screen.
    void PlaceCenteredOn(QWidget* window);

    // Asks a yes/no question centred on `window` and returns the modal result.
    int Ask(const QString& question, QWidget* window);

    // Sizes the dialog to the question in LABEL and places the buttons (every showing).
    void FormShow();
    // Puts ConfirmStyle back to rest (every closing, whatever the answer).
    void FormClose();

    // Esc and the title bar's close button answer no.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ui::CentringRequest centring_;
};
