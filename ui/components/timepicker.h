#pragma once

// The time picker: a time-of-day editor with spin arrows and no calendar. It
// shows the time store and writes every user edit to it by the store rule.

#include "scheduling/timesettings.h"
#include "scheduling/timestore.h"

#include <QTimeEdit>

#include <optional>

namespace ui {

class TimePicker : public QTimeEdit {
    Q_OBJECT
public:
    // Shows and reads typed times with `settings`, which its owner keeps for
    // as long as the picker is used and tells of a change by applyTimeFormat().
    explicit TimePicker(const scheduling::TimeSettings& settings, QWidget* parent = nullptr);
    ~TimePicker() override;

    scheduling::TDateTime Time() const { return store_.read(); }
    // The store rule: only the time of day is kept. Throws as the store does.
    void writeTime(scheduling::TDateTime value);

    // The settings changed: the display format that matches their long-time
    // pattern; typed text is read with them.
    void applyTimeFormat();
    static QString displayFormatFor(const scheduling::TimeSettings& settings);

    // The design's font; a smaller size of it where the format's widest time
    // (a 12-hour one with its marker) would not fit the field.
    void setDesignFont(const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void showTime(scheduling::TDateTime value);
    void userEdited(QTime time);
    void textTyped(const QString& text);
    void writeEdit(scheduling::TDateTime timeOfDay);
    void selectSection(int index);
    void fitFont();

    scheduling::TimeStore store_;
    const scheduling::TimeSettings& settings_;
    bool showing_ = false;
    bool typing_ = false;
    std::optional<QFont> designFont_;
};

} // namespace ui
