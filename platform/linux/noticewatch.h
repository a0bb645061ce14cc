#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace platform {

// Follows one desktop notice: the user's choice on it (a click, whose key is
// "default", or one of the actions it offered) runs `invoked` with its key,
// once; its closing ends the watch. Signals are taken from the notification
// service's owner alone (QtDBus matches the sender).
class NoticeWatch : public QObject {
    Q_OBJECT
public:
    NoticeWatch(uint id, QStringList keys, std::function<void(const std::string&)> invoked);

public slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    uint id_;
    QStringList keys_;
    std::function<void(const std::string&)> invoked_;
};

} // namespace platform
