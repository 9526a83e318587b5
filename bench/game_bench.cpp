// Whole-game figures inside the process, on the headless platform: loading a
// full-size script, and the CPU cost of one upright glyph's seven frames as a
// ratio to a memcpy of one 800 x 600 frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

static std::string bench_dir;

static void write_bytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A working folder with a story, and the game started on the headless platform.
static void start_once()
{
    if (!bench_dir.empty()) return;
    char pattern[] = "/tmp/fennrow-bench-XXXXXX";
    bench_dir = mkdtemp(pattern);
    write_bytes(bench_dir + "/data/000_0001.txt", "\x82\xa0\x81\xa1");
    // 99,998 bytes of two-byte characters, line ends and ASCII, as a long script has.
    std::string big;
    while (big.size() < 99998 - 24) big += "\x82\xa0\x82\xa2\x82\xa4\x8a\xbf\x8e\x9a\x81\x42" "Fennrow\r\n\x81\xa3";
    big.resize(99998, 'x');
    write_bytes(bench_dir + "/data/big.txt", big);
    if (chdir(bench_dir.c_str()) != 0) std::abort();
    headless_select(headless_options{});
    if (start_game() != 1) std::abort();
}

static void frame_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(800 * 600, 0x12345678), b(800 * 600);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frame_memcpy);

static void load_full_script(benchmark::State& state)
{
    start_once();
    for (auto _ : state) benchmark::DoNotOptimize(load_script("data/big.txt"));
    state.counters["cells"] = script_end;
}
BENCHMARK(load_full_script)->Unit(benchmark::kMillisecond);

// One upright glyph: six fade steps and the final frame, each presented.
static void upright_glyph_seven_frames(benchmark::State& state)
{
    start_once();
    load_script("./data/000_0001.txt");
    for (auto _ : state) {
        script_pos = 1;
        pen_x = 696;
        pen_y = 58;
        draw_glyph(pen_x, pen_y);
    }
    state.counters["frames_per_glyph"] = 7;
}
BENCHMARK(upright_glyph_seven_frames)->Unit(benchmark::kMicrosecond);

// Prints the glyph's CPU per frame as a ratio to the memcpy of one frame.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            double ns = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            if (r.benchmark_name() == "frame_memcpy") memcpy_ns = ns;
            if (r.benchmark_name() == "upright_glyph_seven_frames" && memcpy_ns > 0)
                std::printf("upright glyph: %.1f us CPU per frame = %.2f x memcpy of one frame\n", ns / 1000.0 / 7,
                            ns / 7 / memcpy_ns);
            if (r.benchmark_name() == "load_full_script")
                std::printf("loading a 99,998-byte script: %.3f ms (target under 2 ms)\n", ns / 1e6);
        }
    }

private:
    double memcpy_ns = 0;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
