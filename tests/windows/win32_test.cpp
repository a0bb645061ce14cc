/*
 * Runs the platform layer against real Windows calls: command line, version query, shutdown
 * privilege, locale items and clock. Expected values come from a second reading of the same source
 * or from fixed tables for two locales. The request to end the session is the exception: a derived
 * Win32Api records and refuses it, so the power-off sequence can run to its end while the session
 * goes on.
 */
#include "platform/system.h"
#include "platform/windows/localeitems.h"
#include "platform/windows/win32api.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace scheduling;

namespace {

// The real token and privilege calls; the request itself only recorded.
struct NoExitApi : platform::Win32Api {
    std::vector<Dword> exitFlags;
    // Sets the last error itself, because the reason for a refusal is taken from there; the test
    // below expects exactly this code as the failure text.
    bool ExitWindowsEx(Dword flags, Dword) override {
        exitFlags.push_back(flags);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
};

} // namespace

// The command line as Windows keeps it: as many arguments as the C runtime
// split off, the same where both can spell them.
TEST(Win32, ArgumentsAreReadFromTheWideCommandLine) {
    const std::vector<std::string> arguments = platform::arguments(__argc, __argv);
    ASSERT_EQ(arguments.size(), static_cast<std::size_t>(__argc));
    for (int i = 0; i < __argc; ++i) {
        const std::string ansi = __argv[i];
        // Only pure ASCII arguments are compared: the ANSI copy in __argv loses characters its
        // code page lacks, so other text may rightly differ.
        if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return c > 0; })) {
            EXPECT_EQ(arguments[static_cast<std::size_t>(i)], ansi) << i;
        }
    }
}

TEST(Win32, VersionQueryReportsTheNtFamily) {
    EXPECT_EQ(platform::queryPlatformId(), win32::kPlatformWin32Nt);
}

TEST(Win32, PrivilegeSequenceReachesTheRequestWithNtFlags) {
    NoExitApi api;
    WindowsPowerOff powerOff(api, platform::queryPlatformId());
    const PowerOffOutcome first = powerOff.request();
    // A refused request must not block the next one: where the token allows it, both attempts
    // reach ExitWindowsEx and leave two equal entries.
    const PowerOffOutcome second = powerOff.request();
    // A token that may not shut down stops before the request; either way the
    // outcome names the error code.
    if (api.exitFlags.empty()) {
        EXPECT_FALSE(first.accepted);
        // AdjustTokenPrivileges reports success even when the token lacks the privilege; only the
        // last error tells the difference.
        EXPECT_EQ(first.failure, std::to_string(ERROR_NOT_ALL_ASSIGNED));
    } else {
        EXPECT_EQ(api.exitFlags, (std::vector<win32::Dword>{0x0C, 0x0C}));
        EXPECT_EQ(first.failure, std::to_string(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(second.accepted);
}

TEST(Win32, RealCallsBehaveAsTheSequenceExpects) {
    platform::Win32Api api;
    win32::Handle token = nullptr;
    ASSERT_TRUE(api.OpenProcessToken(api.GetCurrentProcess(), 0x28, &token));
    win32::TokenPrivileges privileges;
    ASSERT_TRUE(
        api.LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.privileges[0].luid));
    EXPECT_NE(privileges.privileges[0].luid.lowPart, 0u);
    EXPECT_FALSE(
        api.LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &privileges.privileges[0].luid));
    // Read before CloseHandle, which could overwrite the error left by the failed lookup.
    EXPECT_NE(api.GetLastError(), 0u);
    api.CloseHandle(token);
}

TEST(Win32, LocaleTimeSettingsFollowTheThreadLocale) {
    const LCID saved = ::GetThreadLocale();
    struct Case {
        LCID locale;
        TimeSettings expected;
    };
    TimeSettings us; // English (United States): 12-hour clock, "AM"/"PM" after the time
    us.timeSeparator = ":";
    us.decimalSeparator = ".";
    us.amDesignator = "AM";
    us.pmDesignator = "PM";
    us.hourLeadingZero = 0;
    us.clockType = 0;
    us.markerPosition = 0;
    TimeSettings german = us; // 24-hour, leading zero, no designators
    german.decimalSeparator = ",";
    german.amDesignator = "";
    german.pmDesignator = "";
    german.hourLeadingZero = 1;
    german.clockType = 1;
    const std::vector<Case> cases = {
        {MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), us},
        {MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT), german},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(::SetThreadLocale(c.locale));
        const TimeSettings read = platform::readLocaleTimeSettings();
        EXPECT_EQ(read.timeSeparator, c.expected.timeSeparator) << c.locale;
        EXPECT_EQ(read.decimalSeparator, c.expected.decimalSeparator) << c.locale;
        EXPECT_EQ(read.hourLeadingZero, c.expected.hourLeadingZero) << c.locale;
        EXPECT_EQ(read.clockType, c.expected.clockType) << c.locale;
        EXPECT_EQ(read.markerPosition, c.expected.markerPosition) << c.locale;
        // A 24-hour format shows no marker, so the German designators, though filled in above, are
        // not compared.
        if (c.expected.clockType == 0) {
            EXPECT_EQ(read.amDesignator, c.expected.amDesignator) << c.locale;
            EXPECT_EQ(read.pmDesignator, c.expected.pmDesignator) << c.locale;
        }
    }
    ::SetThreadLocale(saved);
}

TEST(Win32, StartUpReadsTheSettingsAndTheClock) {
    EXPECT_EQ(platform::initialise(), platform::readLocaleTimeSettings());
    EXPECT_EQ(platform::reloadTimeSettings(), platform::readLocaleTimeSettings());
    auto clock = platform::makeClock();
    // Read before the clock under test, so a minute boundary between the two readings can only put
    // the clock ahead.
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const TDateTime t = clock->timeOfDay();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 1.0);
    const TimeFields f = DecodeTime(t);
    const int fromClock = f.hour * 60 + f.minute;
    const int fromSystem = now.wHour * 60 + now.wMinute;
    // Adding a day keeps the difference positive across midnight: system 23:59 is 1439, clock
    // 00:00 is 0, and (0 - 1439 + 1440) % 1440 gives 1. A clock one minute behind gives 1439 and
    // fails.
    EXPECT_LE((fromClock - fromSystem + 1440) % 1440, 1); // the same minute, or the next
}
