#pragma once

#include "scheduling/timesettings.h"

namespace platform {

// Reads the seven time items of the thread's locale with GetLocaleInfoA.
scheduling::TimeSettings readLocaleTimeSettings();

} // namespace platform
