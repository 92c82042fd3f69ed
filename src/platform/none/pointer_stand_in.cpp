// A window takes the pointer wherever its input area says, whatever it shows: no stand-in.
#include "platform/pointer_stand_in.h"

#include <QWidget>

namespace platform {

struct PointerStandIn::Native {};

PointerStandIn::PointerStandIn(QWidget* part) : QObject(part) {}

PointerStandIn::~PointerStandIn() = default;

void PointerStandIn::set_active(bool active) {
    active_ = active;
}

}  // namespace platform
