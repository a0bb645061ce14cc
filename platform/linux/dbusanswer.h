#pragma once

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include <utility>

namespace platform {

// Runs `then` once, through the event loop, with the reply to an
// asynchronous call: nothing waits on the bus, and the watcher goes once it
// has run (or with `context`, without running).
template <typename... Types, typename Then>
void whenAnswered(const QDBusPendingCall& call, QObject* context, Then then) {
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         then(QDBusPendingReply<Types...>(*watcher));
                     });
}

} // namespace platform
