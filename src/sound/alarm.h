#pragma once

// The alarm's sound and the parts of the operating system it needs, as seams that tests
// replace; the real ones come from src/platform/. No Qt here: these are plain rules.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

// System names as the running system reports them.
inline constexpr std::string_view windows = "Windows";
inline constexpr std::string_view macos = "Darwin";
inline constexpr std::string_view gnu_linux = "Linux";

struct Tone {
    int hz;
    int ms;
};
inline constexpr int tones_delay_ms = 100;  // the tones start this long after the expiry
inline constexpr std::array<Tone, 3> tones = {{{900, 300}, {1100, 300}, {900, 300}}};
// Backgrounded, so the shell returns at once and the window stays responsive.
inline constexpr const char* mac_command = "afplay /System/Library/Sounds/Glass.aiff &";

// The name of the running system ("Windows", "Darwin", "Linux", ...).
using SystemName = std::function<std::string()>;
// Plays one tone and returns when it has ended; throws when it cannot.
using ToneGenerator = std::function<void(int hz, int ms)>;
// Runs a line through the system's shell and returns when the shell has finished.
using ShellRunner = std::function<void(const std::string& line)>;
// Starts the tones on the desktop's sound server and returns at once; they play on a thread
// of their own, and where no server or device answers they are silently dropped.
using BackgroundPlayer = std::function<void()>;

struct Seams {
    SystemName system_name;
    ToneGenerator play_tone;
    ShellRunner run_shell;
    BackgroundPlayer play_in_background;
};

// The real ones for the system this program was built for.
Seams system_seams();

enum class Kind { tones, shell_sound, sound_server, silence };
// Which alarm a system gets; every system's choice is made here.
Kind alarm_for(std::string_view system);

// The tones as sound samples: mono, signed 16-bit, at `sample_rate` per second. Each tone
// fades in and out, so neither its start nor its end clicks.
inline constexpr int fade_ms = 5;
inline constexpr double level = 0.5;  // of full scale: clearly heard, never clipped
std::vector<std::int16_t> synthesize_tones(int sample_rate);

}  // namespace sound
