// The Linux alarm: the tones through the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service) with libpulse's simple API. The library is loaded when the first alarm
// plays, so a timer that never rings starts and runs without it; where it, the server or a
// device is missing, the alarm is silent.
#include "platform/sound_server.h"

#include <dlfcn.h>
#include <pulse/simple.h>

#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* library = "libpulse-simple.so.0";
constexpr const char* client_name = "floating-timer";
constexpr const char* stream_name = "alarm";
constexpr int sample_rate = 48000;

struct SimpleApi {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_free) close = nullptr;
};

template <typename F>
bool find(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

std::optional<SimpleApi> load() {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    SimpleApi api;
    if (find(handle, "pa_simple_new", api.open) && find(handle, "pa_simple_write", api.write) &&
        find(handle, "pa_simple_drain", api.drain) && find(handle, "pa_simple_free", api.close))
        return api;
    return std::nullopt;
}

// Loaded by the first alarm and kept, found or not: a later alarm finds it ready, and libpulse
// is never unloaded under a thread of its own. Alarms that overlap wait for the one load.
const std::optional<SimpleApi>& simple_api() {
    static const std::optional<SimpleApi> api = load();
    return api;
}

void play(const std::vector<std::int16_t>& samples) {
    const std::optional<SimpleApi>& loaded = simple_api();
    if (!loaded) return;
    const SimpleApi& api = *loaded;
    const pa_sample_spec format{PA_SAMPLE_S16NE, sample_rate, 1};
    pa_buffer_attr queue{};
    queue.maxlength = static_cast<std::uint32_t>(-1);
    // The whole sound is queued in one write and starts once it is there: a busy machine
    // that is slow to wake this thread cannot leave a gap in the tones.
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    queue.tlength = bytes;
    queue.prebuf = bytes;
    queue.minreq = static_cast<std::uint32_t>(-1);
    queue.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = api.open(nullptr, client_name, PA_STREAM_PLAYBACK, nullptr, stream_name,
                                 &format, nullptr, &queue, &error);
    if (!stream) return;
    // A write or drain that fails only cuts the sound short.
    if (api.write(stream, samples.data(), samples.size() * sizeof(std::int16_t), &error) == 0)
        api.drain(stream, &error);
    api.close(stream);
}

}  // namespace

void play_on_sound_server(Samples samples) {
    // Detached: the sound owns everything it uses, and the program may end while it plays.
    std::thread([samples = std::move(samples)] {
        try {
            play(samples(sample_rate));
        } catch (...) {
        }
    }).detach();
}

}  // namespace platform
