#pragma once

#include <QApplication>

namespace app {

// The application object: its title names the program, and its notify() is
// the outer net for exceptions that a handler let through.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Start-up: the main window first, then the About box, then the message loop.
int run(int argc, char** argv);

} // namespace app
