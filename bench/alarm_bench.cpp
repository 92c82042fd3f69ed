// Cost of the Linux alarm: synthesising the tones (on the player's thread), and what the UI
// thread pays to start the player, with no sound server to reach so nothing is heard.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/sound_server.h"
#include "sound/alarm.h"

namespace {

void BM_SynthesizeTones(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    // Every tone's samples, however long the tones are.
    const auto samples = static_cast<std::int64_t>(sound::synthesize_tones(rate).size());
    for (auto _ : state) benchmark::DoNotOptimize(sound::synthesize_tones(rate));
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_SynthesizeTones)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_StartPlayerOnUiThread(benchmark::State& state) {
    for (auto _ : state) {
        platform::play_on_sound_server(sound::synthesize_tones);
        // One alarm at a time, as expiries come: the last player has given up before the next.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartPlayerOnUiThread)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    // Nowhere to play: the players started here end silently without a sound.
    setenv("PULSE_SERVER", "unix:/nonexistent/alarm-bench", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
