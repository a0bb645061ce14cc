#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Follows one desktop notice: a click on it (its "default" action) runs
// `clicked`, once; its closing ends the watch. Signals are taken from the
// notification service's owner alone (QtDBus matches the sender).
class NoticeWatch : public QObject {
    Q_OBJECT
public:
    NoticeWatch(uint id, std::function<void()> clicked);

public slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    uint id_;
    std::function<void()> clicked_;
};

} // namespace platform
