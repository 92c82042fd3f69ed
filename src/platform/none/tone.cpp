/*
 * Fails every tone at once with ENOSYS, whatever its pitch or length.
 */
#include "platform/tone.h"

#include <cerrno>
#include <system_error>

namespace platform {

void system_beep(int, int) {
    throw std::system_error(ENOSYS, std::generic_category(), "no tone generator on this system");
}

}  // namespace platform
