#pragma once

// Fakes and helpers for driving the real widgets with QTest events.

#include "scheduling/ports.h"
#include "tests/common/fakes.h"
#include "tests/common/testkit.h"
#include "ui/components/controls.h"
#include "ui/components/simplemessagebox.h"
#include "ui/components/timepicker.h"
#include "ui/desktop/urlopener.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace uitest {

using testkit::at;

// The ports' fakes every layer's tests share (tests/common/fakes.h); the
// message box under the name these tests know it by.
using testkit::FakeClock;
using testkit::FakePowerOff;
using RecordingBox = testkit::FakeMessageBox;

struct RecordingOpener : ui::UrlOpener {
    QStringList opened;
    void open(const QString& address) override { opened << address; }
};

// A window's component by its object name (its design name); throws when
// there is none, which fails the test.
template <typename T = QWidget> T* part(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::logic_error(std::string("no component named ") + name);
    }
    return found;
}

// The main window built with fakes and its About box, shown and active. A
// derived fixture may change what the window is built with (boxPort) or do
// more before it is shown (beforeShow).
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override;
    virtual void beforeShow() {}

    // The components, found by their design names.
    template <typename T = QWidget> T* component(const char* name) const {
        return part<T>(*window, name);
    }
    QGroupBox* gpAktualniCas() const { return component<QGroupBox>("gpAktualniCas"); }
    ui::Panel* pnlAktualniCas() const { return component<ui::Panel>("pnlAktualniCas"); }
    QPushButton* btnExit() const { return component<QPushButton>("btnExit"); }
    QGroupBox* gbVypnout() const { return component<QGroupBox>("gbVypnout"); }
    ui::TimePicker* dtpVyberCas() const { return component<ui::TimePicker>("dtpVyberCas"); }
    QPushButton* btnMinimalizovat() const { return component<QPushButton>("btnMinimalizovat"); }
    QMenuBar* mmHlavniMenu() const { return component<QMenuBar>("mmHlavniMenu"); }
    QAction* itemProgram() const { return component<QAction>("itemProgram"); }
    QAction* itemOprogramu1() const { return component<QAction>("itemOprogramu1"); }
    ui::RadioGroup* rgZpusobVypnuti() const { return component<ui::RadioGroup>("rgZpusobVypnuti"); }
    QPushButton* btnReset() const { return component<QPushButton>("btnReset"); }
    QPushButton* btnStart() const { return component<QPushButton>("btnStart"); }
    ui::Panel* pnlNahradniCas() const { return component<ui::Panel>("pnlNahradniCas"); }
    QWidget* clientArea() const { return component("client"); }
    ui::TrayIcon& tray() const;
    // Whether a power-off is scheduled: a scheduling timer runs.
    bool armed() const;

    FakeClock clock;
    FakePowerOff power;
    ui::QtMessageBox shownBox;
    RecordingBox recordedBox;
    scheduling::MessageBox* boxPort = &shownBox;
    RecordingOpener opener;
    std::unique_ptr<ui::TfrmHlavni> window;
    ui::TfrmAboutBox* about = nullptr;
};

// Whether a window built elsewhere is armed, as ShownWindow::armed().
bool armed(const ui::TfrmHlavni& window);

// What a message box showed before the watcher dismissed it.
struct SeenBox {
    QString title;
    QString text;
    QRect geometry;
    bool hasIcon = false;
};

// Watches, for as long as it lives, for simple message boxes: records each
// and dismisses it with the key, or by its close box when key is 0.
class BoxWatcher {
public:
    explicit BoxWatcher(int key = Qt::Key_Return);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    // The boxes seen so far; waits until at least `count` were seen.
    const QList<SeenBox>& boxes(int count = 1, int timeoutMs = 5000);
    // Runs while the box is open, before it is dismissed.
    std::function<void()> whileOpen;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs `handle` on the next modal widget that opens and inherits the class
// named `className` (the handler must close it); true once it ran.
class ModalHandler {
public:
    ModalHandler(std::function<void(QWidget*)> handle, const char* className);
    ~ModalHandler();
    ModalHandler(const ModalHandler&) = delete;
    ModalHandler& operator=(const ModalHandler&) = delete;
    bool ran(int timeoutMs = 5000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether any font can be loaded here. The cross-built tests under Wine's
// offscreen platform load none, so text measurements are made natively.
bool fontsAvailable();
inline constexpr const char* kNoFonts =
    "no fonts can be loaded here; text sizes are checked in the native run";

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QWidget* focused();

} // namespace uitest
