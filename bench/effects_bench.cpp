// CPU per presented frame of the heaviest screen work, on the headless
// platform, as a ratio to a plain memcpy of one 800 x 600 frame ("x_memcpy"):
// the text redraw over its blurred shadow (the game's own effect with its six
// flips, its one blur spread over its six frames; and its first frame alone,
// which carries the blur), the page fade, the strip wipe's frame and the slow
// fade-in's frame, each drawn alone (flip:0) and with its flip, the copy to
// the front buffer (flip:1); the display's own present is measured by
// present_bench. "plain:1" runs the plain pixel path for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/surfaces/pixels.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "script/script.h"

namespace {

constexpr int frame_w = 800, frame_h = 600;
constexpr size_t frame_pixels = size_t(frame_w) * frame_h;

// CPU time of this process, in seconds: the figures are CPU per frame, so
// that time given to other programs does not count.
double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times the work between two warm memcpy of a frame, once per iteration, and
// reports the median over the iterations of the work's time over the mean of
// the two copies' times ("x_memcpy", per frame when the work presents
// several): the work and its copies meet the same load from other programs
// on the machine, so the ratio holds while the load changes. "cpu_us" is
// the least time of the work per frame.
void copy_frame()
{
    static std::vector<uint32_t> a(frame_pixels, 1), b(frame_pixels);
    std::memcpy(b.data(), a.data(), frame_pixels * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
}

template <typename work_fn>
void measure(benchmark::State& state, int frames, work_fn work)
{
    std::vector<double> ratios;
    double least_work = 1e9;
    for (auto _ : state) {
        copy_frame();   // the copies are timed warm, as a copy repeated in a loop runs
        double t0 = cpu_seconds();
        copy_frame();
        double t1 = cpu_seconds();
        work();
        benchmark::ClobberMemory();
        double t2 = cpu_seconds();
        copy_frame();
        double t3 = cpu_seconds();
        copy_frame();
        double t4 = cpu_seconds();
        least_work = std::min(least_work, t2 - t1);
        ratios.push_back((t2 - t1) / frames / ((t1 - t0 + t4 - t3) / 2));
    }
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    state.counters["x_memcpy"] = ratios[ratios.size() / 2];
    state.counters["cpu_us"] = least_work / frames * 1e6;
}

void fill_random(int handle, unsigned seed, uint32_t alpha_or)
{
    surface* s = find_surface(handle);
    std::mt19937 rng(seed);
    for (int y = 0; y < s->height; y++)
        for (int x = 0; x < s->width; x++) s->pixels[y * s->stride + x] = rng() | alpha_or;
}

// Premultiplied ink in 27-pixel cells over 16 columns of 19 rows, as a full
// page of text leaves text_layer (white) and text_dark_layer (black, every
// fourth cell only, as annotations are).
void fill_page_ink(int layer, bool dark)
{
    surface* s = find_surface(layer);
    std::mt19937 rng(7);
    for (int column = 0; column < 16; column++)
        for (int row = 0; row < 19; row++) {
            if (dark && (row % 4) != 0) continue;
            int x0 = 740 - 44 * column + (dark ? 28 : 0), y0 = 30 + 28 * row;
            for (int y = y0; y < y0 + 27; y++)
                for (int x = x0; x < x0 + 27 && x < frame_w; x++) {
                    uint32_t a = rng() % 3 == 0 ? rng() & 255 : 0;
                    s->pixels[y * s->stride + x] = a << 24 | (dark ? 0 : a * 0x010101u);
                }
        }
}

// The platform and the surfaces the effects use, once.
int mask_image = -1;

void set_up()
{
    static bool done = [] {
        if (headless_select(headless_options{}) != 0 || platform_init() != 0) return false;
        scene_screen = make_screen(frame_w, frame_h, 0);
        background_screen = make_screen(frame_w, frame_h, 0);
        effect_screen = make_screen(frame_w, frame_h, 1);
        effect_screen_2 = make_screen(frame_w, frame_h, 1);
        text_layer = make_screen(frame_w, frame_h, 1);
        text_dark_layer = make_screen(frame_w, frame_h, 1);
        fill_random(scene_screen, 1, 0xFF000000u);
        fill_random(background_screen, 2, 0xFF000000u);
        fill_random(back_buffer, 3, 0xFF000000u);
        fill_page_ink(text_layer, false);
        fill_page_ink(text_dark_layer, true);
        // The wipe's band picture: an alpha ramp across 150 columns.
        mask_image = make_image(150, frame_h, 1);
        surface* m = find_surface(mask_image);
        for (int y = 0; y < frame_h; y++)
            for (int x = 0; x < 150; x++) m->pixels[y * m->stride + x] = uint32_t(x * 255 / 149) << 24;
        flip();
        return true;
    }();
    (void)done;
}

void frame_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(frame_pixels, 1), b(frame_pixels);
    measure(state, 1, [&] {
        std::memcpy(b.data(), a.data(), frame_pixels * 4);
        benchmark::DoNotOptimize(b.data());
    });
}

// "txtwrite" as the game runs it: six presented frames and one blur.
// range(0) = 1 for the plain pixel path.
void text_redraw(benchmark::State& state)
{
    set_up();
    force_plain_pixels(state.range(0) != 0);
    measure(state, 6, [] { run_screen_effect("txtwrite"); });
    force_plain_pixels(false);
}

// The first frame of "txtwrite": the shadow made and blurred, the screen
// grabbed, one strength drawn and presented. range(0) = 1 for the plain path.
void text_redraw_first_frame(benchmark::State& state)
{
    set_up();
    force_plain_pixels(state.range(0) != 0);
    measure(state, 1, [] {
        select_and_clear(effect_screen);
        set_blend(17, 255);
        set_draw_target(effect_screen);
        draw_image(0, 0, text_dark_layer, 1);
        filter_image(effect_screen, 1, 8, 100);
        draw_image(0, 0, text_layer, 1);
        set_draw_target(front_buffer);
        grab_target(0, 0, frame_w, frame_h, effect_screen_2);
        set_draw_target(back_buffer);
        draw_image(0, 0, effect_screen_2, 1);
        set_blend(17, 10);
        draw_image(0, 0, effect_screen, 1);
        flip();
    });
    force_plain_pixels(false);
}

// One frame of the other three: range(0) = 1 with the flip, range(1) = 1 for the plain path.
enum frame_kind { page_fade, strip_wipe, slow_fade_in };

void effect_frame(benchmark::State& state, frame_kind kind)
{
    set_up();
    const bool with_flip = state.range(0) != 0;
    force_plain_pixels(state.range(1) != 0);
    set_draw_target(back_buffer);
    int step = 0;
    measure(state, 1, [&] {
        step = (step + 1) % 51;
        switch (kind) {
        case page_fade:   // scene_screen at growing opacity over the page
            set_blend(1, 1 + 5 * step);
            draw_image(0, 0, scene_screen, 0);
            break;
        case strip_wipe:  // the new picture, then one band of the mask over 16 strips
            set_blend(1, 255);
            draw_image(0, 0, scene_screen, 0);
            for (int x = 0; x < frame_w; x += 50) draw_image_part(x, 0, 100 - 3 * (step % 34), 0, 50, frame_h, mask_image, 1, 0);
            break;
        case slow_fade_in: // the opaque picture at alpha a over the last frame
            set_blend(1, 1 + 5 * step);
            draw_image(0, 0, background_screen, 0);
            break;
        }
        if (with_flip) flip();
    });
    force_plain_pixels(false);
}

}  // namespace

BENCHMARK(frame_memcpy);
// Targets: under 15 x memcpy per frame with the blur, under 3 x for the frames below.
BENCHMARK(text_redraw)->Name("txtwrite_per_frame")->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(text_redraw_first_frame)->Name("txtwrite_first_frame")->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(effect_frame, page_fade, page_fade)->ArgNames({"flip", "plain"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(effect_frame, jp1, strip_wipe)->ArgNames({"flip", "plain"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(effect_frame, jp3, slow_fade_in)->ArgNames({"flip", "plain"})->ArgsProduct({{0, 1}, {0, 1}});

BENCHMARK_MAIN();
