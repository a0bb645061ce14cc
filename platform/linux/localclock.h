#pragma once

#include "ports.h"

namespace platform {

// The local wall clock (CLOCK_REALTIME in the local time zone).
class LocalClock : public scheduling::Clock {
public:
    scheduling::TDateTime timeOfDay() override;
};

} // namespace platform
