#include "platform/desktop.h"

#include "platform/linux/dbusanswer.h"
#include "platform/linux/noticeservers.h"
#include "platform/linux/noticewatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A service that has not answered by then is as good as none, and the
// notice goes elsewhere; its answer is still taken when it comes, within
// the notice's life, so that the bubble it shows has live buttons.
constexpr int kAnswerWithinMs = 2000;

using Invoked = std::function<void(scheduling::WarningChoice)>;

// The choices as the notification protocol carries them: action keys, and
// "default" for a click on the notice itself. Only here are they words.
const char* keyOf(scheduling::WarningChoice choice) {
    switch (choice) {
    case scheduling::WarningChoice::ShowWindow:
        return "default";
    case scheduling::WarningChoice::Postpone:
        return "postpone";
    case scheduling::WarningChoice::Cancel:
        return "cancel";
    }
    return "default";
}

// The choice a key it offered stands for; none for a key of nobody's.
std::optional<scheduling::WarningChoice> choiceOf(const std::string& key) {
    for (const auto choice :
         {scheduling::WarningChoice::ShowWindow, scheduling::WarningChoice::Postpone,
          scheduling::WarningChoice::Cancel}) {
        if (key == keyOf(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

// One notice, from the call to its end: the watch once the service named
// its id, and whether the program withdrew it before then.
struct Notice {
    QPointer<NoticeWatch> watch;
    bool withdrawn = false;
    bool answered = false;
};

// `drawn`: the service draws the actions as buttons (noticeservers.h).
void notify(const DesktopNotice& notice, bool withActions, bool drawn, NoticeShown shown,
            Invoked invoked, const std::shared_ptr<Notice>& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service heads the bubble with the program's name and icon from its
    // desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(notice.desktopEntry));
    // Critical: a power-off a minute away stays on screen until acted on
    // (GNOME, KDE, XFCE), rather than going to a list after a few seconds.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
    // "default" is the bubble's own click; its label shows where a service
    // lists actions as buttons.
    const QString clicked = QString::fromLatin1(keyOf(scheduling::WarningChoice::ShowWindow));
    QStringList actions{clicked, QString::fromStdString(notice.clickLabel)};
    QStringList keys{clicked};
    if (withActions) {
        for (const auto& [choice, label] : notice.actions) {
            actions << QString::fromLatin1(keyOf(choice)) << QString::fromStdString(label);
            keys << QString::fromLatin1(keyOf(choice));
        }
    }
    call << QString::fromStdString(notice.appName) << uint(0)
         << QString::fromStdString(notice.desktopEntry) << QString::fromStdString(notice.title)
         << QString::fromStdString(notice.text) << actions << hints << notice.ms;
    auto said = std::make_shared<NoticeShown>(std::move(shown));
    QTimer::singleShot(kAnswerWithinMs, QCoreApplication::instance(), [said, state] {
        if (!state->answered && *said) {
            std::exchange(*said, nullptr)(false, false);
        }
    });
    whenAnswered<uint>(
        bus.asyncCall(call, std::max(notice.ms, kAnswerWithinMs)), QCoreApplication::instance(),
        [keys, said, state, withActions, drawn,
         invoked = std::move(invoked)](const QDBusPendingReply<uint>& reply) {
            state->answered = true;
            if (reply.isError()) {
                if (*said) {
                    std::exchange(*said, nullptr)(false, false);
                }
                return;
            }
            const QString owner = reply.reply().service();
            // A key it offered, back as the choice it stands for.
            auto* watch =
                new NoticeWatch(owner, reply.value(), keys, [invoked](const std::string& key) {
                    if (const auto choice = choiceOf(key)) {
                        invoked(*choice);
                    }
                });
            // No longer true by the time it was shown; or so late
            // that the warning went elsewhere already (the
            // program's own window with the same choices): one
            // warning on screen, the one that came first.
            if (state->withdrawn || !*said) {
                watch->close();
                return;
            }
            state->watch = watch;
            std::exchange(*said, nullptr)(true, withActions && drawn && keys.size() > 1);
        });
}

} // namespace

WithdrawNotice showDesktopNotice(const DesktopNotice& notice, NoticeShown shown, Invoked invoked) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        shown(false, false);
        return [] {};
    }
    auto state = std::make_shared<Notice>();
    const WithdrawNotice withdraw = [state] {
        state->withdrawn = true;
        if (state->watch != nullptr) {
            state->watch->close();
        }
    };
    if (notice.actions.empty()) {
        notify(notice, false, false, std::move(shown), std::move(invoked), state);
        return withdraw;
    }
    // The buttons only where the service says it shows actions, and as
    // buttons only where it is one known to draw them; both asked at once.
    const QDBusPendingCall capabilities =
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                     QStringLiteral("GetCapabilities")),
                      kAnswerWithinMs);
    const QDBusPendingCall information =
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                     QStringLiteral("GetServerInformation")),
                      kAnswerWithinMs);
    whenAnswered<QStringList>(
        capabilities, QCoreApplication::instance(),
        [notice, state, information, shown = std::move(shown),
         invoked = std::move(invoked)](const QDBusPendingReply<QStringList>& reply) mutable {
            if (reply.isError() && reply.error().type() == QDBusError::NoReply) {
                shown(false, false); // hangs: as good as none
                return;
            }
            if (state->withdrawn) {
                return; // no longer true before it was even asked for
            }
            const bool withActions =
                !reply.isError() && reply.value().contains(QStringLiteral("actions"));
            using Information = QDBusPendingReply<QString, QString, QString, QString>;
            whenAnswered<QString, QString, QString, QString>(
                information, QCoreApplication::instance(),
                [notice, state, withActions, shown = std::move(shown),
                 invoked = std::move(invoked)](const Information& named) mutable {
                    if (state->withdrawn) {
                        return;
                    }
                    // A service that will not say its name is one not known.
                    const bool drawn =
                        !named.isError() && drawsActionButtons(named.value().toStdString());
                    notify(notice, withActions, drawn, std::move(shown), std::move(invoked), state);
                });
        });
    return withdraw;
}

} // namespace platform
