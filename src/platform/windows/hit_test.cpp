// A layered window (Qt's translucent windows are) lets the pointer through wherever a pixel's
// alpha is 0, and takes it wherever the alpha is at least 1, which shows as nothing.
#include "platform/hit_test.h"

namespace platform {

int least_hit_alpha() {
    return 1;
}

}  // namespace platform
