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
#include <unistd.h>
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

// What filling the frame (the bench's stand-in for a fade) costs, per frame, so
// that it can be taken off a present's figure.
double fill_cpu_ns(long long frames)
{
    std::vector<uint32_t> a(frame_w * frame_h);
    double start = process_cpu_ns();
    for (long long i = 0; i < frames; ++i) {
        std::fill(a.begin(), a.end(), 0xFF000000u | static_cast<uint32_t>(i & 255) * 0x010101u);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    return (process_cpu_ns() - start) / static_cast<double>(frames ? frames : 1);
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

// An 800 x 600 frame in memory, filled with one colour.
surface frame_of(uint32_t colour)
{
    surface front;
    front.width = frame_w;
    front.height = frame_h;
    front.stride = frame_w;
    front.storage = std::shared_ptr<uint32_t[]>(new uint32_t[frame_w * frame_h]);
    front.pixels = front.storage.get();
    std::fill(front.pixels, front.pixels + frame_w * frame_h, colour);
    return front;
}

void BM_present(benchmark::State& state)
{
    window_settings settings;
    settings.vsync = false;
    settings.present_path = static_cast<int>(state.range(0));
    if (sdl_backend.init(settings) != 0) {
        state.SkipWithError("the window did not open");
        return;
    }
    surface front = frame_of(0xFF336699u);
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
    surface front = frame_of(0xFF000000u);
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

// A full-screen window (desktop full screen at the display's size): every
// frame scaled to fit, as during a fade, whose frames all differ. The share
// of one core at 60 frames a second is cpu_us_per_frame * 60 / 10000.
void BM_present_full_screen(benchmark::State& state)
{
    window_settings settings;
    settings.vsync = false;
    settings.windowed = false;
    settings.present_path = 1;
    if (sdl_backend.init(settings) != 0) {
        state.SkipWithError("the window did not open");
        return;
    }
    surface front = frame_of(0xFF000000u);
    for (int i = 0; i < 30; ++i) {   // the window manager's resize comes in
        sdl_backend.present(front, false);
        sdl_backend.pump();
        usleep(10000);
    }
    double start = process_cpu_ns();
    uint32_t level = 0;
    for (auto _ : state) {
        level = (level + 5) & 255;
        std::fill(front.pixels, front.pixels + frame_w * frame_h, 0xFF000000u | level * 0x010101u);
        sdl_backend.present(front, false);
        sdl_backend.pump();
    }
    double per_frame = (process_cpu_ns() - start) / static_cast<double>(state.iterations());
    per_frame -= fill_cpu_ns(state.iterations());
    sdl_backend.end();
    state.counters["cpu_us_per_frame"] = per_frame / 1000;
    state.counters["core_share_at_60_fps_pct"] = per_frame * 60 / 1e7;
}

BENCHMARK(BM_memcpy_frame);
BENCHMARK(BM_present)->Arg(1)->Arg(2)->Arg(3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present_full_screen)->UseRealTime()->Unit(benchmark::kMicrosecond);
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
