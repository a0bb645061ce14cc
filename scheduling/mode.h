#pragma once

namespace scheduling {

// The two ways to power off, one type throughout: at a clock time
// ("Vypnout v ...", the radio group's item 0, timer tmrCasovac3) or after a
// countdown ("Vypnout za ... hodin ... minut", item 1, tmrCasovac2).
enum class Mode {
    ClockTime = 0,
    Countdown = 1,
};
// The radio group's item that stands for `mode` (it may also have none, -1).
constexpr int itemIndexOf(Mode mode) {
    return static_cast<int>(mode);
}

} // namespace scheduling
