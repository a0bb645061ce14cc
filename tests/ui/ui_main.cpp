#include "app/applicationobject.h"
#include "platform/system.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The real widgets, without a display unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    app::Application application(argc, argv);
    platform::initialise();
    return RUN_ALL_TESTS();
}
