#include "tests/ui/uitestkit.h"
#include "ui/components/controls.h"
#include "ui/components/simplemessagebox.h"
#include "ui/components/timepicker.h"
#include "ui/desktop/wmguard.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"
#include "zhasnik_config.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace {

class AboutBoxTest : public ShownWindow {
protected:
    // Opens the box with Alt+O and runs `inside` while it is shown modally.
    bool whileOpen(const std::function<void(ui::TfrmAboutBox*)>& inside) {
        ModalHandler handler([&](QWidget* w) { inside(static_cast<ui::TfrmAboutBox*>(w)); },
                             "ui::TfrmAboutBox");
        QWidget* target = QApplication::focusWidget();
        pressKey(target != nullptr ? target : window.get(), Qt::Key_O, Qt::AltModifier);
        return handler.ran() && !about->isVisible();
    }
};

} // namespace

TEST_F(AboutBoxTest, DesignAndTexts) {
    EXPECT_EQ(about->windowTitle(), "O aplikaci");
    EXPECT_EQ(about->size(), QSize(295, 207));
    // A tool window on Windows; a dialog where a tool window is a utility
    // that a manager hides while its program is not active.
    EXPECT_EQ(about->windowType(),
              QGuiApplication::platformName() == QLatin1String("windows") ? Qt::Tool : Qt::Dialog);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(part(*about, "Panel1")->geometry(), QRect(8, 8, 281, 153));
    EXPECT_EQ(part<QPushButton>(*about, "OKButton")->geometry(), QRect(111, 172, 75, 25));
    EXPECT_EQ(part<QPushButton>(*about, "OKButton")->text(), "OK");
    EXPECT_TRUE(part<QPushButton>(*about, "OKButton")->isDefault());
    EXPECT_EQ(part<QLabel>(*about, "ProductName")->text(), "Zhasník systému");
    EXPECT_TRUE(part<QLabel>(*about, "ProductName")->font().bold());
    EXPECT_EQ(part<QLabel>(*about, "Version")->text(), "Verze 1.0");
    EXPECT_EQ(part<QLabel>(*about, "Licence")->text(), "Licence MIT");
    EXPECT_EQ(part<QLabel>(*about, "Comments")->text(),
              "Program je stále ve vývoji. Omluvte případné chyby.");
    EXPECT_EQ(part<QLabel>(*about, "Comments")->geometry().topLeft(), QPoint(16, 130));
    EXPECT_EQ(part<QLabel>(*about, "Comments")->width(), 245);
    EXPECT_EQ(part<QLabel>(*about, "Label1")->text(), ZHASNIK_HOMEPAGE_URL);
    EXPECT_TRUE(QString(ZHASNIK_HOMEPAGE_URL).startsWith("https://"));
    EXPECT_EQ(part<QLabel>(*about, "Label1")->palette().color(QPalette::WindowText),
              QColor(0, 0, 255));
    EXPECT_FALSE(part<QLabel>(*about, "Label1")->font().underline());
    EXPECT_EQ(part<QLabel>(*about, "Label1")->cursor().shape(), Qt::PointingHandCursor);
    const std::vector<std::pair<QLabel*, int>> tops = {{part<QLabel>(*about, "Label3"), 66},
                                                       {part<QLabel>(*about, "Label2"), 82},
                                                       {part<QLabel>(*about, "Label1"), 106}};
    for (const auto& [label, top] : tops) {
        EXPECT_EQ(label->y(), top) << label->objectName().toStdString();
        EXPECT_TRUE(label->font().bold());
    }
    if (!fontsAvailable()) {
        GTEST_SKIP() << kNoFonts;
    }
    for (const auto& [label, top] : tops) {
        EXPECT_NEAR(label->x() + label->width() / 2, 281 / 2, 2);
    }
}

TEST_F(AboutBoxTest, EscapeDoesNotCloseButOkSpaceAndEnterDo) {
    EXPECT_TRUE(whileOpen([](ui::TfrmAboutBox* box) {
        // Activated a moment after it shows.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == part<QPushButton>(*box, "OKButton"); }));
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible());
        box->close(); // the window system's close does nothing either
        EXPECT_TRUE(box->isVisible());
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Return);
    }));
    EXPECT_TRUE(whileOpen([](ui::TfrmAboutBox* box) {
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Space);
    }));
    EXPECT_TRUE(whileOpen([](ui::TfrmAboutBox* box) {
        QTest::mouseClick(part<QPushButton>(*box, "OKButton"), Qt::LeftButton);
    }));
}

TEST_F(AboutBoxTest, CentredOnceThenWhereTheUserLeftIt) {
    QPoint first;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) {
        first = box->pos();
        box->move(40, 50);
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Return);
    }));
    EXPECT_EQ(first, QPoint((screen.width() - about->frameGeometry().width()) / 2,
                            (screen.height() - about->frameGeometry().height()) / 2));
    QPoint second;
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) {
        second = box->pos();
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Return);
    }));
    EXPECT_EQ(second, QPoint(40, 50));
}

TEST_F(AboutBoxTest, LinkOpensExactlyItsTextAndOtherClicksDoNothing) {
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) {
        QTest::mouseClick(part<QLabel>(*box, "ProductName"), Qt::LeftButton);
        QTest::mouseClick(part(*box, "Panel1"), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(part<QLabel>(*box, "Label1"), Qt::RightButton);
        EXPECT_TRUE(opener.opened.isEmpty());
        QTest::mouseClick(part<QLabel>(*box, "Label1"), Qt::LeftButton);
        EXPECT_EQ(opener.opened, QStringList{part<QLabel>(*box, "Label1")->text()});
        EXPECT_TRUE(box->isVisible());
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Return);
    }));
}

TEST_F(AboutBoxTest, GoesToTheTrayWithItsWindowAndComesBackStillOpen) {
    window->setTrayAvailable([] { return true; });
    bool hiddenTogether = false;
    std::unique_ptr<ModalHandler> reopened;
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) {
        window->btnMinimalizovatClick(); // as a later --hidden does
        hiddenTogether = !box->isVisible() && !window->isVisible();
        reopened = std::make_unique<ModalHandler>(
            [](QWidget* again) { pressKey(part<QPushButton>(*again, "OKButton"), Qt::Key_Return); },
            "ui::TfrmAboutBox");
        QTimer::singleShot(300, window.get(), [this] { window->ctiTrayIkonaClick(); });
    }));
    EXPECT_TRUE(hiddenTogether);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->ran(0)); // back, still open, and closed by its OK
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(about->isVisible());
}

TEST_F(AboutBoxTest, CountdownGoesOnWhileTheBoxIsOpen) {
    dtpVyberCas()->writeTime(at(0, 0, 2));
    QTest::mouseClick(btnStart(), Qt::LeftButton);
    ASSERT_TRUE(pnlNahradniCas()->isVisible());
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isActiveWindow(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return power.requests == 1; }, 6000));
        EXPECT_EQ(pnlNahradniCas()->text(), "0:00:00");
        pressKey(part<QPushButton>(*box, "OKButton"), Qt::Key_Return);
    }));
    EXPECT_EQ(power.requests, 1);
}

// Where a minimised window cannot be brought back (Wayland), a minimise from
// the title bar the program draws there itself (which tells the native
// window alone) shows the box anew, still modal, rather than leaving the
// blocked window with no way back. Both boxes; the window system here is
// asked to behave so.
namespace {
// Minimises a box as the title bar the program draws on Wayland does (which
// tells the native window alone), then, once the box is up again, records
// how it came back and presses its OK.
struct MinimiseOnce {
    void minimise(QWidget* box, const char* className) {
        QObject::connect(box->windowHandle(), &QWindow::visibleChanged, &context,
                         [this](bool visible) { unmapped += visible ? 0 : 1; });
        box->windowHandle()->setWindowStates(Qt::WindowMinimized);
        // Watched for only after the guard has had its turn, which is queued.
        QTimer::singleShot(0, &context, [this, className] {
            reopened = std::make_unique<ModalHandler>(
                [this](QWidget* again) {
                    unmappedBeforeOk = unmapped;
                    minimisedAgain =
                        (again->windowHandle()->windowStates() & Qt::WindowMinimized) ||
                        again->isMinimized();
                    pressKey(again, Qt::Key_Return);
                },
                className);
        });
    }
    // Back, up, not minimised, and taken off the screen once in between:
    // shown anew rather than restored in place, which Wayland cannot.
    void expectShownAnew(const char* what) const {
        ASSERT_NE(reopened, nullptr) << what << ": the box's loop ended with the minimise";
        EXPECT_TRUE(reopened->ran(0)) << what << " did not come back";
        EXPECT_FALSE(minimisedAgain) << what;
        EXPECT_EQ(unmappedBeforeOk, 1) << what << " was not shown anew";
    }

    QObject context;
    std::unique_ptr<ModalHandler> reopened;
    int unmapped = 0;
    int unmappedBeforeOk = -1;
    bool minimisedAgain = true;
};
} // namespace

// Where a minimised window cannot be brought back (Wayland), a minimise
// shows the box anew, still modal, rather than leaving the blocked window
// with no way back. Both boxes; the window system here is asked to behave so.
TEST_F(AboutBoxTest, AMinimiseNothingCanUndoShowsTheBoxAnew) {
    const bool before = ui::WindowManagerGuard::remapsToUnminimise();
    ui::WindowManagerGuard::setRemapsToUnminimise(true);
    MinimiseOnce about;
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox* box) { about.minimise(box, "ui::TfrmAboutBox"); }));
    about.expectShownAnew("the About box");

    MinimiseOnce message;
    ModalHandler first([&](QWidget* box) { message.minimise(box, "ui::SimpleMessageBox"); },
                       "ui::SimpleMessageBox");
    ui::SimpleMessageBox::showText(QStringLiteral("Zpráva"));
    EXPECT_TRUE(first.ran(0));
    message.expectShownAnew("the message box");
    ui::WindowManagerGuard::setRemapsToUnminimise(before);
}

// Where a program can neither restore nor raise its window (Wayland), a
// click on the icon or a later start shows a window that is up but not in
// front anew, the About box going and coming back with it; one in front is
// left alone.
TEST_F(AboutBoxTest, AWindowNotInFrontIsShownAnewWhereNothingCanRaiseIt) {
    const bool before = ui::WindowManagerGuard::remapsToUnminimise();
    ui::WindowManagerGuard::setRemapsToUnminimise(true);
    int unmapped = 0;
    QObject context;
    QObject::connect(window->windowHandle(), &QWindow::visibleChanged, &context,
                     [&unmapped](bool visible) { unmapped += visible ? 0 : 1; });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->ctiTrayIkonaClick();
    EXPECT_EQ(unmapped, 0) << "a window in front was taken down";

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    std::unique_ptr<ModalHandler> reopened;
    EXPECT_TRUE(whileOpen([&](ui::TfrmAboutBox*) {
        reopened = std::make_unique<ModalHandler>(
            [](QWidget* again) { pressKey(part<QPushButton>(*again, "OKButton"), Qt::Key_Return); },
            "ui::TfrmAboutBox");
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        window->ctiTrayIkonaClick(); // as a later start does
    }));
    EXPECT_EQ(unmapped, 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->ran(0)) << "the About box did not come back with its window";
    ui::WindowManagerGuard::setRemapsToUnminimise(before);
}
