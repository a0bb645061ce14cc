#pragma once

// Which notification services draw a notice's actions as buttons on the
// bubble. The "actions" capability cannot tell: mako offers them only
// through `makoctl menu` and dunst through its context menu, and both list
// it. The service's own name (GetServerInformation) can.

#include <string_view>

namespace platform {

// True for the services known to draw the buttons, by the name they give;
// false for those known not to and for any name not known, so that the
// program's own warning window offers the choices there too (two ways to
// choose is better than none on screen).
bool drawsActionButtons(std::string_view serverName);

} // namespace platform
