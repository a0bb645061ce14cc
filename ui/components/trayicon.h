#pragma once

// The notification-area icon: pictures from an image list, cycling on a
// timer, a hint and a left-click event. Nothing else of it is used.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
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
    // where the platform reports one, is OnMessageClick().
    void showNotice(const QString& title, const QString& text, int ms);

    // Whether the desktop shows notification-area icons at all.
    static bool trayAvailable();

    // Tells, through `seen`, whether anyone can see the desktop (false while
    // the screen is off, or a screen saver or the lock screen covers it),
    // for as long as the handle it returns is kept. While nobody can, the
    // pictures stand still: every step costs the tray host and the display
    // as much as it costs this program. Asked only while the icon cycles.
    using SeenWatch = std::function<std::shared_ptr<void>(std::function<void(bool seen)>)>;
    void setSeenWatch(SeenWatch watch) { seenWatch_ = std::move(watch); }
    // Whether the pictures move on now: cycling, and seen.
    bool stepping() const { return cycle_.isActive(); }

    const QSystemTrayIcon& native() const { return tray_; }
    const std::vector<QIcon>* IconList() const { return images_; }

signals:
    // A left click on the icon; a double click counts once.
    void OnClick();
    // A click on the icon's own notice, while it is up.
    void OnMessageClick();

private:
    void refresh();
    void setSeen(bool seen);
    void activated(QSystemTrayIcon::ActivationReason reason);

    // A child, named like the design's component, so that what the
    // notification area reports can be found and played back.
    QSystemTrayIcon& tray_;
    QTimer cycle_;
    // Runs while a notice of this icon's is up.
    QTimer notice_;
    const std::vector<QIcon>* images_ = nullptr;
    QIcon designIcon_;
    int index_ = 0;
    bool cycling_ = false;
    SeenWatch seenWatch_;
    std::shared_ptr<void> watching_;
    QString hint_;
    bool visible_ = false;
    int shellBehaviour_ = 0;
};

} // namespace ui
