#pragma once

#include "scheduling/warningchoice.h"

// The warning a minute before the power-off as a small window of the
// program's own, where nothing else offers its buttons: on Windows, whose
// balloons become toasts without buttons (and which Focus Assist hides
// during a full-screen film), and on Linux where the notification service
// shows no actions or there is none. On top of the others, near the
// notification area (the bottom right of the work area of the main
// window's screen), shown without taking the keyboard or the focus; the
// seconds left count down in it, and its three buttons do what the
// notice's do. It closes at the moment, at a choice, or when its schedule
// ends elsewhere; it never stands in the power-off's way. A screen reader
// announces it as an alert.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace ui {

class WarningWindow : public QWidget {
    Q_OBJECT
public:
    // `secondsLeft` reads the seconds to the moment; `chosen` gets the
    // choice made on one of its buttons.
    WarningWindow(std::function<std::int64_t()> secondsLeft,
                  std::function<void(scheduling::WarningChoice)> chosen);

    // Shown near the notification area of the screen `owner` is on.
    void showNear(const QWidget* owner);

    static constexpr int kMarginPx = 12;

private:
    void tick();
    void choose(scheduling::WarningChoice choice);

    std::function<std::int64_t()> secondsLeft_;
    std::function<void(scheduling::WarningChoice)> chosen_;
    QLabel* left_ = nullptr;
    QTimer* ticks_ = nullptr;
};

// The text of the seconds left, as the window shows it.
QString secondsLeftText(std::int64_t seconds);

} // namespace ui
