// What a screen reader is told about the controls: every one the keyboard
// reaches has a name, and the picker says what it is and what time it holds.

#include "tests/ui/uitestkit.h"
#include "ui/components/timepicker.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

#include <string>

using namespace uitest;

namespace {

QString accessibleText(QWidget* w, QAccessible::Text what) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(what) : QString();
}

// The controls that take the focus but have no accessible name.
std::string unnamed(QWidget* window) {
    std::string out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A focus proxy's target speaks for it (the picker's inner edit).
        if (w->focusPolicy() != Qt::NoFocus && w->focusProxy() == nullptr &&
            w->isVisibleTo(window) && accessibleText(w, QAccessible::Name).trimmed().isEmpty()) {
            out += (w->objectName().isEmpty() ? w->metaObject()->className()
                                              : w->objectName().toStdString()) +
                   " ";
        }
    }
    return out;
}

} // namespace

using Accessibility = ShownWindow;

TEST_F(Accessibility, EveryFocusableControlHasANameAndThePickerItsTime) {
    EXPECT_EQ(unnamed(window.get()), "");
    EXPECT_EQ(unnamed(about), "");

    auto* picker = window->findChild<ui::TimePicker*>(QStringLiteral("dtpVyberCas"));
    ASSERT_NE(picker, nullptr);
    picker->writeTime(at(1, 30, 0));
    EXPECT_EQ(accessibleText(picker, QAccessible::Name), "Čas vypnutí");
    EXPECT_TRUE(accessibleText(picker, QAccessible::Value).contains(QStringLiteral("1:30:00")))
        << accessibleText(picker, QAccessible::Value).toStdString();

    // The panels read their time; the description says whose.
    auto* clockPanel = window->findChild<QWidget*>(QStringLiteral("pnlAktualniCas"));
    ASSERT_NE(clockPanel, nullptr);
    EXPECT_EQ(accessibleText(clockPanel, QAccessible::Description), "Aktuální čas");
    EXPECT_TRUE(accessibleText(clockPanel, QAccessible::Name).contains(QLatin1Char(':')));
    auto* link = about->findChild<QWidget*>(QStringLiteral("Label1"));
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(accessibleText(link, QAccessible::Description).isEmpty());
}
