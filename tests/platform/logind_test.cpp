#include "platform/linux/logindpoweroff.h"
#include "tests/platform/privatebus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

using platform::LogindPowerOff;
using scheduling::PowerOffObstacle;
using scheduling::PowerOffOutcome;
using scheduling::PowerOffReadiness;

namespace {

class LogindPowerOffTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.start()) << bus.error().toStdString(); }

    // Refuses to make the request anywhere but on this test's own bus.
    PowerOffOutcome requestOnOwnBus() {
        if (!bus.addressIsOurs()) {
            ADD_FAILURE() << "the system bus address is not this test's private socket";
            return PowerOffOutcome::fail("not run");
        }
        return LogindPowerOff().request();
    }

    PrivateSystemBus bus;
};

} // namespace

TEST_F(LogindPowerOffTest, AsksLogindToPowerOffWithoutInteraction) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    const PowerOffOutcome outcome = requestOnOwnBus();
    EXPECT_TRUE(outcome.accepted) << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(bus.powerOffCalls(), QStringList{QStringLiteral("False")});
}

TEST_F(LogindPowerOffTest, ErrorAnswerCarriesItsNameAndMessage) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.failPowerOff(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                 QStringLiteral("Access denied")))
        << bus.error().toStdString();
    const PowerOffOutcome outcome = requestOnOwnBus();
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.failure, "org.freedesktop.DBus.Error.AccessDenied: Access denied");
    EXPECT_EQ(outcome.cause, PowerOffObstacle::NotPermitted);
}

TEST_F(LogindPowerOffTest, APasswordNobodyCanGiveIsTheRefusalsCause) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.failPowerOff(
        QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
        QStringLiteral("Interactive authentication required.")))
        << bus.error().toStdString();
    EXPECT_EQ(requestOnOwnBus().cause, PowerOffObstacle::NeedsPassword);
}

// What CanPowerOff answers, and who blocks it where it says no: only a
// blocking shutdown inhibitor of another user's counts, as logind lets the
// user's own pass.
TEST_F(LogindPowerOffTest, TheCheckReadsCanPowerOffAndWhoBlocksIt) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    const QString own = QString::number(::getuid());
    const QString other = QString::number(::getuid() + 1);
    const QString inhibitors =
        QStringLiteral("[('sleep', 'Spánek', 'a', 'block', %2, 1),"
                       " ('shutdown', 'Vlastní', 'b', 'block', %1, 2),"
                       " ('shutdown:idle', 'Odklad', 'c', 'delay', %2, 3),"
                       " ('idle:shutdown', 'Záloha', 'kopíruje disk', 'block', %2, 4)]")
            .arg(own, other);
    struct Case {
        const char* answer;
        bool inhibited;
        PowerOffObstacle found;
        const char* blocker;
    };
    const std::vector<Case> cases = {
        {"yes", true, PowerOffObstacle::None, ""},
        {"challenge", false, PowerOffObstacle::NeedsPassword, ""},
        {"challenge", true, PowerOffObstacle::Inhibited, "Záloha"},
        {"no", false, PowerOffObstacle::NotPermitted, ""},
        {"no", true, PowerOffObstacle::Inhibited, "Záloha"},
        {"na", false, PowerOffObstacle::NotSupported, ""},
        {"maybe", false, PowerOffObstacle::Unknown, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(bus.answerCanPowerOff(QString::fromLatin1(c.answer)));
        ASSERT_TRUE(bus.listInhibitors(c.inhibited ? inhibitors : QStringLiteral("[]")));
        const PowerOffReadiness found = LogindPowerOff().check();
        EXPECT_EQ(found.obstacle, c.found) << c.answer << c.inhibited;
        EXPECT_EQ(found.blocker, c.blocker) << c.answer << c.inhibited;
        if (c.found == PowerOffObstacle::Inhibited) {
            EXPECT_EQ(found.blockerWhy, "kopíruje disk");
        }
    }
    EXPECT_TRUE(bus.powerOffCalls().isEmpty());
}

TEST_F(LogindPowerOffTest, TheCheckFindsNoLogindAndNoBus) {
    ASSERT_TRUE(bus.addressIsOurs());
    EXPECT_EQ(LogindPowerOff().check().obstacle, PowerOffObstacle::ServiceMissing);
    bus.pointAtMissingSocket();
    ASSERT_TRUE(bus.addressIsOurs());
    EXPECT_EQ(LogindPowerOff().check().obstacle, PowerOffObstacle::ServiceMissing);
}

TEST_F(LogindPowerOffTest, NoLogindOnTheBusIsAFailure) {
    const PowerOffOutcome outcome = requestOnOwnBus();
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.failure.rfind("org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u)
        << outcome.failure;
}

TEST_F(LogindPowerOffTest, NoBusAtAllIsAFailure) {
    bus.pointAtMissingSocket();
    const PowerOffOutcome outcome = requestOnOwnBus();
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.failure.rfind("org.freedesktop.DBus.Error.", 0), 0u) << outcome.failure;
    EXPECT_GT(outcome.failure.size(), std::string("org.freedesktop.DBus.Error.").size() + 2);
}

namespace {

// Runs the event loop until `done` holds or `ms` pass; how many times a
// 50 ms timer ticked meanwhile.
template <typename Done> int spinUntil(Done done, int ms) {
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return ticks;
}

} // namespace

TEST_F(LogindPowerOffTest, ASlowAnswerDoesNotHoldUpTheEventLoop) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.answerPowerOffAfter(1500)) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    LogindPowerOff powerOff;
    std::optional<PowerOffOutcome> outcome;
    powerOff.requestAsync([&](const PowerOffOutcome& answer) { outcome = answer; });
    EXPECT_FALSE(outcome.has_value()); // asked, not answered
    // Timers go on meanwhile: some ticks come before the answer does.
    const int ticks = spinUntil([&] { return outcome.has_value(); }, 8000);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->accepted) << outcome->failure;
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(bus.powerOffCalls(), QStringList{QStringLiteral("False")});
}

TEST_F(LogindPowerOffTest, AnAdapterGoneBeforeTheAnswerCallsNobody) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.answerPowerOffAfter(500)) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    bool called = false;
    LogindPowerOff().requestAsync([&](const PowerOffOutcome&) { called = true; });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_FALSE(called);
}

TEST_F(LogindPowerOffTest, RequestsAreIndependent) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    EXPECT_TRUE(requestOnOwnBus().accepted);
    EXPECT_TRUE(requestOnOwnBus().accepted);
    EXPECT_EQ(bus.powerOffCalls().size(), 2);
}

// The connection is made once and kept, so the power-off goes out without
// a handshake at the moment; a bus restarted meanwhile gets a new one.
TEST_F(LogindPowerOffTest, TheConnectionIsKeptAndMadeAnewAfterTheBusRestarts) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    LogindPowerOff powerOff;
    EXPECT_EQ(powerOff.check().obstacle, PowerOffObstacle::None);
    EXPECT_TRUE(powerOff.request().accepted);
    EXPECT_EQ(powerOff.check().obstacle, PowerOffObstacle::None);
    EXPECT_EQ(powerOff.connectionsOpened(), 1);
    ASSERT_TRUE(bus.restart()) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    const PowerOffOutcome outcome = powerOff.request();
    EXPECT_TRUE(outcome.accepted) << outcome.failure;
    EXPECT_EQ(bus.powerOffCalls(), QStringList{QStringLiteral("False")});
    EXPECT_EQ(powerOff.connectionsOpened(), 2);
}

// A stopped bus never finishes its greeting: the check says nothing within
// its time, the event loop goes on meanwhile, and once the bus goes on the
// next check gets through on a connection of its own.
TEST_F(LogindPowerOffTest, AStoppedBusTellsNothingAndHoldsNothingUp) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    bus.pause(true);
    LogindPowerOff powerOff;
    std::optional<PowerOffReadiness> found;
    powerOff.checkAsync([&](const PowerOffReadiness& r) { found = r; });
    const int ticks = spinUntil([&] { return found.has_value(); }, 20'000);
    bus.pause(false);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->obstacle, PowerOffObstacle::Unknown);
    EXPECT_GT(ticks, 20); // the loop ran on through the check's five seconds
    EXPECT_EQ(powerOff.check().obstacle, PowerOffObstacle::None);
    EXPECT_EQ(powerOff.connectionsOpened(), 2);
}

// An answer may open a box with a loop of its own (a refusal's, while the
// program waits out a blocking program): a check asked from inside it goes
// out and is answered there, not once the box closes.
TEST_F(LogindPowerOffTest, ACheckAskedWhileAnAnswerIsHandledGoesOut) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    LogindPowerOff powerOff;
    std::optional<PowerOffReadiness> inner;
    bool outer = false;
    powerOff.checkAsync([&](const PowerOffReadiness&) {
        outer = true;
        powerOff.checkAsync([&](const PowerOffReadiness& r) { inner = r; });
        spinUntil([&] { return inner.has_value(); }, 10'000); // the box's loop
    });
    spinUntil([&] { return outer; }, 15'000);
    ASSERT_TRUE(outer);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->obstacle, PowerOffObstacle::None);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
