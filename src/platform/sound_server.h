#pragma once

// The desktop's sound server: linux/sound_server.cpp (PulseAudio, or PipeWire's PulseAudio
// service), or none/sound_server.cpp where the system has none.
namespace platform {

// Starts the alarm's tones on the desktop's sound server and returns at once; they play on a
// detached thread. Where no server or device answers, or there is no server at all, they are
// silently dropped.
void play_on_sound_server();

}  // namespace platform
