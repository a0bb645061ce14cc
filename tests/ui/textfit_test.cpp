// Every text of both windows fits where the design puts it, measured with the
// fonts this machine actually has.

#include "tests/ui/uitestkit.h"
#include "ui/components/controls.h"
#include "ui/components/timepicker.h"
#include "ui/forms/fHlavni.h"
#include "ui/forms/fOaplikaci.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// "P&okračovat" becomes "Pokračovat", and "A && B" becomes "A & B". Measuring the raw caption
// would count an ampersand that takes no room on the screen.
QString shown(QString text) {
    // A mnemonic's ampersand is not drawn; a doubled one is.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Doubled ampersands must already be parked as \x01 here, or this would remove them too.
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

std::string nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                     : w->objectName().toStdString();
}

// What does not fit, one line each; empty when everything does.
std::vector<std::string> misfits(const QWidget* window) {
    std::vector<std::string> out;
    auto report = [&](const QWidget* w, const std::string& what) {
        out.push_back(nameOf(w) + ": " + what);
    };
    // The search is recursive, so the inner children of composite controls are measured as well.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Asks whether the widget would show if the window did, so the result does not depend on
        // the window itself being open.
        if (!w->isVisibleTo(window)) {
            continue;
        }
        const QFontMetrics fm(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QRect room = label->contentsRect();
            const QString text = label->text();
            if (label->wordWrap()) {
                // The text is wrapped at the room's width and grows downwards, which is why the
                // height is what gets compared.
                const QRect needed =
                    fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
                if (needed.height() > room.height()) {
                    report(w, "wrapped text is " + std::to_string(needed.height()) +
                                  " px high in " + std::to_string(room.height()));
                }
            } else if (fm.horizontalAdvance(text) > room.width()) {
                report(w, "text is " + std::to_string(fm.horizontalAdvance(text)) + " px wide in " +
                              std::to_string(room.width()));
            }
        } else if (const auto* push = qobject_cast<const QPushButton*>(w)) {
            // The text, the style's margins and frame, and the default
            // button's indicator where there is one.
            const QStyle* style = push->style();
            // Margin and frame count once for each side. With a 50 px caption, a margin of 4 and a
            // frame of 2, the button needs 50 + 8 + 4 = 62 px.
            int needed = fm.horizontalAdvance(shown(push->text())) +
                         2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
            if (push->autoDefault() || push->isDefault()) {
                // An autoDefault button becomes the default one when it gets the focus, so room
                // for the indicator is required even while it is not drawn.
                needed += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, push);
            }
            if (needed > push->width()) {
                report(w, "needs " + std::to_string(needed) + " px, has " +
                              std::to_string(push->width()));
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // The style's size for this text in this font, indicator included.
            const QSize needed = button->sizeHint();
            // Push buttons never get here: they are QAbstractButtons too, and the branch above has
            // to come first to catch them.
            if (needed.width() > button->width()) {
                report(w, "needs " + std::to_string(needed.width()) + " px, has " +
                              std::to_string(button->width()));
            }
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            // QGroupBox's initStyleOption is protected, so the option is filled by hand with what
            // the style needs to place the caption.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, box);
            // Two ways to fail: the style gives the caption less width than its text takes, or
            // places it partly outside the box.
            if (caption.width() < fm.horizontalAdvance(shown(box->title())) ||
                !box->rect().contains(caption)) {
                report(w, "caption does not fit");
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            const QRect room = edit->contentsRect().marginsRemoved(edit->textMargins());
            // The text is measured as it stands, without shown(), because a line edit draws
            // ampersands literally.
            if (fm.horizontalAdvance(edit->text()) > room.width()) {
                report(w, "text \"" + edit->text().toStdString() + "\" is " +
                              std::to_string(fm.horizontalAdvance(edit->text())) + " px wide in " +
                              std::to_string(room.width()));
            }
        }
        // Runs for widgets of every kind, so one control can be reported both for its text and for
        // its place. Direct children of the window are exempt, and so is what lies in a scroll
        // area, where content may be larger than the view. Both rectangles are in the parent's
        // coordinates and compare directly.
        const QWidget* parent = w->parentWidget();
        if (parent != nullptr && parent != window && !parent->inherits("QScrollArea") &&
            parent->objectName() != QLatin1String("qt_scrollarea_viewport") &&
            !parent->contentsRect().contains(w->geometry())) {
            report(w, "lies outside its parent's client area");
        }
    }
    for (std::string& line : out) {
        // The window's name goes in front since the caller joins the lists of both windows:
        // "main.btnStart: needs 80 px, has 75".
        line = window->objectName().toStdString() + "." + line;
    }
    return out;
}

} // namespace

using TextFit = ShownWindow;

TEST_F(TextFit, EveryTextOfBothWindowsFitsItsControlAndItsParent) {
    // Every check rests on font metrics, so without the fonts the widths would say nothing about
    // the design.
    if (!fontsAvailable()) {
        GTEST_SKIP() << kNoFonts;
    }
    // The widest texts the main window shows: both Start captions that can
    // stand in the button, the widest clock and picker values.
    std::vector<std::string> found;
    for (const char* caption : {"&Start", "P&okračovat", "&Pauza"}) {
        part<QPushButton>(*window, "btnStart")->setText(QString::fromUtf8(caption));
        // No event loop runs between setting these texts and measuring them, so a clock tick
        // cannot put the current time back in between.
        part<ui::Panel>(*window, "pnlAktualniCas")->setText(QStringLiteral("23:58:58"));
        part<ui::TimePicker>(*window, "dtpVyberCas")->writeTime(at(23, 58, 58));
        // The whole window is measured for each caption, so a misfit that has nothing to do with
        // the button is listed three times.
        const auto misses = misfits(window.get());
        found.insert(found.end(), misses.begin(), misses.end());
    }
    // A 12-hour locale: the picker's time with its marker stays readable.
    scheduling::TimeSettings twelve;
    twelve.clockType = 0;
    window->applyTimeSettings(twelve);
    // Written after the settings, so the picker is measured in the new format. Hour 22 reads as 10
    // and keeps two digits, where 21 would shrink to 9.
    part<ui::TimePicker>(*window, "dtpVyberCas")->writeTime(at(22, 58, 58));
    const auto twelveMisses = misfits(window.get());
    found.insert(found.end(), twelveMisses.begin(), twelveMisses.end());
    // Once is enough here, as nothing in this test changes a text of this window.
    const auto aboutMisses = misfits(about);
    found.insert(found.end(), aboutMisses.begin(), aboutMisses.end());
    std::string all;
    for (const auto& line : found) {
        all += line + "\n";
    }
    // Asserted only at the end, so that a single run names every misfit instead of stopping at the
    // first.
    EXPECT_TRUE(found.empty()) << all;
}
