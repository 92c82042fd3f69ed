#include "sound/alarm.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <system_error>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include "app/timer.h"
#include "platform/sound_server.h"
#include "platform/tone.h"

namespace sound {

namespace {

std::string running_system_name() {
#ifdef _WIN32
    return std::string(windows);
#else
    utsname names{};
    if (uname(&names) != 0) throw std::system_error(errno, std::generic_category(), "uname");
    return names.sysname;
#endif
}

void run_through_shell(const std::string& line) {
    // Whether the player was found is not read: without it that expiry is just silent.
    [[maybe_unused]] const int status = std::system(line.c_str());
}

// Runs on the event loop, which cannot carry a C++ exception: a failing tone is dropped here
// and ends the tones, and nothing else changes.
void play_tones(const ToneGenerator& play) noexcept {
    try {
        for (const Tone& tone : tones) play(tone.hz, tone.ms);
    } catch (...) {
    }
}

}  // namespace

Seams system_seams() {
    Seams seams;
    seams.system_name = running_system_name;
    seams.play_tone = platform::system_beep;
    seams.run_shell = run_through_shell;
    seams.play_in_background = [] { platform::play_on_sound_server(synthesize_tones); };
    return seams;
}

Kind alarm_for(std::string_view system) {
    if (system == windows) return Kind::tones;
    if (system == macos) return Kind::shell_sound;
    if (system == gnu_linux) return Kind::sound_server;
    return Kind::silence;
}

std::vector<std::int16_t> synthesize_tones(int sample_rate) {
    std::vector<std::int16_t> samples;
    if (sample_rate <= 0) return samples;
    std::int64_t total_ms = 0;
    for (const Tone& tone : tones) total_ms += tone.ms;
    samples.reserve(static_cast<std::size_t>(std::int64_t{sample_rate} * total_ms / 1000));
    const double peak = level * 32767.0;
    const std::int64_t fade = std::max<std::int64_t>(1, std::int64_t{sample_rate} * fade_ms / 1000);
    for (const Tone& tone : tones) {
        const std::int64_t n = std::int64_t{sample_rate} * tone.ms / 1000;
        const double step = 2.0 * std::numbers::pi * tone.hz / sample_rate;
        for (std::int64_t i = 0; i < n; ++i) {
            // A raised cosine at both ends: the tone starts and ends at zero, smoothly.
            const std::int64_t edge = std::min(i, n - 1 - i);
            const double gain =
                edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
            samples.push_back(
                static_cast<std::int16_t>(std::lround(peak * gain * std::sin(step * i))));
        }
    }
    return samples;
}

}  // namespace sound

void FloatingTimer::_play_alarm() {
    // Any failure of these steps leaves this expiry silent; the countdown and flash go on.
    try {
        switch (sound::alarm_for(services.alarm.system_name())) {
            case sound::Kind::tones: {
                sound::ToneGenerator play = services.alarm.play_tone;
                if (!play) return;
                services.scheduler.after(platform::Millis(sound::tones_delay_ms),
                                         [play = std::move(play)] { sound::play_tones(play); });
                return;
            }
            case sound::Kind::shell_sound:
                services.alarm.run_shell(sound::mac_command);
                return;
            case sound::Kind::sound_server: {
                // The player runs on a thread of its own, so nothing here waits for the sound.
                sound::BackgroundPlayer play = services.alarm.play_in_background;
                if (!play) return;
                // A player that cannot start leaves this expiry silent: the event loop
                // cannot carry the exception.
                services.scheduler.after(platform::Millis(sound::tones_delay_ms),
                                         [play = std::move(play)] {
                                             try {
                                                 play();
                                             } catch (...) {
                                             }
                                         });
                return;
            }
            case sound::Kind::silence:
                return;
        }
    } catch (...) {
    }
}
