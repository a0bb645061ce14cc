/*
 * Checks how the scheduler asks in advance whether a power-off would go through, and what it does
 * with the answer. The fake keeps the callback of each check in a list, so a test chooses when an
 * answer arrives, even after its arming or its scheduler has ended. An obstacle is told in the
 * message box and in the hint, whose texts collect in warning.obstacles; an empty text there
 * clears the hint. An answer counts for the arming that asked, and the schedule itself stays armed
 * whatever the answer says.
 */
#include "tests/scheduling/schedulerfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The fixture's names: the scheduling layer's, the fakes, testkit::at.
using namespace schedulertest;

TEST_F(PowerOffCheckTest, AskedAtEachArmingAndAtTheWarningOnly) {
    type(at(0, 1, 2));
    checked.btnStartClick(); // armed
    ASSERT_EQ(checking.checks.size(), 1U);
    checked.btnStartClick(); // paused
    // Continuing is an arming of its own and asks again, since the obstacle may have come or gone
    // during the pause.
    checked.btnStartClick(); // continued
    EXPECT_EQ(checking.checks.size(), 2U);
    // From 0:01:02 this tick leaves 0:01:01, which is above the minute, so no check is due yet.
    checked.tmrCasovac2Timer();
    EXPECT_EQ(checking.checks.size(), 2U);
    checked.tmrCasovac2Timer(); // 0:01:00: the warning
    EXPECT_EQ(warning.shown, 1);
    EXPECT_EQ(checking.checks.size(), 3U);
    checked.btnResetClick();
    // Choosing this mode fills the picker, so Start below has a time without one being typed.
    // Choosing it asks nothing.
    selectMode(itemIndexOf(Mode::ClockTime));
    EXPECT_EQ(checking.checks.size(), 3U);
    checked.btnStartClick(); // a clock time armed
    EXPECT_EQ(checking.checks.size(), 4U);
}

TEST_F(PowerOffCheckTest, ARefusalToComeIsToldInTheBoxAndTheHintAndNothingElseIs) {
    struct Case {
        const char* name;
        PowerOffReadiness found;
        std::string told; // empty: nothing
    };
    const auto with = [](PowerOffObstacle o, std::string who = {}, std::string why = {}) {
        return PowerOffReadiness{o, std::move(who), std::move(why)};
    };
    const std::string prefix = "Počítač se v nastavený čas sám nevypne: ";
    const std::vector<Case> cases = {
        {"it would go through", with(PowerOffObstacle::None), ""},
        {"the system cannot tell", with(PowerOffObstacle::Unknown), ""},
        {"a password", with(PowerOffObstacle::NeedsPassword),
         prefix + "vypnutí vyžaduje heslo správce."},
        {"an inhibitor", with(PowerOffObstacle::Inhibited, "Aktualizace", "instaluje balíčky"),
         prefix + "vypnutí nyní blokuje Aktualizace (instaluje balíčky)."},
    };
    for (const auto& c : cases) {
        startOver();
        type(at(0, 10, 0));
        checked.btnStartClick();
        ASSERT_EQ(checking.checks.size(), 1U) << c.name;
        // The stored callback is called directly, because the inhibitor row also has to pass a
        // name and a reason.
        checking.checks[0](c.found);
        if (c.told.empty()) {
            EXPECT_TRUE(box.shown.empty()) << c.name;
            // Not even an empty text may be sent to the hint: there was no obstacle before, so
            // there is nothing to clear.
            EXPECT_TRUE(warning.obstacles.empty()) << c.name;
        } else {
            EXPECT_EQ(box.shown, std::vector<std::string>{c.told}) << c.name;
            EXPECT_EQ(warning.obstacles, std::vector<std::string>{c.told}) << c.name;
        }
        EXPECT_TRUE(checked.armed()) << c.name; // the schedule stays armed
    }
}

TEST_F(PowerOffCheckTest, AnAnswerForAnArmingThatEndedIsMootAndTheHintIsCleared) {
    enum class Then { Reset, Paused, ArmedAnew, ModeSwitched };
    for (Then then : {Then::Reset, Then::Paused, Then::ArmedAnew, Then::ModeSwitched}) {
        selectMode(itemIndexOf(Mode::Countdown));
        startOver();
        type(at(0, 10, 0));
        checked.btnStartClick();
        checking.answer(0, PowerOffObstacle::NeedsPassword); // told, the hint shows it
        checked.btnStartClick();                             // paused: the hint clears
        // By now the box has been shown once and the hint has two entries, the obstacle and the
        // empty text from the pause. The late answer below must leave both counts as they are.
        checked.btnStartClick();                             // continued: asked again
        ASSERT_EQ(checking.checks.size(), 2U);
        switch (then) {
        case Then::Reset:
            checked.btnResetClick();
            break;
        case Then::Paused:
            checked.btnStartClick();
            break;
        case Then::ArmedAnew:
            // Pausing and continuing makes a third check. Answer 1 then belongs to the arming
            // before it, although the scheduler is armed at that moment.
            checked.btnStartClick();
            checked.btnStartClick();
            break;
        case Then::ModeSwitched:
            selectMode(itemIndexOf(Mode::ClockTime));
            break;
        }
        // A different obstacle from the first one, so this is not silenced merely as a repeat of
        // what was already told.
        checking.answer(1, PowerOffObstacle::NotPermitted);
        EXPECT_EQ(box.shown.size(), 1U) << static_cast<int>(then);
        EXPECT_EQ(warning.obstacles.size(), 2U) << static_cast<int>(then);
        EXPECT_EQ(warning.obstacles.back(), "") << static_cast<int>(then);
    }
}

TEST_F(PowerOffCheckTest, AnObstacleGoneByTheWarningClearsTheHint) {
    type(at(0, 1, 1));
    checked.btnStartClick();
    checking.answer(0, PowerOffObstacle::NeedsPassword);
    checked.tmrCasovac2Timer(); // the warning, checked again
    ASSERT_EQ(checking.checks.size(), 2U);
    // The hint is cleared by sending it an empty text, and the box stays at the one shown for the
    // first answer.
    checking.answer(1, PowerOffObstacle::None);
    EXPECT_EQ(warning.obstacles,
              (std::vector<std::string>{
                  "Počítač se v nastavený čas sám nevypne: vypnutí vyžaduje heslo správce.", ""}));
    EXPECT_EQ(box.shown.size(), 1U);
}

TEST_F(PowerOffCheckTest, AnAnswerAfterTheSchedulerIsGoneFindsNobody) {
    // Declared outside the block, so the power-off and the callback it holds outlive the scheduler
    // that asked.
    CheckedPowerOff late;
    {
        Scheduler gone{controls, clock, late, box, TimeSettings::builtFor()};
        gone.FormCreate();
        type(at(0, 10, 0));
        gone.btnStartClick();
    }
    ASSERT_EQ(late.checks.size(), 1U);
    late.answer(0, PowerOffObstacle::NeedsPassword); // ASan would catch a use after free
    EXPECT_TRUE(box.shown.empty());
}

// The warning's "postpone": ten minutes later in either mode, the warning to
// come again; nothing unless armed.

TEST_F(PowerOffCheckTest, OneBoxForTheObstacleHoweverManyArmingsComeWhileItIsOpen) {
    const std::string told = "Počítač se v nastavený čas sám nevypne: vypnutí vyžaduje heslo "
                             "správce.";
    type(at(0, 10, 0));
    checked.btnStartClick();
    // While the box is open, a script arms again and again (later starts),
    // each arming's check answering the same.
    int armings = 0;
    std::function<void()> armAgain = [&] {
        // The function calls itself, so this bound ends it after 500 armings.
        if (++armings > 500) {
            return;
        }
        selectMode(itemIndexOf(Mode::Countdown));
        controls.mode = itemIndexOf(Mode::ClockTime);
        checked.rgZpusobVypnutiClick(); // as a later start's arming does
        controls.mode = itemIndexOf(Mode::Countdown);
        checked.rgZpusobVypnutiClick();
        type(at(0, 10, 0));
        checked.btnStartClick();
        // The newest check is the last in the list; answering an older one would be moot and prove
        // nothing.
        checking.answer(checking.checks.size() - 1, PowerOffObstacle::NeedsPassword);
        armAgain();
    };
    box.whileOpen = armAgain;
    checking.answer(0, PowerOffObstacle::NeedsPassword);
    // 501 answers name the same obstacle, yet there is one box. The hint, checked below, still has
    // to show it for the latest arming.
    EXPECT_EQ(box.shown, std::vector<std::string>{told});
    EXPECT_EQ(box.mostOpen, 1);
    EXPECT_TRUE(checked.armed());
    EXPECT_EQ(warning.obstacles.back(), told);
}

TEST_F(PowerOffCheckTest, TheObstaclesBoxGoesWithTheScheduleItSpokeOf) {
    type(at(0, 10, 0));
    checked.btnStartClick();
    // The reset comes while the box is open, when the arming it speaks of ends; the box must then
    // be taken down and not be left for the user to close.
    box.whileOpen = [&] { checked.btnResetClick(); };
    checking.answer(0, PowerOffObstacle::NeedsPassword);
    ASSERT_EQ(box.shown.size(), 1U);
    EXPECT_EQ(box.withdrawn, box.shown);
    // Closed by the user, nothing is withdrawn at the next reset.
    box.withdrawn.clear();
    type(at(0, 10, 0));
    checked.btnStartClick();
    checking.answer(1, PowerOffObstacle::NeedsPassword);
    checked.btnResetClick();
    EXPECT_TRUE(box.withdrawn.empty());
}
