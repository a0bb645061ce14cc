/*
 * Pins the Czech sentences that explain a power-off which will not happen or has failed. A
 * readiness finding goes through obstacleText, which gives one sentence or no value; a failed
 * outcome goes through refusalText, which adds the system's own terms on a second line. Whole
 * strings are compared, so a changed prefix, reason or full stop shows up. The middle tests feed
 * in names sent by other programs and follow how they are tidied and shortened.
 */
#include "scheduling/obstacles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scheduling;

TEST(ObstacleText, EachObstacleInTheUsersWordsAndNoneWhereNothingIsKnownToStandInTheWay) {
    struct Case {
        PowerOffReadiness found;
        const char* told; // nullptr: nothing is said
    };
    const std::vector<Case> cases = {
        {{PowerOffObstacle::None, {}, {}}, nullptr},
        {{PowerOffObstacle::Unknown, {}, {}}, nullptr},
        {{PowerOffObstacle::NeedsPassword, {}, {}}, "vypnutí vyžaduje heslo správce."},
        {{PowerOffObstacle::NotPermitted, {}, {}}, "tento uživatel nemá právo počítač vypnout."},
        {{PowerOffObstacle::NotSupported, {}, {}}, "tento systém vypnutí nepodporuje."},
        {{PowerOffObstacle::ServiceMissing, {}, {}},
         "služba systému, která počítač vypíná, není k dispozici."},
        {{PowerOffObstacle::Inhibited, "Záloha", "kopíruje disk"},
         "vypnutí nyní blokuje Záloha (kopíruje disk)."},
        {{PowerOffObstacle::Inhibited, "Záloha", ""}, "vypnutí nyní blokuje Záloha."},
        {{PowerOffObstacle::Inhibited, "", ""}, "vypnutí nyní blokuje jiný program."},
        // Another program's words: one line, whatever it sent.
        {{PowerOffObstacle::Inhibited, " a\n\tb ", "x\r\ny"}, "vypnutí nyní blokuje a b (x y)."},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> text = obstacleText(c.found);
        if (c.told == nullptr) {
            EXPECT_FALSE(text.has_value()) << static_cast<int>(c.found.obstacle);
        } else {
            // The optional is compared directly with a string: an empty one counts as unequal, so
            // a missing sentence fails the row without throwing.
            EXPECT_EQ(text, std::string("Počítač se v nastavený čas sám nevypne: ") + c.told);
        }
    }
}

TEST(ObstacleText, AnotherProgramsWordsCannotTurnOrBreakOurSentence) {
    // In the broken sequence, \xC3 announces a two-byte character but "(" cannot be its second
    // byte. Just the stray lead byte is dropped and "(" stays, giving "x(y".
    const struct {
        const char* who;
        const char* shown;
    } cases[] = {
        // A right-to-left override would reverse the rest of the sentence.
        {"exe.live\u202E(update)", "exe.live(update)"},
        {"\u2067Záloha\u2069 \u200Fdisk", "Záloha disk"},
        // Line and paragraph separators, the next-line control: one line.
        {"a\u2028b\u2029c\u0085d", "a b c d"},
        // A broken sequence and a byte-order mark show as nothing.
        {"x\xC3(y\uFEFF", "x(y"},
        {"Číňan 中文 😀", "Číňan 中文 😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(obstacleText({PowerOffObstacle::Inhibited, c.who, {}}).value(),
                  std::string("Počítač se v nastavený čas sám nevypne: vypnutí nyní blokuje ") +
                      c.shown + ".")
            << c.who;
    }
}

TEST(ObstacleText, ALongNameIsCutAtAWord) {
    // The limit counts bytes, not letters. Up to "přes" the name takes 58 bytes, and the next word
    // would bring it to 72, so the cut falls after "přes" and the ellipsis follows without a
    // space.
    const std::string who =
        "Zálohování domovské složky na vzdálený server přes zabezpečené spojení";
    EXPECT_EQ(obstacleText({PowerOffObstacle::Inhibited, who, {}}).value(),
              "Počítač se v nastavený čas sám nevypne: vypnutí nyní blokuje Zálohování domovské "
              "složky na vzdálený server přes….");
}

TEST(ObstacleText, ALongNameIsCutOnACharacterBoundary) {
    // Sixty bytes would end inside the 30th "č" (two bytes each).
    std::string who;
    for (int i = 0; i < 40; ++i) {
        who += "č";
    }
    const std::string text = obstacleText({PowerOffObstacle::Inhibited, "x" + who, {}}).value();
    // With no space in the name there is no word to cut at. "x" and 29 letters of two bytes make
    // 59 bytes; a 30th letter would make 61.
    const std::string shown = "x" + who.substr(0, 58) + "…";
    EXPECT_EQ(text, "Počítač se v nastavený čas sám nevypne: vypnutí nyní blokuje " + shown + ".");
}

TEST(RefusalText, TheReasonWhereKnownThenTheSystemsOwnTerms) {
    EXPECT_EQ(refusalText(PowerOffOutcome::fail(
                  "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: auth",
                  PowerOffObstacle::NeedsPassword)),
              "Počítač se nepodařilo vypnout: vypnutí vyžaduje heslo správce.\n"
              "Shutdown failed with org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
              "auth");
    EXPECT_EQ(refusalText(PowerOffOutcome::fail("1314", PowerOffObstacle::NotPermitted)),
              "Počítač se nepodařilo vypnout: tento uživatel nemá právo počítač vypnout.\n"
              "Shutdown failed with 1314");
    // Without an obstacle the first sentence closes with a full stop where the colon and the
    // reason would stand.
    EXPECT_EQ(refusalText(PowerOffOutcome::fail("42")),
              "Počítač se nepodařilo vypnout.\nShutdown failed with 42");
}
