#pragma once

// Centres a window on one screen by its outer size, frame included, when it
// first shows: a box on the screen of the window it belongs to (its parent,
// or else the active window), any other window on its own screen, which is
// the primary one on a first start. Never across two monitors. A window manager tells the frame
// only once the window is up, sometimes after the window was activated, so until the first showing
// ends the window is centred again whenever its outer size turns out different; after that it stays
// where the user puts it. Hidden and shown again (the tray, a later start), it comes back where it
// was: some managers (mutter, marco) place a window that maps again one title bar higher, as they
// take the position it asks for as its frame's, so it climbed a title bar at each return.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <optional>

class QWidget;

namespace ui {

class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget* window);
    // The frame the window system draws around the window's client area.
    static QMargins marginsOf(const QWidget* window);
    static QSize frameOf(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
    // Centred again where the frame turned out different.
    void followFrame();
    // Put back where it was when it was hidden, where it is not there.
    void keepPlace();

    static constexpr int kFrameWatchStepMs = 50;
    static constexpr int kFrameWatchMs = 2000;
    QTimer frameWatch_;
    int frameLooks_ = 0;

    QWidget* window_;
    bool shown_ = false;
    bool settled_ = false;
    // The client area's place when it was last hidden, and whether it is
    // being watched back into it after a showing.
    std::optional<QRect> place_;
    bool returning_ = false;
    // What the window and its frame measured when it was last centred.
    QSize centredSize_;
    QSize centredFrame_;
};

} // namespace ui
