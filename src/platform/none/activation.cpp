// Qt::WindowDoesNotAcceptFocus and showing without activation are all a window manager needs.
#include "platform/activation.h"

namespace platform {

void never_activate(QWidget*) {}

}  // namespace platform
