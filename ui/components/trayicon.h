#pragma once

// The notification-area icon: pictures from an image list, cycling on a
// timer, a hint and a left-click event. Where the platform has an item of
// its own (OwnItem), that one serves while a host shows it, and the
// toolkit's tray is made only where no host of its kind is there.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

// Whether the desktop has a notification area, answered through the
// callback, at once or soon: the program's question must not wait on a
// tray host that does not answer. The window asks its icon (whenKnown);
// tests stand in for it.
using TrayQuery = std::function<void(std::function<void(bool)>)>;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The platform's own item: what the program sets, and whether a host
    // shows it (answered through the event loop, never waited for).
    class OwnItem {
    public:
        enum class Host { Asking, None, Showing, Unresponsive };
        virtual ~OwnItem() = default;
        virtual Host host() const = 0;
        // Asks the host anew; `then` once host() says what it found.
        virtual void recheck(std::function<void()> then) = 0;
        virtual void setPictures(const std::vector<QIcon>& pictures) = 0;
        virtual void showPicture(std::size_t index) = 0;
        virtual void setHint(const QString& hint) = 0;
        virtual void setVisible(bool visible) = 0;
    };
    // Makes the item for an icon: `clicked` at a click on it, `hostChanged`
    // when its host() changes. Set once, before the first icon is made;
    // without one, the toolkit's tray alone (the tests, Windows).
    using OwnItemMaker = std::function<std::unique_ptr<OwnItem>(std::function<void()> clicked,
                                                                std::function<void()> hostChanged)>;
    static void setOwnItemMaker(OwnItemMaker maker);

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // The design's settings.
    void setIconList(const std::vector<QIcon>* images);
    void setIcon(const QIcon& icon);
    int IconIndex() const { return index_; }
    // An index at or past the end of the list gives the last image.
    void setIconIndex(int index);
    bool CycleIcons() const { return cycling_; }
    void setCycleIcons(bool cycle);
    int CycleInterval() const { return cycle_.interval(); }
    void setCycleInterval(int ms) { cycle_.setInterval(ms); }
    QString Hint() const { return hint_; }
    void setHint(const QString& hint);
    bool IconVisible() const { return visible_; }
    void setIconVisible(bool visible);

    // The notification-area protocol version announced to the shell (0 or
    // 1). Qt picks the protocol itself, so the value changes nothing visible;
    // it is kept because the creation handler sets it.
    int ShellBehaviour() const { return shellBehaviour_; }
    void setShellBehaviour(int behaviour) { shellBehaviour_ = behaviour; }

    // A notice from the icon (the desktop's notification, or a balloon of
    // Qt's own beside an XEmbed tray), shown for about `ms`; a click on it,
    // where the platform reports one, is OnMessageClick(). False where the
    // icon has none: the item of the platform's own, whose notices go
    // through the notification service, which was tried first.
    bool showNotice(const QString& title, const QString& text, int ms);

    // Whether the desktop shows notification-area icons at all: the
    // toolkit's answer.
    static bool trayAvailable();
    // Whether this icon shows, through `answer`: at once where it is known,
    // else once the host has answered (in its own time, at most a second).
    void whenKnown(std::function<void(bool shown)> answer);

    // Tells, through `seen`, whether anyone can see the desktop (false while
    // the screen is off, or a screen saver or the lock screen covers it),
    // for as long as the handle it returns is kept. While nobody can, the
    // pictures stand still: every step costs the tray host and the display
    // as much as it costs this program. Asked only while the icon cycles.
    class Watching {
    public:
        virtual ~Watching() = default;
    };
    using SeenWatch = std::function<std::unique_ptr<Watching>(std::function<void(bool seen)>)>;
    void setSeenWatch(SeenWatch watch) { seenWatch_ = std::move(watch); }
    // Tells, through `changed`, each time a notification area of the
    // toolkit's kind comes or goes and whether one is there now, for as
    // long as the handle is kept; null where nothing can tell. Asked only
    // while the icon cycles: a tray that goes stops the pictures at once,
    // one that comes starts them.
    using TrayWatch =
        std::function<std::unique_ptr<Watching>(std::function<void(bool there)> changed)>;
    void setTrayWatch(TrayWatch watch) { trayWatch_ = std::move(watch); }
    // Whether the pictures move on now: cycling, seen, and shown by a host.
    bool stepping() const { return cycle_.isActive(); }
    // While no host shows the icon, and nothing tells when a tray comes, how
    // often an XEmbed tray is looked for.
    static constexpr int kLookForTrayMs = 5000;

    // The toolkit's tray icon, made where it was not (tests).
    const QSystemTrayIcon& native() {
        makeToolkitTray();
        return *tray_;
    }
    const std::vector<QIcon>* IconList() const { return images_; }

signals:
    // A left click on the icon; a double click counts once.
    void OnClick();
    // A click on the icon's own notice, while it is up.
    void OnMessageClick();

private:
    void makeToolkitTray();
    // Whether the toolkit's tray serves: without an item of the platform's
    // own, or where no host of its kind is there.
    bool toolkitServes() const;
    void hostChanged();
    // What host() says now, without asking.
    void answerFromHost(const std::function<void(bool)>& answer);
    void showWhereItServes();
    void givePictures();
    QString shownHint() const;
    void refresh();
    void setSeen(bool seen);
    bool someHostShows() const;
    void updateStepping();
    // Where an XEmbed tray may have come or gone: shown there, stepping anew.
    void lookAtTray();
    void activated(QSystemTrayIcon::ActivationReason reason);

    // A child, named like the design's component, so that what the
    // notification area reports can be found and played back.
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<OwnItem> own_;
    std::vector<std::function<void(bool)>> waiting_;
    QTimer cycle_;
    // Runs while a notice of this icon's is up.
    QTimer notice_;
    const std::vector<QIcon>* images_ = nullptr;
    QIcon designIcon_;
    int index_ = 0;
    bool cycling_ = false;
    bool seen_ = true;
    QTimer trayLooked_;
    SeenWatch seenWatch_;
    std::unique_ptr<Watching> watching_;
    TrayWatch trayWatch_;
    std::unique_ptr<Watching> trayWatching_;
    // What the tray watch said last; the toolkit's word alone without one.
    bool toolkitTrayThere_ = true;
    QString hint_;
    bool visible_ = false;
    int shellBehaviour_ = 0;
};

} // namespace ui
