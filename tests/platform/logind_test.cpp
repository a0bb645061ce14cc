#include "logindpoweroff.h"
#include "privatebus.h"

#include <QCoreApplication>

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
