#pragma once

// Helpers that the tests of every layer share.

#include "scheduling/datetime.h"

#include <cstdint>
#include <string>

namespace testkit {

// A time of day as the program encodes it (date part 0).
inline scheduling::TDateTime at(int h, int m, int s, int ms = 0) {
    return scheduling::EncodeTime(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(m),
                                  static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(ms));
}

// The message of the E that `f` throws; another exception goes on through.
template <typename E, typename F> std::string messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

} // namespace testkit
