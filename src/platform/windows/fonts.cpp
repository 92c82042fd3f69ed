/*
 * Reports the Windows font families as present, without looking them up.
 */
#include "platform/fonts.h"

namespace platform {

bool has_windows_fonts() {
    return true;
}

}  // namespace platform
