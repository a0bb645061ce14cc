// Windows announces changed regional settings: the program reads the time
// items again and the picker shows the new format. Runs with the real windows
// platform (the announcement reaches top-level windows), under Wine in an X
// server.

#include "app/applicationobject.h"
#include "app/program.h"
#include "platform/system.h"
#include "tests/ui/uitestkit.h"
#include "ui/components/timepicker.h"
#include "ui/forms/fHlavni.h"

#include <windows.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string userItem(LCTYPE type) {
    char buffer[80] = {};
    ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    return buffer;
}

// Sets user overrides for the test and puts the old values back after it.
class LocaleOverride {
public:
    void set(LCTYPE type, const char* value) {
        saved_.emplace_back(type, userItem(type));
        ASSERT_TRUE(::SetLocaleInfoA(LOCALE_USER_DEFAULT, type, value));
    }
    ~LocaleOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            ::SetLocaleInfoA(LOCALE_USER_DEFAULT, it->first, it->second.c_str());
        }
        platform::reloadTimeSettings();
    }

private:
    std::vector<std::pair<LCTYPE, std::string>> saved_;
};

// The message as the control panel sends it: to every top-level window.
void announceChange() {
    static const char area[] = "intl";
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                          SMTO_ABORTIFHUNG, 5000, &result);
    QApplication::processEvents();
}

} // namespace

TEST(SettingsChange, ThePickerTakesTheNewFormatOnlyWhenWindowsAnnouncesIt) {
    uitest::FakeClock clock;
    uitest::FakePowerOff power;
    ui::QtMessageBox box;
    ui::TfrmHlavni window(clock, power, box, platform::reloadTimeSettings());
    app::SettingsWatch watch(
        [&window](const scheduling::TimeSettings& now) { window.applyTimeSettings(now); });
    auto* picker = uitest::part<ui::TimePicker>(window, "dtpVyberCas");
    qApp->installNativeEventFilter(&watch);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(picker->text(), "0:00:00");

    {
        LocaleOverride override;
        override.set(LOCALE_STIMEFORMAT, "HH.mm.ss");

        // Nothing changes until the announcement.
        QApplication::processEvents();
        EXPECT_EQ(picker->text(), "0:00:00");
        announceChange();
        EXPECT_EQ(picker->text(), "00.00.00");
        // Another broadcast is no announcement.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        QApplication::processEvents();
        EXPECT_EQ(picker->text(), "00.00.00");
    }
    announceChange();
    EXPECT_EQ(picker->text(), "0:00:00");
    qApp->removeNativeEventFilter(&watch);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    app::Application application(argc, argv);
    platform::initialise();
    return RUN_ALL_TESTS();
}
