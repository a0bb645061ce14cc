#include "ui/forms/warningwindow.h"

#include "ui/desktop/designfonts.h"
#include "ui/forms/warning.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// A screen reader takes the window for an alert, and says it when it shows.
QAccessibleInterface* alertWindow(const QString& className, QObject* object) {
    if (className == QLatin1String("ui::WarningWindow") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    }
    return nullptr;
}

// A tool window (no taskbar entry) where that is all it is (Windows); a
// plain one elsewhere, as X11 managers hide a tool window (a utility) while
// its program is not the active one, and the warning comes while it is not.
Qt::WindowFlags warningFlags() {
    const Qt::WindowType type =
        QGuiApplication::platformName() == QLatin1String("windows") ? Qt::Tool : Qt::Window;
    return type | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}

} // namespace

QString secondsLeftText(std::int64_t seconds) {
    return QStringLiteral("Zbývá %1 s.").arg(std::max<std::int64_t>(0, seconds));
}

WarningWindow::WarningWindow(std::function<std::int64_t()> secondsLeft,
                             std::function<void(scheduling::WarningChoice)> chosen)
    : QWidget(nullptr, warningFlags()), secondsLeft_(std::move(secondsLeft)),
      chosen_(std::move(chosen)) {
    static const bool factory = [] {
        QAccessible::installFactory(&alertWindow);
        return true;
    }();
    (void)factory;
    setObjectName(QStringLiteral("frmVarovani"));
    setWindowTitle(QString::fromUtf8(kWarningTitle));
    setAccessibleName(QString::fromUtf8(kWarningTitle) + QStringLiteral(": ") +
                      QString::fromUtf8(kWarningText));
    // Nothing the user types goes astray into it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowFont(false));

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* title = new QLabel(QString::fromUtf8(kWarningTitle), frame);
    title->setFont(windowFont(true));
    auto* text = new QLabel(QString::fromUtf8(kWarningText), frame);
    text->setObjectName(QStringLiteral("text"));
    left_ = new QLabel(frame);
    left_->setObjectName(QStringLiteral("left"));
    using scheduling::WarningChoice;
    const auto button = [&](const char* label, const char* name, WarningChoice choice) {
        auto* b = new QPushButton(QString::fromUtf8(label), frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString::fromUtf8(label));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(kActionPostponeLabel, "postpone", WarningChoice::Postpone));
    buttons->addWidget(button(kActionCancelLabel, "cancel", WarningChoice::Cancel));
    buttons->addWidget(button(kActionShowLabel, "show", WarningChoice::ShowWindow));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(12, 10, 12, 10);
    inside->addWidget(title);
    inside->addWidget(text);
    inside->addWidget(left_);
    inside->addLayout(buttons);

    ticks_ = new QTimer(this);
    ticks_->setInterval(1000);
    connect(ticks_, &QTimer::timeout, this, &WarningWindow::tick);
    left_->setText(secondsLeftText(secondsLeft_()));
}

void WarningWindow::showNear(const QWidget* owner) {
    adjustSize();
    // Of its own size: a tiling manager (sway) floats a window that cannot
    // be resized, where it would tile any other over the whole screen.
    setFixedSize(size());
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        move(area.right() + 1 - width() - kMarginPx, area.bottom() + 1 - height() - kMarginPx);
    }
    show();
    raise();
    ticks_->start();
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

void WarningWindow::tick() {
    const std::int64_t left = secondsLeft_();
    if (left <= 0) {
        close(); // the moment: the power-off is the scheduler's, not the window's
        return;
    }
    left_->setText(secondsLeftText(left));
}

void WarningWindow::choose(scheduling::WarningChoice choice) {
    // Closed first: the choice may end the schedule, which closes it anyway.
    const std::function<void(scheduling::WarningChoice)> chosen = chosen_;
    close();
    chosen(choice);
}

} // namespace ui
