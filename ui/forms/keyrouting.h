#pragma once

// The main window's keys that Qt alone would route otherwise:
// - Alt+K and Alt+O each belong to two controls ("Konec programu" and the
//   menu's "Konec"; "Pokračovat" and the menu's "O programu"): a button's
//   mnemonic goes before the menu bar's, and Qt's shortcut map, which would
//   fire neither, never sees them;
// - Enter presses the focused button (no button is made auto-default, which
//   would draw its face a pixel short on each side).

#include <QObject>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

namespace ui {

class KeyRouting : public QObject {
public:
    // `continues` tells whether the Start button's caption is "Pokračovat"
    // now, which owns the O.
    KeyRouting(QWidget* window, QAbstractButton* exitButton, QAbstractButton* startButton,
               QAction* aboutItem, std::function<bool()> continues);
    ~KeyRouting() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool routeMnemonic(QObject* watched, QEvent* event);

    QWidget* window_;
    QAbstractButton* exit_;
    QAbstractButton* start_;
    QAction* about_;
    std::function<bool()> continues_;
};

} // namespace ui
