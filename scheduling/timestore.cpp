#include "scheduling/timestore.h"

#include "scheduling/errors.h"

#include <cmath>

namespace scheduling {

namespace {

double fractionOf(double x) {
    return x - std::trunc(x);
}

} // namespace

void TimeStore::write(TDateTime value) {
    const double timeOfDay = std::isfinite(value) ? std::fabs(fractionOf(value)) : 0.0;
    if (std::fabs(fractionOf(stored_)) == timeOfDay) {
        return;
    }
    const double date = std::trunc(stored_);
    const TDateTime next = date < 0 ? date - timeOfDay : date + timeOfDay;
    if (next == 0.0) {
        throw EDateTimeError(kShowCheckboxMode);
    }
    if (!control_) {
        stored_ = next;
        return;
    }
    // The control keeps whole milliseconds; reading it back composes date and
    // time again, so repeated one-second steps stay exact.
    const double ms = static_cast<double>(TimeOfDayMs(timeOfDay));
    const double kept = ms / static_cast<double>(kMsPerDay);
    const TDateTime quantised = date < 0 ? date - kept : date + kept;
    if (quantised == 0.0) {
        throw EDateTimeError(kShowCheckboxMode);
    }
    if (!control_(quantised)) {
        throw ECommonCalendarError(kCalendarRefused);
    }
    stored_ = quantised;
}

} // namespace scheduling
