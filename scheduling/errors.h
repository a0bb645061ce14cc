#pragma once

// Failures are exceptions that carry the message the user sees; the class tells
// where they came from, as the program's error message only reads the text.

#include <stdexcept>
#include <string>

namespace scheduling {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A time text or time field that cannot be converted.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A write to the picker's time store that the store refuses.
class EDateTimeError : public Exception {
public:
    using Exception::Exception;
};

// The picker control refusing a value handed to it.
class ECommonCalendarError : public Exception {
public:
    using Exception::Exception;
};

// A timer that cannot be started.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* kInvalidTimeEncode = "Invalid argument to time encode";
inline constexpr const char* kShowCheckboxMode =
    "You must be in ShowCheckbox mode to set to this date";
inline constexpr const char* kCalendarRefused = "Failed to set calendar date or time";
inline constexpr const char* kNotEnoughTimers = "Not enough timers available";

} // namespace scheduling
