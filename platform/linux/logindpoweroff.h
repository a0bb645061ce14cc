#pragma once

#include "ports.h"

#include <QString>

namespace platform {

// Asks systemd-logind on the system bus to power off, never interactively:
// nobody may be at the machine to answer a password prompt.
class LogindPowerOff : public scheduling::PowerOff {
public:
    scheduling::PowerOffOutcome request() override;

    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    static constexpr int kTimeoutMs = 10'000;
};

} // namespace platform
