// Where the window system is not X11 (Windows, macOS), it composites every window, always.
#include "platform/compositor.h"

namespace platform {

struct CompositorProbe::Watch {};

CompositorProbe::CompositorProbe(QObject* parent) : QObject(parent) {}

CompositorProbe::~CompositorProbe() = default;

}  // namespace platform
