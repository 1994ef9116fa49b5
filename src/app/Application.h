#pragma once

#include <QApplication>

// Catches every error a handler lets through and shows it in the standard error box, so that
// no exception crosses Qt's event loop and the program goes on, as the user expects.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
