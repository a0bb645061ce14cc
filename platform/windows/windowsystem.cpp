#include "platform/system.h"

#include <functional>
#include <string>

namespace platform {

bool windowSystemNamed() {
    return true;
}

std::string
preferredWindowSystem(const std::function<std::string(const char* name)>& /*variable*/) {
    return {}; // one window system only
}

} // namespace platform
