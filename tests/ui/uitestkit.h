#pragma once

// Fakes and helpers for driving the real widgets with QTest events.

#include "ports.h"
#include "testkit.h"
#include "urlopener.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <stdexcept>

class QWidget;

namespace uitest {

using testkit::at;

struct FakeClock : scheduling::Clock {
    scheduling::TDateTime now = at(14, 5, 9, 250);
    bool fail = false;
    scheduling::TDateTime timeOfDay() override {
        if (fail) {
            fail = false;
            throw std::runtime_error("clock failure");
        }
        return now;
    }
};

struct FakePowerOff : scheduling::PowerOff {
    int requests = 0;
    scheduling::PowerOffOutcome outcome = scheduling::PowerOffOutcome::accept();
    scheduling::PowerOffOutcome request() override {
        ++requests;
        return outcome;
    }
};

struct RecordingOpener : ui::UrlOpener {
    QStringList opened;
    void open(const QString& address) override { opened << address; }
};

// What a message box showed before the watcher dismissed it.
struct SeenBox {
    QString title;
    QString text;
    QRect geometry;
    bool hasIcon = false;
};

// Waits for the next simple message box (up to timeoutMs), records it and
// dismisses it with the key, or by its close box when key is 0.
class BoxWatcher {
public:
    explicit BoxWatcher(int key = Qt::Key_Return, int timeoutMs = 5000);
    ~BoxWatcher();
    // The boxes seen so far; waits until at least `count` were seen.
    const QList<SeenBox>& boxes(int count = 1, int timeoutMs = 5000);
    // Runs while the box is open, before it is dismissed.
    std::function<void()> whileOpen;

private:
    struct Impl;
    Impl* impl_;
};

// Runs `handle` on the next modal widget of type T that opens (the handler
// must close it); true once it ran.
class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> handle, const char* className);
    ~ModalHandler();
    bool ran(int timeoutMs = 5000);

private:
    struct Impl;
    Impl* impl_;
};

// Whether any font can be loaded here. The cross-built tests under Wine's
// offscreen platform load none, so text measurements are made natively.
bool fontsAvailable();
inline constexpr const char* kNoFonts =
    "no fonts can be loaded here; text sizes are checked in the native run";

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QWidget* focused();

} // namespace uitest
