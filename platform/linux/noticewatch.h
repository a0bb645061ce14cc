#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QDBusServiceWatcher;

namespace platform {

// Follows one desktop notice at the connection of the service that showed
// it (`owner`, its unique name): every choice of the user on it (a click,
// whose key is "default", or one of the actions it offered) runs `invoked`
// with its key, as often as one comes; its closing, or that connection's
// going (the service restarted: the ids are then another's), ends the
// watch. Signals are taken from `owner` alone (QtDBus matches the sender).
class NoticeWatch : public QObject {
    Q_OBJECT
public:
    NoticeWatch(QString owner, uint id, QStringList keys,
                std::function<void(const std::string&)> invoked);
    // Closes the notice where it shows, and ends the watch.
    void close();

public slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    QString owner_;
    uint id_;
    QStringList keys_;
    std::function<void(const std::string&)> invoked_;
    QDBusServiceWatcher* ownerWatch_ = nullptr;
};

} // namespace platform
