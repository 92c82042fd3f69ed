// The window's rectangle or its shape decides where it takes the pointer, never its pixels.
#include "platform/hit_test.h"

namespace platform {

int least_hit_alpha() {
    return 0;
}

}  // namespace platform
