// The Windows tone generator: the system's own beep. It needs no Qt, so a cross compiler
// checks it on any machine (tests/windows_tone.cmake).
#include "platform/tone.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>

namespace platform {

void system_beep(int frequency_hz, int length_ms) {
    // Beep returns when the tone has ended, or fails at once (no sound device, a remote session).
    if (!Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(length_ms)))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "Beep");
}

}  // namespace platform
