#pragma once

// Where the focus goes, in one place:
// - a box that closes (the message box, the About box) gives the focus back
//   to the control that had it, where that can still take it (FocusReturn);
// - the main window starts on its first control, "Konec programu", on its
//   first showing and first activation, unless a schedule from outside has
//   left the focus with the window itself;
// - a handler that disables or hides the focused control leaves the focus
//   with the window, not with the next control, so that the next Enter or
//   Space presses nothing until the user tabs or clicks; so does a schedule
//   from outside (an Enter meant for a box that has just closed would press
//   "Konec programu");
// - the window remembers the control that last had the focus, the menu bar
//   aside, so that a box opened from the keyboard menu gives it back.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

// Gives the focus back, when it ends, to the widget that had it when it began.
class FocusReturn {
public:
    FocusReturn();
    explicit FocusReturn(QPointer<QWidget> to) : to_(std::move(to)) {}
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> to_;
};

class WindowFocus : public QObject {
public:
    // `first` starts with the focus; `notRemembered` (the menu bar) is
    // passed over when remembering.
    WindowFocus(QWidget* window, QWidget* first, QWidget* notRemembered);

    // The control that last had the focus.
    QPointer<QWidget> remembered() const { return remembered_; }
    // Runs a handler that may disable or hide the focused control.
    void runHandler(const std::function<void()>& handler);
    // Leaves the focus with the window itself.
    void leaveWithWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* first_;
    QPointer<QWidget> remembered_;
    bool shownBefore_ = false;
    bool activatedBefore_ = false;
};

} // namespace ui
