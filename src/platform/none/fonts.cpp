// Elsewhere the families that the program names are Windows' and usually missing.
#include "platform/fonts.h"

namespace platform {

bool has_windows_fonts() {
    return false;
}

}  // namespace platform
