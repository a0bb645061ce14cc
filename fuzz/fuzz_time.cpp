// libFuzzer target for the time texts: parsing any text under several locale
// settings, the parse/format round trip, formatting any value with any
// pattern, and the picker's store rule.

#include "scheduling/datetime.h"
#include "scheduling/errors.h"
#include "scheduling/timestore.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace scheduling;

namespace {

// The first input byte picks from this list by position, so reordering or adding entries changes
// what saved inputs exercise.
std::vector<TimeSettings> variants() {
    TimeSettings czech = TimeSettings::builtFor();
    TimeSettings us;
    us.amDesignator = "AM";
    us.pmDesignator = "PM";
    TimeSettings before = us;
    before.markerPosition = 1;
    before.hourLeadingZero = 1;
    TimeSettings dot = czech;
    dot.timeSeparator = ".";
    dot.decimalSeparator = ".";
    TimeSettings none = czech;
    none.timeSeparator = "";
    none.decimalSeparator = "";
    // Separator and designators of several bytes each, against code that steps through text byte
    // by byte.
    TimeSettings wide = us;
    wide.timeSeparator = "č";
    wide.amDesignator = "午前";
    wide.pmDesignator = "午後";
    return {czech, us, before, dot, none, wide};
}

// Aborts instead of using assert, so the check also holds in builds with NDEBUG; libFuzzer reports
// the abort as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool roundTrips(const TimeSettings& s) {
    return !s.timeSeparator.empty();
}

} // namespace

// Byte 0 selects the settings and the rest is the time text. From 9 bytes on, bytes 1 to 8 are
// read again as a double and the remainder as a pattern.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<TimeSettings> all = variants();
    if (size < 1) {
        return 0;
    }
    const TimeSettings& s = all[data[0] % all.size()];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    try {
        const TDateTime v = ParseTime(text, s);
        require(v >= 0.0 && v < 1.0);
        if (roundTrips(s)) {
            const std::string shown = LongTimeText(v, s);
            // Compared in whole seconds: 45'296'789 ms and 45'296'000 ms both give 45'296.
            require(TimeOfDayMs(ParseTime(shown, s)) / 1000 == TimeOfDayMs(v) / 1000);
        }
    } catch (const EConvertError& e) {
        // what() ends at a NUL, as a C string does.
        const std::string expected = "'" + text + "' is not a valid time";
        // Without a NUL, find gives npos and substr keeps the whole message.
        require(std::string(e.what()) == expected.substr(0, expected.find('\0')));
    }

    if (size >= 9) {
        double value = 0;
        // Any bit pattern gets through, NaN and infinities included, and the field ranges below
        // must hold for those too.
        std::memcpy(&value, data + 1, sizeof value);
        const std::string pattern(reinterpret_cast<const char*>(data + 9), size - 9);
        const std::string out = FormatTime(pattern, value, s);
        require(out.size() <= kMaxFormattedLength);
        const TimeFields f = DecodeTime(value);
        require(f.hour < 24 && f.minute < 60 && f.second < 60 && f.millisecond < 1000);

        TimeStore store;
        store.attachControl([](TDateTime) { return true; });
        try {
            store.write(value);
        } catch (const EDateTimeError&) {
        }
        // Checked whether the write was taken or refused with EDateTimeError: the date part stays
        // the design date.
        require(std::trunc(store.read()) == TimeStore::kDesignDate);
    }
    return 0;
}
