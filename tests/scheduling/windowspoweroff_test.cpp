/*
 * Runs the Windows power-off request and its check against a fake system API, for the Windows 95
 * family (platform 1), NT (platform 2) and platforms it doesn't know. On NT a request opens the
 * process token, looks up the shutdown privilege, enables it, reads the last error and only then
 * asks Windows to exit; on platform 1 it asks at once. The check walks the token's privilege list
 * instead and changes nothing. The fake logs the order of calls and counts tokens, so the tests
 * can compare whole sequences and see that each opened token is closed.
 */
#include "scheduling/windowspoweroff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace scheduling;
using namespace scheduling::win32;

namespace {

// Records every call in order; the results are the test's to choose.
struct RecordingApi : Api {
    std::vector<std::string> calls;
    bool openOk = true;
    bool lookupOk = true;
    // What GetLastError gives after AdjustTokenPrivileges. A value other than 0 must stop the
    // request even though the call itself returned true.
    Dword errorAfterAdjust = 0;
    bool exitOk = true;
    Dword errorAfterExit = 0;
    Dword lastError = 0;
    // A value the tests never expect to be passed, so finding it afterwards means ExitWindowsEx
    // was not called.
    Dword exitFlags = 0xFFFF;
    // Counts successful opens only. Comparing it with the size of closed shows a leaked token, or
    // one closed though it was never opened.
    int tokens = 0;
    std::vector<Handle> closed;
    TokenPrivileges adjusted;
    Dword adjustLength = 0;
    std::string lookedUp;
    // The access a request must ask for. The test of the check lowers it to 0x08, as
    // OpenProcessToken compares it exactly.
    Dword expectedAccess = 0x28;
    // The privileges the token holds, as GetTokenInformation lists them.
    std::vector<Luid> held{{7, 0}, {19, 0}};
    // False makes GetTokenInformation fail with error 5 whatever the buffer, unlike the 122 that
    // only says the buffer is too small.
    bool informationOk = true;

    Handle GetCurrentProcess() override {
        calls.push_back("GetCurrentProcess");
        return reinterpret_cast<Handle>(-1);
    }
    bool OpenProcessToken(Handle process, Dword access, Handle* token) override {
        calls.push_back("OpenProcessToken");
        EXPECT_EQ(process, reinterpret_cast<Handle>(-1));
        EXPECT_EQ(access, expectedAccess);
        // A failed open leaves tokens and *token untouched, so nothing may be closed afterwards.
        if (!openOk) {
            lastError = 5;
            return false;
        }
        *token = reinterpret_cast<Handle>(static_cast<std::intptr_t>(100 + ++tokens));
        return true;
    }
    bool LookupPrivilegeValueA(const char* system, const char* name, Luid* luid) override {
        calls.push_back("LookupPrivilegeValueA");
        EXPECT_EQ(system, nullptr);
        lookedUp = name;
        if (!lookupOk) {
            lastError = 1313;
            return false;
        }
        luid->lowPart = 19;
        luid->highPart = 0;
        return true;
    }
    bool AdjustTokenPrivileges(Handle, bool disableAll, const TokenPrivileges* state, Dword length,
                               TokenPrivileges* previous, Dword* returned) override {
        calls.push_back("AdjustTokenPrivileges");
        EXPECT_FALSE(disableAll);
        EXPECT_NE(previous, nullptr);
        EXPECT_NE(returned, nullptr);
        adjusted = *state;
        adjustLength = length;
        lastError = errorAfterAdjust;
        return true; // the result is not what decides
    }
    bool GetTokenInformation(Handle, Dword informationClass, void* information, Dword length,
                             Dword* returned) override {
        calls.push_back("GetTokenInformation");
        EXPECT_EQ(informationClass, 3u); // TokenPrivileges
        // A count followed by the entries: two held privileges need 4 + 2 * 12 = 28 bytes, none
        // need 4. The size is reported even when the call fails, so a caller can ask with no
        // buffer first and then come back with one large enough.
        const Dword needed =
            static_cast<Dword>(sizeof(Dword) + held.size() * sizeof(LuidAndAttributes));
        *returned = needed;
        if (!informationOk || information == nullptr || length < needed) {
            lastError = informationOk ? 122 : 5; // ERROR_INSUFFICIENT_BUFFER
            return false;
        }
        auto* bytes = static_cast<unsigned char*>(information);
        const auto count = static_cast<Dword>(held.size());
        std::memcpy(bytes, &count, sizeof count);
        for (std::size_t i = 0; i < held.size(); ++i) {
            const LuidAndAttributes entry{held[i], 0};
            // Copied bytewise, since the caller's buffer is plain memory that need not be aligned
            // for the entry type.
            std::memcpy(bytes + sizeof(Dword) + i * sizeof entry, &entry, sizeof entry);
        }
        return true;
    }
    Dword GetLastError() override {
        calls.push_back("GetLastError");
        return lastError;
    }
    bool ExitWindowsEx(Dword flags, Dword reason) override {
        calls.push_back("ExitWindowsEx");
        EXPECT_EQ(reason, 0u);
        exitFlags = flags;
        lastError = errorAfterExit;
        return exitOk;
    }
    // Kept out of calls, so the expected sequences don't depend on when the token is closed.
    void CloseHandle(Handle h) override { closed.push_back(h); }
};

// A request that succeeds on NT. Its one GetLastError belongs to AdjustTokenPrivileges; a refused
// ExitWindowsEx adds a second one at the end.
const std::vector<std::string> kNtSequence = {"GetCurrentProcess",     "OpenProcessToken",
                                              "LookupPrivilegeValueA", "AdjustTokenPrivileges",
                                              "GetLastError",          "ExitWindowsEx"};

} // namespace

TEST(WindowsPowerOff, DecisionTable) {
    struct Case {
        const char* name;
        Dword platform;
        Dword errorAfterAdjust;
        std::vector<std::string> calls;
        Dword flags; // 0xFFFF: ExitWindowsEx not called
        bool accepted;
        std::string failure;
    };
    // With error 1300 the sequence ends at GetLastError and the flags keep 0xFFFF: no exit is
    // asked for without the privilege. The code becomes the failure text in decimal.
    const std::vector<Case> cases = {
        {"Win32s or unknown", 0, 0, {}, 0xFFFF, false, "unknown platform 0"},
        {"some other identifier", 3, 0, {}, 0xFFFF, false, "unknown platform 3"},
        {"Windows 95 family", 1, 0, {"ExitWindowsEx"}, 0x0D, true, ""},
        {"NT without the privilege",
         2,
         1300,
         {"GetCurrentProcess", "OpenProcessToken", "LookupPrivilegeValueA", "AdjustTokenPrivileges",
          "GetLastError"},
         0xFFFF,
         false,
         "1300"},
        {"NT with the privilege", 2, 0, kNtSequence, 0x0C, true, ""},
    };
    for (const auto& c : cases) {
        RecordingApi api;
        api.errorAfterAdjust = c.errorAfterAdjust;
        WindowsPowerOff powerOff(api, c.platform);
        const PowerOffOutcome outcome = powerOff.request();
        EXPECT_EQ(api.calls, c.calls) << c.name;
        EXPECT_EQ(api.exitFlags, c.flags) << c.name;
        EXPECT_EQ(outcome.accepted, c.accepted) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        EXPECT_EQ(api.closed.size(), static_cast<std::size_t>(api.tokens)) << c.name;
    }
}

TEST(WindowsPowerOff, PrivilegeRecordAsWindowsExpectsIt) {
    RecordingApi api;
    WindowsPowerOff(api, 2).request();
    EXPECT_EQ(api.lookedUp, "SeShutdownPrivilege");
    // A count of 4 bytes and one entry of 12, the LUID's two halves and the attributes.
    EXPECT_EQ(api.adjustLength, 16u);
    EXPECT_EQ(api.adjusted.privilegeCount, 1u);
    EXPECT_EQ(api.adjusted.privileges[0].luid.lowPart, 19u);
    EXPECT_EQ(api.adjusted.privileges[0].attributes, 2u);
}

TEST(WindowsPowerOff, EveryFailedStepEndsWithItsErrorCode) {
    struct Case {
        const char* name;
        Dword platform;
        bool openOk, lookupOk, exitOk;
        std::string failure;
        std::size_t calls;
    };
    // The call counts include the final GetLastError that fetches the code: a failed open makes 3
    // calls with GetCurrentProcess before it, and a refusal on NT makes the six of kNtSequence
    // plus one.
    const std::vector<Case> cases = {
        {"no token", 2, false, true, true, "5", 3},
        {"no such privilege", 2, true, false, true, "1313", 4},
        {"request refused on NT", 2, true, true, false, "1190", 7},
        {"request refused on 95", 1, true, true, false, "1190", 2},
    };
    for (const auto& c : cases) {
        RecordingApi api;
        api.openOk = c.openOk;
        api.lookupOk = c.lookupOk;
        api.exitOk = c.exitOk;
        api.errorAfterExit = 1190;
        const PowerOffOutcome outcome = WindowsPowerOff(api, c.platform).request();
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        EXPECT_EQ(api.calls.size(), c.calls) << c.name;
        EXPECT_EQ(api.closed.size(), static_cast<std::size_t>(api.tokens)) << c.name;
    }
}

TEST(WindowsPowerOff, EachCallRunsTheWholeSequenceAgain) {
    RecordingApi api;
    // Refused, so that the first request gives no reason to stop and the second must open a token
    // of its own, 102 after 101, rather than reuse the first.
    api.exitOk = false;
    WindowsPowerOff powerOff(api, 2);
    powerOff.request();
    powerOff.request();
    std::vector<std::string> twice = kNtSequence;
    twice.push_back("GetLastError");
    std::vector<std::string> expected = twice;
    expected.insert(expected.end(), twice.begin(), twice.end());
    EXPECT_EQ(api.calls, expected);
    EXPECT_EQ(api.tokens, 2);
    EXPECT_EQ(api.closed.size(), 2u);
    EXPECT_NE(api.closed[0], api.closed[1]);
}

TEST(WindowsPowerOff, TheCheckReadsWhetherTheTokenHoldsThePrivilegeWithoutEnablingIt) {
    struct Case {
        const char* name;
        Dword platform;
        std::vector<Luid> held;
        bool openOk, lookupOk, informationOk;
        PowerOffObstacle found;
    };
    // {19, 1} differs from the privilege looked up only in its high part, so both halves must be
    // compared. Where a step fails the answer is Unknown, not NotPermitted, even though 19 is in
    // the list.
    const std::vector<Case> cases = {
        {"held", 2, {{7, 0}, {19, 0}}, true, true, true, PowerOffObstacle::None},
        {"not held", 2, {{7, 0}, {19, 1}}, true, true, true, PowerOffObstacle::NotPermitted},
        {"no privileges at all", 2, {}, true, true, true, PowerOffObstacle::NotPermitted},
        {"no token", 2, {{19, 0}}, false, true, true, PowerOffObstacle::Unknown},
        {"no such privilege", 2, {{19, 0}}, true, false, true, PowerOffObstacle::Unknown},
        {"the list unreadable", 2, {{19, 0}}, true, true, false, PowerOffObstacle::Unknown},
        {"Windows 95 family", 1, {}, true, true, true, PowerOffObstacle::None},
        {"unknown platform", 0, {}, true, true, true, PowerOffObstacle::NotSupported},
    };
    for (const auto& c : cases) {
        RecordingApi api;
        api.expectedAccess = 0x08; // TOKEN_QUERY alone
        api.held = c.held;
        api.openOk = c.openOk;
        api.lookupOk = c.lookupOk;
        api.informationOk = c.informationOk;
        EXPECT_EQ(WindowsPowerOff(api, c.platform).check().obstacle, c.found) << c.name;
        // Looking must have no effect: the check may neither enable the privilege nor start a
        // shutdown.
        for (const std::string& call : api.calls) {
            EXPECT_NE(call, "AdjustTokenPrivileges") << c.name;
            EXPECT_NE(call, "ExitWindowsEx") << c.name;
        }
        EXPECT_EQ(api.closed.size(), static_cast<std::size_t>(api.tokens)) << c.name;
    }
}

TEST(WindowsPowerOff, ARefusalSaysItsCauseWhereTheCodeTellsIt) {
    struct Case {
        Dword platform, errorAfterAdjust;
        PowerOffObstacle cause;
    };
    // 1300 and 1314 both tell of a missing privilege, while 87 still refuses the request but
    // leaves its cause Unknown. Platform 0 is refused before any error code is read.
    for (const Case& c :
         {Case{2, 1300, PowerOffObstacle::NotPermitted},
          Case{2, 1314, PowerOffObstacle::NotPermitted}, Case{2, 87, PowerOffObstacle::Unknown},
          Case{0, 0, PowerOffObstacle::NotSupported}}) {
        RecordingApi api;
        api.errorAfterAdjust = c.errorAfterAdjust;
        EXPECT_EQ(WindowsPowerOff(api, c.platform).request().cause, c.cause) << c.errorAfterAdjust;
    }
}
