#pragma once

#include "scheduling/ports.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace ui {

// The application's title: the caption of every message box.
inline constexpr const char* kApplicationTitle = "Zhasník systému";

// The program's one message dialog: the application title as caption, no
// icon, no sound, one OK that Enter, Escape and the close box all stand for;
// centred on the screen. Timers keep ticking while it is open.
class SimpleMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit SimpleMessageBox(const QString& text);

    static void showText(const QString& text);

    QString text() const;

private:
    QLabel* label_;
    QPushButton* ok_;
    bool remapped_ = false;
};

// The scheduler's message box port.
class QtMessageBox : public scheduling::MessageBox {
public:
    void show(const std::string& text) override;
    void withdraw(const std::string& text) override;
};

} // namespace ui
