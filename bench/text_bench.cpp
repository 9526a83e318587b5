// What a line of dialogue costs per character once its glyphs are cached:
// one edged, premultiplied glyph (the story's text font) blended onto a small
// alpha screen, against a memcpy of one 800 x 600 frame measured in the same run.
#include "platform/platform.h"
#include "platform/text/sjis.h"
#include "platform/surfaces/surface.h"
#include "platform/text/text_internal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, double> seconds_per_iteration;

void bench_cached_glyph(benchmark::State& state)
{
    if (text_init() != 0) {
        state.SkipWithError("no Japanese font");
        return;
    }
    create_frame_buffers(800, 600);
    int screen = make_screen(100, 100, 1);
    set_draw_target(screen);
    set_font_premultiplied_alpha(1);
    int font = create_font(nullptr, 27, 5, 35, 128, 1, 0, -1);
    set_blend(17, 255);
    const char* kan = "\x8A\xBF";
    draw_text_font(10, 10, rgb(255, 255, 255), font, "%s", kan);   // rasterise and cache it
    for (auto _ : state) benchmark::DoNotOptimize(draw_text_font(10, 10, rgb(255, 255, 255), font, "%s", kan));
    set_blend(0, 255);
    text_end();
    free_all_surfaces();
}
BENCHMARK(bench_cached_glyph);

// The per-draw conversion of a one-character Shift-JIS string.
void bench_one_char_conversion(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(sjis_to_utf32("\x8A\xBF"));
}
BENCHMARK(bench_one_char_conversion);

void bench_frame_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(800 * 600, 0x80402010), to(800 * 600);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bench_frame_memcpy);

// Prints as usual and keeps each benchmark's time for the ratio at the end.
class keeping_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.iterations > 0) seconds_per_iteration[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    keeping_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double glyph = seconds_per_iteration["bench_cached_glyph"];
    double frame = seconds_per_iteration["bench_frame_memcpy"];
    if (glyph > 0 && frame > 0)
        std::printf("cached glyph: %.3f us (target under 3 us); %.4f of an 800x600x4 memcpy (%.1f us)\n",
                    glyph * 1e6, glyph / frame, frame * 1e6);
    return 0;
}
