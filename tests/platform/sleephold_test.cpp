#include "platform/linux/sleephold.h"
#include "tests/platform/privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using platform::DesktopSleepHold;
using platform::LogindIdleHold;

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kPm = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPmPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPmInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The desktop's two power managers' requests, as stand-ins on a session bus
// of the test's own (the program's session bus is fixed at its first use,
// so each test runs in a process of its own, as ctest runs them). Each
// answer may be made to wait, as a busy service's would.
class SleepHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.start()) << bus.error().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv("DBUS_SYSTEM_BUS_ADDRESS"));
    }

    void startPortal(double answerAfterS = 0) {
        ASSERT_TRUE(
            bus.startStandIn(QStringLiteral("portal"), kPortal, kPortalPath, kPortalInterface))
            << bus.error().toStdString();
        addPortalInhibit(answerAfterS);
    }
    // To whoever owns the portal's name now.
    void addPortalInhibit(double answerAfterS) {
        // Each Inhibit makes a request object, whose Close ends that hold.
        ASSERT_TRUE(bus.addMethod(
            kPortal, kPortalPath, kPortalInterface, QStringLiteral("Inhibit"),
            QStringLiteral("sua{sv}"), QStringLiteral("o"),
            QStringLiteral("import time\ntime.sleep(%1)\n"
                           "self.holds = getattr(self, 'holds', 0) + 1\n"
                           "path = '/org/freedesktop/portal/desktop/request/t%d' % self.holds\n"
                           "self.AddObject(path, 'org.freedesktop.portal.Request', {}, "
                           "[('Close', '', '', 'self.log(\"Closed \" + self.path)')])\n"
                           "ret = dbus.ObjectPath(path)")
                .arg(answerAfterS)))
            << bus.error().toStdString();
    }
    void startPowerManagement() {
        ASSERT_TRUE(bus.startStandIn(QStringLiteral("pm"), kPm, kPmPath, kPmInterface))
            << bus.error().toStdString();
        ASSERT_TRUE(bus.addMethod(kPm, kPmPath, kPmInterface, QStringLiteral("Inhibit"),
                                  QStringLiteral("ss"), QStringLiteral("u"),
                                  QStringLiteral("self.cookie = getattr(self, 'cookie', 40) + 1\n"
                                                 "ret = self.cookie")))
            << bus.error().toStdString();
        ASSERT_TRUE(bus.addMethod(kPm, kPmPath, kPmInterface, QStringLiteral("UnInhibit"),
                                  QStringLiteral("u"), QString(), QString()))
            << bus.error().toStdString();
    }

    // What a stand-in was asked, without the times.
    QStringList asked(const QString& key) const {
        QStringList calls;
        for (const QString& line : bus.standInLog(key)) {
            const QString call = line.section(QLatin1Char(' '), 1);
            // The stand-in logs a request's Close twice: bare, and with its path.
            if (!call.startsWith(QLatin1String("AddMethod")) && call != QLatin1String("Close")) {
                calls << call;
            }
        }
        return calls;
    }
    // Runs the event loop until `done` or ten seconds pass.
    template <typename Done> bool until(Done done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    PrivateSystemBus bus;
};

} // namespace

TEST_F(SleepHoldTest, EachManagerIsAskedWithTheReasonAndLetGoAtTheEnd) {
    startPortal();
    startPowerManagement();
    {
        DesktopSleepHold hold(QStringLiteral("Zhasník systému"));
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        ASSERT_TRUE(until([&] { return hold.heldCount() == 2; }));
        // Other words: the new holds first, then the old ones go.
        hold.hold("Čeká na vypnutí počítače ve 23:40");
        ASSERT_TRUE(until([&] { return hold.heldCount() == 2 && asked("pm").size() >= 3; }));
        hold.release();
        EXPECT_EQ(hold.heldCount(), 0u);
        hold.hold("Čeká na vypnutí počítače v 1:00");
        ASSERT_TRUE(until([&] { return hold.heldCount() == 2; }));
    } // gone while held: let go
    const QStringList portal{
        QStringLiteral("Inhibit \"\" 4 {\"reason\": \"Čeká na vypnutí počítače ve 23:30\"}"),
        QStringLiteral("Inhibit \"\" 4 {\"reason\": \"Čeká na vypnutí počítače ve 23:40\"}"),
        QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t1"),
        QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t2"),
        QStringLiteral("Inhibit \"\" 4 {\"reason\": \"Čeká na vypnutí počítače v 1:00\"}"),
        QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t3")};
    const QStringList pm{
        QStringLiteral("Inhibit \"Zhasník systému\" \"Čeká na vypnutí počítače ve 23:30\""),
        QStringLiteral("Inhibit \"Zhasník systému\" \"Čeká na vypnutí počítače ve 23:40\""),
        QStringLiteral("UnInhibit 41"),
        QStringLiteral("UnInhibit 42"),
        QStringLiteral("Inhibit \"Zhasník systému\" \"Čeká na vypnutí počítače v 1:00\""),
        QStringLiteral("UnInhibit 43")};
    until(
        [&] { return asked("portal").size() >= portal.size() && asked("pm").size() >= pm.size(); });
    EXPECT_EQ(asked("portal").join(QLatin1Char('\n')).toStdString(),
              portal.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(asked("pm").join(QLatin1Char('\n')).toStdString(),
              pm.join(QLatin1Char('\n')).toStdString());
}

TEST_F(SleepHoldTest, AHoldAnsweredAfterItWasLetGoIsLetGoAtOnce) {
    startPortal(1.0);
    DesktopSleepHold hold(QStringLiteral("Zhasník systému"));
    hold.hold("Čeká na vypnutí počítače ve 23:30");
    hold.release(); // before the portal answers
    EXPECT_TRUE(until([&] {
        return asked("portal").contains(
            QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t1"));
    })) << asked("portal").join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hold.heldCount(), 0u);
}

TEST_F(SleepHoldTest, NoManagerIsNoErrorAndARestartedOneIsAskedAnew) {
    DesktopSleepHold hold(QStringLiteral("Zhasník systému"));
    hold.hold("Čeká na vypnutí počítače ve 23:30");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(hold.heldCount(), 0u);
    // A power manager that starts (or restarts) while the hold is wanted.
    startPowerManagement();
    ASSERT_TRUE(until([&] { return hold.heldCount() == 1; }));
    bus.stopStandIn(QStringLiteral("pm"));
    EXPECT_TRUE(until([&] { return hold.heldCount() == 0; }));
    startPowerManagement();
    EXPECT_TRUE(until([&] { return hold.heldCount() == 1; }));
    EXPECT_EQ(asked("pm"),
              QStringList{QStringLiteral(
                  "Inhibit \"Zhasník systému\" \"Čeká na vypnutí počítače ve 23:30\"")});
}

// GNOME's and MATE's power managers ask the session manager: it is asked
// with the program's application id (gnome-session refuses a hold without
// one), no window, the reason and the suspend flag, and let go at the end.
TEST_F(SleepHoldTest, TheSessionManagerIsAskedWithTheApplicationId) {
    const QString sm = QStringLiteral("org.gnome.SessionManager");
    const QString path = QStringLiteral("/org/gnome/SessionManager");
    ASSERT_TRUE(bus.startStandIn(QStringLiteral("session"), sm, path, sm))
        << bus.error().toStdString();
    ASSERT_TRUE(bus.addMethod(sm, path, sm, QStringLiteral("Inhibit"), QStringLiteral("susu"),
                              QStringLiteral("u"),
                              QStringLiteral("self.cookie = getattr(self, 'cookie', 1000) + 1\n"
                                             "ret = self.cookie")))
        << bus.error().toStdString();
    ASSERT_TRUE(bus.addMethod(sm, path, sm, QStringLiteral("Uninhibit"), QStringLiteral("u"),
                              QString(), QString()))
        << bus.error().toStdString();
    {
        DesktopSleepHold hold(QStringLiteral("Zhasník systému"),
                              QStringLiteral("example.zhasnik.Zhasnik"));
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        ASSERT_TRUE(until([&] { return hold.heldCount() == 1; }));
    }
    const QStringList expected{QStringLiteral("Inhibit \"example.zhasnik.Zhasnik\" 0 \"Čeká na "
                                              "vypnutí počítače ve 23:30\" 4"),
                               QStringLiteral("Uninhibit 1001")};
    until([&] { return asked(QStringLiteral("session")).size() >= expected.size(); });
    EXPECT_EQ(asked(QStringLiteral("session")).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

// The portal is replaced while it is being asked and does not answer: the
// new owner is asked at once, and the old one's late answer is let go, not
// counted as the hold.
TEST_F(SleepHoldTest, AManagerReplacedWhileItIsAskedIsAskedAnewAndTheOldAnswerLetGo) {
    startPortal(3.0);
    DesktopSleepHold hold(QStringLiteral("Zhasník systému"));
    hold.hold("Čeká na vypnutí počítače ve 23:30");
    const QString inhibit =
        QStringLiteral("Inhibit \"\" 4 {\"reason\": \"Čeká na vypnutí počítače ve 23:30\"}");
    ASSERT_TRUE(until([&] { return asked(QStringLiteral("portal")).contains(inhibit); }));
    const QString stuck = QDBusConnection::sessionBus().interface()->serviceOwner(kPortal);
    // The replacement: its name's owner changes before its methods are there,
    // and no event reaches the hold until the test turns the loop again.
    ASSERT_TRUE(
        bus.startStandIn(QStringLiteral("replacement"), kPortal, kPortalPath, kPortalInterface))
        << bus.error().toStdString();
    QDeadlineTimer deadline(10000);
    while (QDBusConnection::sessionBus().interface()->serviceOwner(kPortal).value() == stuck &&
           !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    ASSERT_NE(QDBusConnection::sessionBus().interface()->serviceOwner(kPortal).value(), stuck);
    addPortalInhibit(0);
    EXPECT_TRUE(until([&] { return hold.heldCount() == 1; }));
    EXPECT_EQ(asked(QStringLiteral("replacement")).join(QLatin1Char('\n')).toStdString(),
              inhibit.toStdString());
    // The old owner answers at last: let go there, and still one hold.
    EXPECT_TRUE(until([&] {
        return asked(QStringLiteral("portal"))
            .contains(QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t1"));
    })) << asked(QStringLiteral("portal")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hold.heldCount(), 1u);
    hold.release();
    EXPECT_TRUE(until([&] {
        return asked(QStringLiteral("replacement"))
            .contains(QStringLiteral("Closed /org/freedesktop/portal/desktop/request/t1"));
    }));
}

// Where logind leaves idleness to the desktop (its default), it holds
// nothing of ours: KDE's power manager would take an "idle" inhibitor for
// one that keeps the screen from dimming and switching off.
TEST_F(SleepHoldTest, LogindIsNotAskedWhereItDoesNotActOnIdleness) {
    ASSERT_TRUE(bus.addressIsOurs());
    ASSERT_TRUE(bus.startLogind(QStringLiteral("ignore"))) << bus.error().toStdString();
    LogindIdleHold hold("Zhasník systému");
    hold.hold("Čeká na vypnutí počítače ve 23:30");
    QDeadlineTimer settle(1500);
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(hold.held());
    EXPECT_EQ(bus.inhibitors(), QStringList{});
}

// logind's idle inhibitor, where logind suspends an idle machine itself:
// taken with the program's name and the reason, replaced by one with other
// words, let go at release and at the end; one answered after it was let go
// goes at once. No logind is no error.
TEST_F(SleepHoldTest, LogindHoldsAnIdleInhibitorWhileHeld) {
    ASSERT_TRUE(bus.addressIsOurs());
    {
        LogindIdleHold hold("Zhasník systému");
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
        EXPECT_FALSE(hold.held()); // nobody to answer
    }
    ASSERT_TRUE(bus.startLogind(QStringLiteral("suspend"))) << bus.error().toStdString();
    const auto inhibitors = [&] { return bus.inhibitors().join(QLatin1Char('\n')).toStdString(); };
    const std::string at2330 = "idle Zhasník systému Čeká na vypnutí počítače ve 23:30 block";
    const std::string at2340 = "idle Zhasník systému Čeká na vypnutí počítače ve 23:40 block";
    {
        LogindIdleHold hold("Zhasník systému");
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        ASSERT_TRUE(until([&] { return hold.held() && inhibitors() == at2330; })) << inhibitors();
        hold.hold("Čeká na vypnutí počítače ve 23:40");
        EXPECT_TRUE(until([&] { return inhibitors() == at2340; })) << inhibitors();
        hold.release();
        EXPECT_FALSE(hold.held());
        EXPECT_TRUE(until([&] { return inhibitors().empty(); })) << inhibitors();
        hold.hold("Čeká na vypnutí počítače ve 23:30");
        hold.release(); // before logind answers
        hold.hold("Čeká na vypnutí počítače ve 23:40");
        ASSERT_TRUE(until([&] { return hold.held(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
        EXPECT_TRUE(until([&] { return inhibitors() == at2340; })) << inhibitors();
    } // gone while held: let go
    EXPECT_TRUE(until([&] { return inhibitors().empty(); })) << inhibitors();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
