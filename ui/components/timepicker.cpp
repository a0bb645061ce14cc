#include "ui/components/timepicker.h"

#include "scheduling/datetime.h"
#include "scheduling/errors.h"
#include "ui/desktop/exceptionguard.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int kSmallestPixels = 8;
} // namespace

TimePicker::TimePicker(const scheduling::TimeSettings& settings, QWidget* parent)
    : QTimeEdit(parent), settings_(settings) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCalendarPopup(false);
    setWrapping(true);
    setCurrentSectionIndex(0);
    applyTimeFormat();
    showTime(store_.read());
    // From here on the control exists: writes reach the display.
    store_.attachControl([this](scheduling::TDateTime v) {
        if (!typing_) {
            showTime(v);
        }
        return true;
    });
    connect(this, &QTimeEdit::timeChanged, this, &TimePicker::userEdited);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TimePicker::textTyped);
}

TimePicker::~TimePicker() {
    store_.detachControl();
}

void TimePicker::writeTime(scheduling::TDateTime value) {
    store_.write(value);
}

QString TimePicker::displayFormatFor(const scheduling::TimeSettings& settings) {
    QString separator = QString::fromStdString(settings.timeSeparator);
    if (!separator.isEmpty()) {
        separator = QLatin1Char('\'') + separator.replace(QLatin1Char('\''), QStringLiteral("''")) +
                    QLatin1Char('\'');
    }
    const bool twelve = settings.twelveHour();
    QString hour = twelve ? QStringLiteral("h") : QStringLiteral("H");
    if (settings.hourLeadingZero != 0) {
        hour += hour;
    }
    QString format = hour + separator + QStringLiteral("mm") + separator + QStringLiteral("ss");
    if (twelve) {
        format = settings.markerPosition != 0 ? QStringLiteral("AP ") + format
                                              : format + QStringLiteral(" AP");
    }
    return format;
}

void TimePicker::applyTimeFormat() {
    const bool wasShowing = showing_;
    showing_ = true;
    setDisplayFormat(displayFormatFor(settings_));
    showing_ = wasShowing;
    fitFont();
}

void TimePicker::setDesignFont(const QFont& font) {
    designFont_ = font;
    fitFont();
}

void TimePicker::fitFont() {
    if (!designFont_) {
        return;
    }
    // Until the picker is first laid out, as it is shown, its line edit has a
    // size of its own: fitting to that would load a size of the font only to
    // change it again at once.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        if (*designFont_ != font()) {
            setFont(*designFont_);
        }
        return;
    }
    // The line edit keeps a two-pixel margin on either side of its text.
    const int room = lineEdit()->contentsRect().width() - 4;
    const QString widest = locale().toString(QTime(22, 58, 58), displayFormat());
    QFont font = *designFont_;
    // Without a font to load (some headless set-ups) widths measure nothing.
    const bool measurable = !QFontInfo(font).family().isEmpty();
    if (measurable) {
        // Widths grow with the size, so the design size's width tells the size
        // that fits; each size tried loads a font, which start-up pays for.
        const qreal width = QFontMetricsF(font).horizontalAdvance(widest);
        if (width > room) {
            font.setPixelSize(
                std::max(kSmallestPixels, static_cast<int>(font.pixelSize() * room / width)));
        }
    }
    // Hinting rounds each glyph's width: a size may still run a pixel over.
    while (measurable && font.pixelSize() > kSmallestPixels &&
           QFontMetrics(font).horizontalAdvance(widest) > room) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    if (font != this->font()) {
        setFont(font);
    }
}

void TimePicker::resizeEvent(QResizeEvent* event) {
    QTimeEdit::resizeEvent(event);
    fitFont();
}

void TimePicker::showTime(scheduling::TDateTime value) {
    const scheduling::TimeFields f = scheduling::DecodeTime(value);
    showing_ = true;
    setTime(QTime(f.hour, f.minute, f.second, f.millisecond));
    showing_ = false;
}

void TimePicker::userEdited(QTime time) {
    if (showing_) {
        return;
    }
    writeEdit(scheduling::EncodeTime(
        static_cast<std::uint16_t>(time.hour()), static_cast<std::uint16_t>(time.minute()),
        static_cast<std::uint16_t>(time.second()), static_cast<std::uint16_t>(time.msec())));
}

// The control reports its whole date and time; the store keeps the time.
void TimePicker::writeEdit(scheduling::TDateTime timeOfDay) {
    guarded([&] { store_.write(std::trunc(store_.read()) + timeOfDay); });
}

// A field typed only in part ("0:00:3") already holds its value, as in the
// native control; the display is left alone so that typing can go on.
void TimePicker::textTyped(const QString& text) {
    scheduling::TDateTime typed = 0;
    try {
        typed = scheduling::ParseTime(text.toStdString(), settings_);
    } catch (const scheduling::EConvertError&) {
        return; // not a time yet
    }
    typing_ = true;
    writeEdit(typed);
    typing_ = false;
}

void TimePicker::selectSection(int index) {
    if (index < 0 || index >= sectionCount()) {
        return;
    }
    setCurrentSectionIndex(index);
    // Select the whole field, as the native control highlights it.
    setSelectedSection(currentSection());
}

void TimePicker::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            selectSection(currentSectionIndex() - 1);
            return;
        case Qt::Key_Right:
            selectSection(currentSectionIndex() + 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->ignore(); // nothing happens on Enter
            return;
        default:
            break;
        }
    }
    // A full field does not jump to the next one: only Left and Right move.
    const int section = currentSectionIndex();
    QTimeEdit::keyPressEvent(event);
    const bool digit = !event->text().isEmpty() && event->text().at(0).isDigit();
    if (digit && currentSectionIndex() != section) {
        selectSection(section);
    }
}

// Tab leaves the picker instead of walking its fields.
bool TimePicker::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

// Reached with Tab or Shift+Tab, typing starts at the hour.
void TimePicker::focusInEvent(QFocusEvent* event) {
    QTimeEdit::focusInEvent(event);
    const bool byTab =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    selectSection(byTab ? 0 : currentSectionIndex());
}

} // namespace ui
