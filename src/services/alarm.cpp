#include "services/alarm.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include "app/timer.h"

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
#ifdef _WIN32
    seams.play_tone = system_beep;
#endif
    seams.run_shell = run_through_shell;
    return seams;
}

Kind alarm_for(std::string_view system) {
    if (system == windows) return Kind::tones;
    if (system == macos) return Kind::shell_sound;
    return Kind::silence;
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
            case sound::Kind::silence:
                return;
        }
    } catch (...) {
    }
}
