#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The desktop's sound server: linux/sound_server.cpp (PulseAudio, or PipeWire's PulseAudio
// service), or none/sound_server.cpp where the system has none.
namespace platform {

// A sound as samples: mono, signed 16-bit, at the rate asked for.
using Samples = std::function<std::vector<std::int16_t>(int sample_rate)>;

// Starts the sound that `samples` makes on the desktop's sound server and returns at once; it
// is made and played on a detached thread, so the caller pays for neither. Where no server or
// device answers, or there is no server at all, it is silently dropped.
void play_on_sound_server(Samples samples);

}  // namespace platform
