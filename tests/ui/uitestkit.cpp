/*
 * Answers modal windows from 20 ms polling timers, which fire in whatever event loop is running,
 * so a box that holds up the code that opened it can still be read and dismissed. Tests create the
 * watcher or handler before the key press that opens the box and ask for its result afterwards.
 * The fixture code builds, shows and activates the main window for each case.
 */
#include "tests/ui/uitestkit.h"

#include "scheduling/datetime.h"
#include "ui/components/onesecondtimer.h"
#include "ui/components/simplemessagebox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace uitest {

struct BoxWatcher::Impl {
    QTimer poll;
    QList<SeenBox> seen;
    const void* lastBox = nullptr;
};

BoxWatcher::BoxWatcher(int key) : impl_(std::make_unique<Impl>()) {
    impl_->poll.setInterval(20);
    QObject::connect(&impl_->poll, &QTimer::timeout, [this, key] {
        auto* box = qobject_cast<ui::SimpleMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == impl_->lastBox) {
            return;
        }
        // Marks the box while it is being handled, so a tick arriving meanwhile skips it. The mark
        // is cleared at the end, since a later box may get the same address.
        impl_->lastBox = box;
        SeenBox seen;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.geometry = box->frameGeometry();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                seen.hasIcon = true;
            }
        }
        impl_->seen << seen;
        if (whileOpen) {
            // Moved out before the call, so the callback may assign a new whileOpen without
            // destroying itself.
            auto run = std::move(whileOpen);
            run();
        }
        if (key == 0) {
            box->close();
        } else {
            QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box,
                            static_cast<Qt::Key>(key));
        }
        impl_->lastBox = nullptr;
    });
    impl_->poll.start();
}

BoxWatcher::~BoxWatcher() = default;

const QList<SeenBox>& BoxWatcher::boxes(int count, int timeoutMs) {
    (void)QTest::qWaitFor([&] { return impl_->seen.size() >= count; }, timeoutMs);
    // After a timeout this may hold fewer than `count` boxes, so callers check the size.
    return impl_->seen;
}

struct ModalHandler::Impl {
    QTimer poll;
    bool ran = false;
};

ModalHandler::ModalHandler(std::function<void(QWidget*)> handle, const char* className)
    : impl_(std::make_unique<Impl>()) {
    impl_->poll.setInterval(20);
    QObject::connect(&impl_->poll, &QTimer::timeout, [this, handle, className] {
        QWidget* modal = QApplication::activeModalWidget();
        if (impl_->ran || modal == nullptr || !modal->isVisible() || !modal->inherits(className)) {
            return;
        }
        // Set before the call: if `handle` runs an event loop, it is not entered twice.
        impl_->ran = true;
        impl_->poll.stop();
        handle(modal);
    });
    impl_->poll.start();
}

ModalHandler::~ModalHandler() = default;

bool ModalHandler::ran(int timeoutMs) {
    (void)QTest::qWaitFor([&] { return impl_->ran; }, timeoutMs);
    return impl_->ran;
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void ShownWindow::SetUp() {
    // boxPort is dereferenced here, so a derived fixture must change it earlier; beforeShow() is
    // too late.
    window = std::make_unique<ui::TfrmHlavni>(clock, power, *boxPort,
                                              scheduling::TimeSettings::builtFor());
    about = new ui::TfrmAboutBox(opener, window.get());
    window->setAboutBox(about);
    beforeShow();
    window->show();
    window->activateWindow();
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

ui::TrayIcon& ShownWindow::tray() const {
    auto* icon = window->findChild<ui::TrayIcon*>();
    if (icon == nullptr) {
        throw std::logic_error("no tray icon");
    }
    return *icon;
}

bool ShownWindow::armed() const {
    return uitest::armed(*window);
}

bool armed(const ui::TfrmHlavni& window) {
    return part<ui::OneSecondTimer>(window, "tmrCasovac2")->Enabled() ||
           part<ui::OneSecondTimer>(window, "tmrCasovac3")->Enabled();
}

bool fontsAvailable() {
    return !QFontDatabase::families().isEmpty();
}

QWidget* focused() {
    return QApplication::focusWidget();
}

} // namespace uitest
