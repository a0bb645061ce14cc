#include "platform/linux/logindpoweroff.h"
#include "tests/platform/privatebus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using platform::LogindPowerOff;
using scheduling::PowerOffOutcome;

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

TEST_F(LogindPowerOffTest, ASlowAnswerDoesNotHoldUpTheEventLoop) {
    ASSERT_TRUE(bus.startLogind()) << bus.error().toStdString();
    ASSERT_TRUE(bus.answerPowerOffAfter(1500)) << bus.error().toStdString();
    ASSERT_TRUE(bus.addressIsOurs());
    LogindPowerOff powerOff;
    std::optional<PowerOffOutcome> outcome;
    powerOff.requestAsync([&](const PowerOffOutcome& answer) { outcome = answer; });
    EXPECT_FALSE(outcome.has_value()); // asked, not answered
    // Timers go on meanwhile: some ticks come before the answer does.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QElapsedTimer waited;
    waited.start();
    while (!outcome && waited.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
