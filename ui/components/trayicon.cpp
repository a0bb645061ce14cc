#include "ui/components/trayicon.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

TrayIcon::OwnItemMaker& ownItemMaker() {
    static TrayIcon::OwnItemMaker maker;
    return maker;
}

} // namespace

void TrayIcon::setOwnItemMaker(OwnItemMaker maker) {
    ownItemMaker() = std::move(maker);
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    cycle_.setInterval(40);
    connect(&cycle_, &QTimer::timeout, this, [this] {
        const int count = images_ != nullptr ? static_cast<int>(images_->size()) : 0;
        if (count > 0) {
            setIconIndex(index_ + 1 >= count ? 0 : index_ + 1);
        }
    });
    notice_.setSingleShot(true);
    trayLooked_.setInterval(kLookForTrayMs);
    connect(&trayLooked_, &QTimer::timeout, this, &TrayIcon::lookAtTray);
    if (ownItemMaker()) {
        const QPointer<TrayIcon> self(this);
        own_ = ownItemMaker()(
            [self] {
                if (self != nullptr) {
                    emit self->OnClick();
                }
            },
            [self] {
                if (self != nullptr) {
                    self->hostChanged();
                }
            });
    }
    if (own_ == nullptr) {
        makeToolkitTray();
    }
}

void TrayIcon::makeToolkitTray() {
    if (tray_ != nullptr) {
        return;
    }
    // Made only where it serves: making it asks the StatusNotifierItem
    // watcher, with calls that wait on it.
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName(QStringLiteral("ctiTrayIkona"));
    connect(tray_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // Qt reports a click on any program's desktop notification as one on
    // this icon's message (its D-Bus tray does not look at whose it was):
    // only while a notice of this icon's own is up does a click count.
    connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (!notice_.isActive()) {
            return;
        }
        notice_.stop();
        emit OnMessageClick();
    });
    refresh();
    tray_->setToolTip(shownHint());
}

bool TrayIcon::toolkitServes() const {
    return own_ == nullptr || own_->host() == OwnItem::Host::None;
}

void TrayIcon::hostChanged() {
    showWhereItServes();
    updateStepping();
    if (own_->host() == OwnItem::Host::Asking) {
        return;
    }
    for (const auto& answer : std::exchange(waiting_, {})) {
        answerFromHost(answer);
    }
}

void TrayIcon::whenKnown(std::function<void(bool)> answer) {
    if (own_ == nullptr) {
        answer(trayAvailable());
        return;
    }
    if (own_->host() == OwnItem::Host::Asking) {
        waiting_.push_back(std::move(answer));
        return;
    }
    // A host that showed the icon may have stopped since: the window is
    // hidden only behind one that answers now.
    const QPointer<TrayIcon> self(this);
    own_->recheck([self, answer = std::move(answer)] {
        if (self != nullptr) {
            self->answerFromHost(answer);
        }
    });
}

void TrayIcon::answerFromHost(const std::function<void(bool)>& answer) {
    switch (own_->host()) {
    case OwnItem::Host::Showing:
        answer(true);
        return;
    case OwnItem::Host::None:
        // No watcher, or one that said it has no host: the toolkit answers
        // at once (an XEmbed tray, or none).
        answer(trayAvailable());
        return;
    case OwnItem::Host::Asking:
    case OwnItem::Host::Unresponsive:
        answer(false);
        return;
    }
}

bool TrayIcon::showNotice(const QString& title, const QString& text, int ms) {
    if (!toolkitServes() || tray_ == nullptr) {
        return false;
    }
    tray_->showMessage(title, text, QSystemTrayIcon::Information, ms);
    notice_.start(ms);
    return true;
}

TrayIcon::~TrayIcon() {
    if (tray_ != nullptr) {
        tray_->hide();
    }
    if (own_ != nullptr) {
        own_->setVisible(false);
    }
}

void TrayIcon::setIconList(const std::vector<QIcon>* images) {
    images_ = images;
    givePictures();
    refresh();
}

void TrayIcon::setIcon(const QIcon& icon) {
    designIcon_ = icon;
    givePictures();
    refresh();
}

void TrayIcon::givePictures() {
    if (own_ == nullptr) {
        return;
    }
    // Given once: each step then names one of them.
    if (images_ != nullptr && !images_->empty()) {
        own_->setPictures(*images_);
    } else {
        own_->setPictures({designIcon_});
    }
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
        if (seenWatch_ && !watching_) {
            seen_ = true; // until the new watch says otherwise
            watching_ = seenWatch_([this](bool seen) { setSeen(seen); });
        }
        if (trayWatch_ && !trayWatching_) {
            trayWatching_ = trayWatch_([this](bool there) {
                toolkitTrayThere_ = there;
                // Once the event loop is through: a tray that came is looked
                // up by the toolkit, which docks its icon in it.
                QMetaObject::invokeMethod(this, &TrayIcon::lookAtTray, Qt::QueuedConnection);
            });
        }
    } else {
        cycling_ = false;
        watching_.reset();
        trayWatching_.reset();
        toolkitTrayThere_ = true;
    }
    updateStepping();
}

void TrayIcon::setSeen(bool seen) {
    seen_ = seen;
    updateStepping();
}

bool TrayIcon::someHostShows() const {
    if (own_ == nullptr) {
        return true; // the toolkit's tray alone, which says nothing of it
    }
    switch (own_->host()) {
    case OwnItem::Host::Asking:
    case OwnItem::Host::Showing:
        return true;
    case OwnItem::Host::None:
        return toolkitTrayThere_ && trayAvailable();
    case OwnItem::Host::Unresponsive:
        // A host that does not answer takes no picture either; once it
        // does, the item says so.
        return false;
    }
    return true;
}

void TrayIcon::updateStepping() {
    // Each step costs the host and the display as much as the program: the
    // pictures stand while nobody sees the screen, or no host shows the
    // icon. Going on, the cycle goes on from the picture it stood at.
    const bool shown = someHostShows();
    if (cycling_ && seen_ && shown) {
        if (!cycle_.isActive()) {
            cycle_.start();
        }
    } else {
        cycle_.stop();
    }
    // An XEmbed tray that comes says nothing to the toolkit's icon: where
    // nothing else tells, looked for now and then, and only while the
    // pictures wait for one.
    if (cycling_ && seen_ && !shown && own_ != nullptr && own_->host() == OwnItem::Host::None &&
        trayWatching_ == nullptr) {
        if (!trayLooked_.isActive()) {
            trayLooked_.start();
        }
    } else {
        trayLooked_.stop();
    }
}

void TrayIcon::lookAtTray() {
    showWhereItServes();
    updateStepping();
}

void TrayIcon::setHint(const QString& hint) {
    hint_ = hint;
    const QString shown = shownHint();
    if (own_ != nullptr) {
        own_->setHint(shown);
    }
    if (tray_ != nullptr) {
        tray_->setToolTip(shown);
    }
}

QString TrayIcon::shownHint() const {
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
    return shown;
}

void TrayIcon::setIconVisible(bool visible) {
    visible_ = visible;
    if (own_ != nullptr) {
        own_->setVisible(visible);
    }
    showWhereItServes();
}

void TrayIcon::showWhereItServes() {
    if (!toolkitServes() || !visible_) {
        // The platform's own item shows, or may soon: never both.
        if (tray_ != nullptr) {
            tray_->hide();
        }
        return;
    }
    // Without a StatusNotifierItem host Qt falls back to its X11 tray code,
    // which on Wayland can show nothing and only says it cannot connect to
    // an X11 signal.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    makeToolkitTray();
    tray_->setVisible(true);
}

bool TrayIcon::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::refresh() {
    const bool listed = images_ != nullptr && !images_->empty();
    if (own_ != nullptr) {
        own_->showPicture(listed ? static_cast<std::size_t>(index_) : 0);
    }
    if (tray_ == nullptr) {
        return;
    }
    if (listed) {
        tray_->setIcon(images_->at(static_cast<std::size_t>(index_)));
    } else {
        tray_->setIcon(designIcon_);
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
