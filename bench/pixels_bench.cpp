// Per-frame pixel work on an 800 x 600 frame, each figure also reported as a
// ratio to a plain memcpy of the same frame ("x_memcpy"), measured in this run.
// The plain (scalar) path is measured beside the fast one for comparison.
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int frame_w = 800, frame_h = 600;
constexpr size_t frame_pixels = size_t(frame_w) * frame_h;

// Mean seconds for one memcpy of the frame, timed once before the benchmarks.
double memcpy_seconds()
{
    static double seconds = [] {
        std::vector<uint32_t> a(frame_pixels, 1), b(frame_pixels);
        constexpr int rounds = 2000;
        auto t0 = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round) {
            std::memcpy(b.data(), a.data(), frame_pixels * 4);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    }();
    return seconds;
}

// The benchmark's mean time per iteration over one frame memcpy.
void report_ratio(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_memcpy"] = seconds / double(state.iterations()) / memcpy_seconds();
}

void frame_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(frame_pixels, 1), b(frame_pixels);
    memcpy_seconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), frame_pixels * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    report_ratio(state, start);
}

std::vector<uint32_t> random_frame(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(frame_pixels);
    for (uint32_t& p : v) p = rng();
    return v;
}

// Blends a frame with state.range(0) = mode, range(1) = 1 for the plain path,
// range(2) = brightness (255 = none), range(3) = trans.
void frame_blend(benchmark::State& state)
{
    std::vector<uint32_t> src = random_frame(1), dst = random_frame(2);
    blend_setup s;
    s.mode = int(state.range(0));
    s.strength = 200;
    s.bright_r = s.bright_g = s.bright_b = int(state.range(2));
    s.trans = state.range(3) != 0;
    s.src_has_alpha = true;
    s.dst_has_alpha = false;
    force_plain_pixels(state.range(1) != 0);
    memcpy_seconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int y = 0; y < frame_h; ++y)
            blend_span(dst.data() + size_t(y) * frame_w, src.data() + size_t(y) * frame_w, frame_w, s);
        benchmark::ClobberMemory();
    }
    force_plain_pixels(false);
    report_ratio(state, start);
}

// Blurs a frame: range(0) = width, range(1) = strength, range(2) = 1 for the plain path.
void frame_blur(benchmark::State& state)
{
    std::vector<uint32_t> frame = random_frame(3);
    force_plain_pixels(state.range(2) != 0);
    memcpy_seconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        blur_pixels(frame.data(), frame_w, frame_h, frame_w, int(state.range(0)), int(state.range(1)));
        benchmark::ClobberMemory();
    }
    force_plain_pixels(false);
    report_ratio(state, start);
}

}  // namespace

BENCHMARK(frame_memcpy);
// Alpha image onto the back buffer, modes 1 and 17 (target: at most 3 x memcpy).
BENCHMARK(frame_blend)->Name("blend_mode1")->Args({1, 0, 255, 1})->Args({1, 1, 255, 1});
BENCHMARK(frame_blend)->Name("blend_mode17")->Args({17, 0, 255, 1})->Args({17, 1, 255, 1});
// Copy with brightness 150 (target: at most 1.5 x memcpy).
BENCHMARK(frame_blend)->Name("copy_bright150")->Args({0, 0, 150, 0})->Args({0, 1, 150, 0});
// Gaussian blur (targets: 32/1500 under 50 x, 8/100 under 15 x memcpy).
BENCHMARK(frame_blur)->Name("blur_32_1500")->Args({32, 1500, 0})->Args({32, 1500, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(frame_blur)->Name("blur_8_100")->Args({8, 100, 0})->Args({8, 100, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
