// What presenting one 800 x 600 frame costs the game's process, by present
// path, in CPU time per frame and as a ratio to a memcpy of the frame's bytes.
// Pacing is off here: only the copy to the display is measured. Needs an X
// display.
#include <algorithm>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/backend/backend.h"

namespace {

constexpr int frame_w = 800, frame_h = 600;
double memcpy_cpu_ns = 0;   // one frame's memcpy, measured first

double process_cpu_ns()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

void BM_memcpy_frame(benchmark::State& state)
{
    std::vector<uint32_t> a(frame_w * frame_h, 0xFF336699u), b(frame_w * frame_h);
    double start = process_cpu_ns();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    memcpy_cpu_ns = (process_cpu_ns() - start) / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_frame"] = memcpy_cpu_ns / 1000;
}

constexpr const char* path_names[] = {"", "window_surface", "software_renderer", "any_renderer"};

void BM_present(benchmark::State& state)
{
    window_settings settings;
    settings.vsync = false;
    settings.present_path = static_cast<int>(state.range(0));
    if (sdl_backend.init(settings) != 0) {
        state.SkipWithError("the window did not open");
        return;
    }
    surface front;
    front.width = frame_w;
    front.height = frame_h;
    front.stride = frame_w;
    front.storage = std::shared_ptr<uint32_t[]>(new uint32_t[frame_w * frame_h]);
    std::fill(front.storage.get(), front.storage.get() + frame_w * frame_h, 0xFF336699u);
    front.pixels = front.storage.get();
    sdl_backend.present(front, false);
    double start = process_cpu_ns();
    uint32_t shade = 0;
    for (auto _ : state) {
        front.pixels[shade++ % (frame_w * frame_h)] ^= 0x00FFFFFFu;
        sdl_backend.present(front, false);
        sdl_backend.pump();
    }
    double per_frame = (process_cpu_ns() - start) / static_cast<double>(state.iterations());
    sdl_backend.end();
    state.SetLabel(path_names[state.range(0)]);
    state.counters["cpu_us_per_frame"] = per_frame / 1000;
    if (memcpy_cpu_ns > 0) state.counters["x_memcpy"] = per_frame / memcpy_cpu_ns;
}

// 54 paced frames, as a fade: 0.9 s of wall time on any display.
void BM_paced_fade_54_frames(benchmark::State& state)
{
    window_settings settings;
    if (sdl_backend.init(settings) != 0) {
        state.SkipWithError("the window did not open");
        return;
    }
    surface front;
    front.width = frame_w;
    front.height = frame_h;
    front.stride = frame_w;
    front.storage = std::shared_ptr<uint32_t[]>(new uint32_t[frame_w * frame_h]);
    std::fill(front.storage.get(), front.storage.get() + frame_w * frame_h, 0xFF000000u);
    front.pixels = front.storage.get();
    for (auto _ : state) {
        sdl_backend.present(front, true);
        for (int i = 1; i < 54; ++i) {
            front.pixels[i] = 0xFFFFFFFFu;
            sdl_backend.present(front, true);
            sdl_backend.pump();
        }
    }
    sdl_backend.end();
}

BENCHMARK(BM_memcpy_frame);
BENCHMARK(BM_present)->Arg(1)->Arg(2)->Arg(3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_paced_fade_54_frames)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("present_bench: DISPLAY is unset; presenting needs an X display, skipped\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
