#pragma once

namespace scheduling {

// What the user chooses on the warning a minute before: on the desktop's
// notice (its buttons, or a click on the notice itself) or in the program's
// own warning window. One type on both sides of the seam, so that a choice
// renamed is a compiler error rather than a click that does nothing.
enum class WarningChoice { ShowWindow, Postpone, Cancel };

} // namespace scheduling
