// A desktop of two monitors side by side: every window opens whole on one of
// them, centred there, and the boxes on the main window's screen.

#include "app/applicationobject.h"
#include "platform/system.h"
#include "tests/ui/uitestkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

const QRect kLeft(0, 0, 1024, 768);
const QRect kRight(1024, 0, 1280, 1024);

QPoint centredOn(const QRect& screen, const QRect& outer) {
    return {screen.x() + (screen.width() - outer.width()) / 2,
            screen.y() + (screen.height() - outer.height()) / 2};
}

class TwoScreens : public ShownWindow {};

} // namespace

TEST_F(TwoScreens, TheScreensAreTheOnesAskedFor) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), kLeft);
    EXPECT_EQ(screens[1]->geometry(), kRight);
}

TEST_F(TwoScreens, TheMainWindowOpensWholeAndCentredOnThePrimaryScreen) {
    const QRect outer = window->frameGeometry();
    EXPECT_TRUE(kLeft.contains(outer)) << outer.x() << "," << outer.y();
    EXPECT_EQ(outer.topLeft(), centredOn(kLeft, outer));
}

TEST_F(TwoScreens, TheBoxesOpenCentredOnTheMainWindowsScreen) {
    BoxWatcher watcher(Qt::Key_Return);
    pressKey(window.get(), Qt::Key_S, Qt::AltModifier); // no time set: the prompt
    const auto& boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(kLeft.contains(boxes[0].geometry));
    EXPECT_NEAR(boxes[0].geometry.center().x(), kLeft.center().x(), 2);
    EXPECT_NEAR(boxes[0].geometry.center().y(), kLeft.center().y(), 2);

    ModalHandler handler(
        [](QWidget* box) {
            const QRect outer = box->frameGeometry();
            EXPECT_TRUE(kLeft.contains(outer));
            EXPECT_EQ(outer.topLeft(), centredOn(kLeft, outer));
            part<QPushButton>(*box, "OKButton")->click();
        },
        "ui::TfrmAboutBox");
    pressKey(window.get(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(handler.ran());
}

TEST_F(TwoScreens, ABoxFollowsTheMainWindowToTheOtherScreen) {
    window->move(kRight.x() + 200, kRight.y() + 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen()->geometry() == kRight; }, 2000))
        << window->screen()->name().toStdString();
    BoxWatcher watcher(Qt::Key_Return);
    pressKey(window.get(), Qt::Key_S, Qt::AltModifier);
    const auto& boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(kRight.contains(boxes[0].geometry));
    EXPECT_NEAR(boxes[0].geometry.center().x(), kRight.center().x(), 2);
    EXPECT_NEAR(boxes[0].geometry.center().y(), kRight.center().y(), 2);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's offscreen platform with two screens, the left one primary.
    // The platform's options are split at colons, so the file is named
    // relative to the working folder (a Windows path has a drive letter).
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        return 1;
    }
    QFile file(QStringLiteral("screens.json"));
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    app::Application application(argc, argv);
    platform::initialise();
    const int failed = RUN_ALL_TESTS();
    QDir::setCurrent(before); // the folder can go
    return failed;
}
