#include "ui/components/trayicon.h"

#include <QGuiApplication>

#include <algorithm>

namespace ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), tray_(*new QSystemTrayIcon(this)) {
    tray_.setObjectName(QStringLiteral("ctiTrayIkona"));
    cycle_.setInterval(40);
    connect(&cycle_, &QTimer::timeout, this, [this] {
        const int count = images_ != nullptr ? static_cast<int>(images_->size()) : 0;
        if (count > 0) {
            setIconIndex(index_ + 1 >= count ? 0 : index_ + 1);
        }
    });
    connect(&tray_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // Qt reports a click on any program's desktop notification as one on
    // this icon's message (its D-Bus tray does not look at whose it was):
    // only while a notice of this icon's own is up does a click count.
    notice_.setSingleShot(true);
    connect(&tray_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (!notice_.isActive()) {
            return;
        }
        notice_.stop();
        emit OnMessageClick();
    });
}

void TrayIcon::showNotice(const QString& title, const QString& text, int ms) {
    tray_.showMessage(title, text, QSystemTrayIcon::Information, ms);
    notice_.start(ms);
}

TrayIcon::~TrayIcon() {
    tray_.hide();
}

void TrayIcon::setIconList(const std::vector<QIcon>* images) {
    images_ = images;
    refresh();
}

void TrayIcon::setIcon(const QIcon& icon) {
    designIcon_ = icon;
    refresh();
}

void TrayIcon::setIconIndex(int index) {
    const int count = images_ != nullptr ? static_cast<int>(images_->size()) : 0;
    index_ = count > 0 && index >= count ? count - 1 : std::max(0, index);
    refresh();
}

void TrayIcon::setCycleIcons(bool cycle) {
    if (cycle) {
        setIconIndex(0);
        cycling_ = true;
        cycle_.start();
        if (seenWatch_ && !watching_) {
            watching_ = seenWatch_([this](bool seen) { setSeen(seen); });
        }
    } else {
        cycling_ = false;
        cycle_.stop();
        watching_.reset();
    }
}

void TrayIcon::setSeen(bool seen) {
    // Seen again, the cycle goes on from the picture it stood at.
    if (!seen) {
        cycle_.stop();
    } else if (cycling_ && !cycle_.isActive()) {
        cycle_.start();
    }
}

void TrayIcon::setHint(const QString& hint) {
    hint_ = hint;
    // The shell shows no more than 127 characters: a longer hint is cut at
    // a word, where one ends in the latter half, and says so.
    constexpr qsizetype kShown = 127;
    QString shown = hint_;
    if (shown.size() > kShown) {
        qsizetype cut = kShown - 1;
        if (shown.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        const qsizetype space = shown.lastIndexOf(QLatin1Char(' '), cut);
        if (space >= kShown / 2) {
            cut = space;
        }
        shown = shown.left(cut) + QChar(0x2026);
    }
    tray_.setToolTip(shown);
}

void TrayIcon::setIconVisible(bool visible) {
    visible_ = visible;
    // Without a StatusNotifierItem host Qt falls back to its X11 tray code,
    // which on Wayland can show nothing and only says it cannot connect to
    // an X11 signal. Qt settles on its tray protocol once, at the first
    // icon, so a host that comes later would not be used either.
    if (visible && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    tray_.setVisible(visible);
}

bool TrayIcon::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::refresh() {
    if (images_ != nullptr && !images_->empty()) {
        tray_.setIcon(images_->at(static_cast<std::size_t>(index_)));
    } else {
        tray_.setIcon(designIcon_);
    }
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    // Only the left button's click; the double click's first click already
    // came as one. Right and middle clicks open nothing.
    if (reason == QSystemTrayIcon::Trigger) {
        emit OnClick();
    }
}

} // namespace ui
