#pragma once

#include <QApplication>

namespace app {

// The application object: its title names the program (to a screen reader
// too), and its notify() is the outer net for exceptions that a handler let
// through.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace app
