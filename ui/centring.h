#pragma once

// Centres a window on one screen by its outer size, frame included, when it
// first shows: a box on the screen of the window it belongs to (its parent,
// or else the active window), any other window on its own screen, which is
// the primary one on a first start. Never across two monitors. A window manager tells the frame
// only once the window is up, sometimes after the window was activated, so until the first showing
// ends the window is centred again whenever its outer size turns out different; after that it stays
// where the user puts it.

#include <QObject>
#include <QSize>

class QWidget;

namespace ui {

class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();

    QWidget* window_;
    bool shown_ = false;
    bool settled_ = false;
    QSize centredOuter_;
};

} // namespace ui
