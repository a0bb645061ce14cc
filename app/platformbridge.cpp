#include "app/platformbridge.h"

#include "app/trayicons.h"

#include "platform/desktop.h"
#include "ui/components/moonicons.h"
#include "ui/components/simplemessagebox.h"
#include "zhasnik_config.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

namespace {

// The platform's own notification-area item, as the tray icon sees it: its
// pictures by their installed names and, for a host that does not load
// those (or where they are not installed), drawn once at the size a host
// shows them at this scale.
class OwnTrayItem : public ui::TrayIcon::OwnItem {
public:
    explicit OwnTrayItem(std::unique_ptr<platform::TrayItem> item) : item_(std::move(item)) {}

    Host host() const override {
        switch (item_->host()) {
        case platform::TrayItem::Host::Asking:
            return Host::Asking;
        case platform::TrayItem::Host::None:
            return Host::None;
        case platform::TrayItem::Host::Showing:
            return Host::Showing;
        case platform::TrayItem::Host::Unresponsive:
            return Host::Unresponsive;
        }
        return Host::None;
    }
    void setPictures(const std::vector<QIcon>& pictures) override {
        // One size: the panel's usual 22 px, at the screen's scale. Every
        // size more would be sent again at each of the 25 steps a second.
        constexpr int kSide = 22;
        const int side = qRound(kSide * qApp->devicePixelRatio());
        std::vector<platform::TrayPicture> drawn;
        for (const QIcon& icon : pictures) {
            const QImage image =
                icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            platform::TrayPicture picture{
                .width = image.width(), .height = image.height(), .argb = {}, .name = {}};
            picture.argb.reserve(static_cast<std::size_t>(image.width() * image.height() * 4));
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = line[x];
                    picture.argb.insert(picture.argb.end(), {static_cast<std::uint8_t>(qAlpha(p)),
                                                             static_cast<std::uint8_t>(qRed(p)),
                                                             static_cast<std::uint8_t>(qGreen(p)),
                                                             static_cast<std::uint8_t>(qBlue(p))});
                }
            }
            drawn.push_back(std::move(picture));
        }
        // Named only where these are the installed ones, the seven phases:
        // the design's dark disc alone, which the icon shows first, is not.
        static const std::vector<QString> installed = installedTrayIcons(
            ui::kMoonImageCount,
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
        if (installed.size() == drawn.size()) {
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                drawn[i].name = installed[i].toStdString();
            }
        }
        item_->setPictures(std::move(drawn));
    }
    void recheck(std::function<void()> then) override { item_->recheck(std::move(then)); }
    void showPicture(std::size_t index) override { item_->showPicture(index); }
    void setHint(const QString& hint) override { item_->setHint(hint.toStdString()); }
    void setVisible(bool visible) override { item_->setVisible(visible); }

private:
    std::unique_ptr<platform::TrayItem> item_;
};

} // namespace

std::unique_ptr<ui::TrayIcon::OwnItem> makeOwnTrayItem(std::function<void()> clicked,
                                                       std::function<void()> hostChanged) {
    std::unique_ptr<platform::TrayItem> item = platform::makeTrayItem(
        "zhasnik", ui::kApplicationTitle, std::move(clicked), std::move(hostChanged));
    if (item == nullptr) {
        return nullptr;
    }
    return std::make_unique<OwnTrayItem>(std::move(item));
}

ui::PowerOffWarning::WithdrawNotice showDesktopNotice(const ui::PowerOffWarning::Notice& notice,
                                                      ui::PowerOffWarning::Shown shown,
                                                      ui::PowerOffWarning::Invoked invoked) {
    // Each field by its name: five of them are strings, and a field added or
    // moved on either side must not shift the others into the wrong places.
    return platform::showDesktopNotice({.appName = ui::kApplicationTitle,
                                        .desktopEntry = ZHASNIK_APP_ID,
                                        .title = notice.title.toStdString(),
                                        .text = notice.text.toStdString(),
                                        .ms = notice.ms,
                                        .actions = notice.actions,
                                        .clickLabel = ui::kActionShowLabel},
                                       std::move(shown), std::move(invoked));
}

namespace {

// A watch of the platform's, held for the icon as one of its own; none
// where the platform has none.
template <typename Watch>
std::unique_ptr<ui::TrayIcon::Watching> heldForTheIcon(std::unique_ptr<Watch> watch) {
    struct Held : ui::TrayIcon::Watching {
        std::unique_ptr<Watch> watch;
    };
    if (watch == nullptr) {
        return nullptr;
    }
    auto held = std::make_unique<Held>();
    held->watch = std::move(watch);
    return held;
}

} // namespace

std::unique_ptr<ui::TrayIcon::Watching> watchSeen(std::function<void(bool seen)> seen) {
    return heldForTheIcon(platform::watchScreen(std::move(seen)));
}

std::unique_ptr<ui::TrayIcon::Watching> watchTray(std::function<void(bool there)> changed) {
    return heldForTheIcon(platform::watchToolkitTray(std::move(changed)));
}

} // namespace app
