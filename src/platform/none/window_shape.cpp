// The window's pixels decide where it shows and where it takes the pointer (a layered window
// on Windows passes the pointer through alpha 0): nothing to set on the window.
#include "platform/window_shape.h"

namespace platform {

void set_shown_area(QWidget*, const std::optional<QRegion>&) {}

void set_pointer_area(QWidget*, const QRegion&, bool) {}

}  // namespace platform
