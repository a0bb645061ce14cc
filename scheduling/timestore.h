#pragma once

// The value behind the time picker: only the time of day of a write is kept,
// under a date part that never changes once the window is built.

#include "scheduling/datetime.h"

#include <functional>

namespace scheduling {

class TimeStore {
public:
    // The date the window design gives the picker: 23 February 2003.
    static constexpr double kDesignDate = 37675.0;

    // Hands a new value to the picker control, which shows it; false means
    // the control refused it.
    using Control = std::function<bool(TDateTime)>;

    explicit TimeStore(TDateTime initial = kDesignDate) : stored_(initial) {}

    TDateTime read() const { return stored_; }

    // Throws EDateTimeError when the result would be 0 and
    // ECommonCalendarError when the control refuses; the value is kept then.
    void write(TDateTime value);

    // Once a control is attached, values are kept to the whole millisecond,
    // as the native control does.
    void attachControl(Control control) { control_ = std::move(control); }
    void detachControl() { control_ = nullptr; }

private:
    TDateTime stored_;
    Control control_;
};

} // namespace scheduling
