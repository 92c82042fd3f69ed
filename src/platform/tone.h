#pragma once

// The system's own tone generator. No Qt here: the Windows one (windows/tone.cpp) is checked by
// a cross compiler without Qt. Systems without one get none/tone.cpp.
namespace platform {

// Plays one tone and returns when it has ended; throws std::system_error when it cannot,
// which is always where the system has no tone generator.
void system_beep(int frequency_hz, int length_ms);

}  // namespace platform
