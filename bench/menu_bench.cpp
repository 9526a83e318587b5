// How long the reader waits for the system menu and the confirmation dialog:
// the CPU time from the call (the cursor has just reached the left edge, or
// an item was clicked) to the first presented frame of the fade-in, on the
// headless platform. The cost is the grab, the picture load and the blur of
// width 32. The target is under 10 ms for each.
//
// The trace of the headless platform is stamped with this thread's CPU clock
// instead of the virtual one, so the "frame" line of the first fade-in frame
// tells when it was presented.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/system/trace.h"
#include "script/script.h"
#include "shell/shell.h"

static std::string bench_dir;

static long long thread_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Fills the back buffer with a busy picture and shows it, as a page on screen.
static void show_page()
{
    set_draw_target(back_buffer);
    set_blend(0, 255);
    for (int y = 0; y < 600; y += 20)
        for (int x = 0; x < 800; x += 20) draw_box(x, y, x + 20, y + 20, rgb(x * 13 % 256, y * 7 % 256, (x + y) % 256), 1);
    flip();
}

// Stand-in art of the real sizes, as flat as drawn art: a dark half-transparent
// panel or frame with lighter boxes where the labels stand.
static void write_art(const std::string& path, int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            bool label = (y / 20) % 3 == 1 && x > 20 && x < width - 40 && (x / 6 + y / 4) % 3 != 0;
            p[0] = label ? 240 : 20, p[1] = label ? 230 : 24, p[2] = label ? 220 : 40;
            p[3] = x < width - 8 ? 200 : 255 - 8 * (width - x);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, &rgba[size_t(y) * width * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

static void remove_bench_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(bench_dir, ec);
}

// A working folder with a one-line story and stand-ins for the panel and the
// dialog art, and the game started on the headless platform.
static void start_once()
{
    if (!bench_dir.empty()) return;
    char pattern[] = "/tmp/fennrow-menu-bench-XXXXXX";
    bench_dir = mkdtemp(pattern);
    std::atexit(remove_bench_dir);
    std::filesystem::create_directories(bench_dir + "/data");
    std::ofstream(bench_dir + "/data/000_0001.txt", std::ios::binary) << "\x82\xa0\x81\xa1";
    write_art(bench_dir + "/data/system_left.png", 300, 600);
    write_art(bench_dir + "/data/yes_no_dialog.png", 530, 150);
    if (chdir(bench_dir.c_str()) != 0) std::abort();
    headless_select(headless_options{});
    if (start_game() != 1) std::abort();
}

// Runs one opening with input that closes it at once, and returns the CPU
// time from the call to the n-th presented frame.
template <typename open_fn>
static double cpu_ms_to_frame(open_fn open, const char* input, int n)
{
    headless_options options;
    options.input_text = input;
    options.trace_path = bench_dir + "/trace.txt";
    headless_select(options);
    trace_set_clock(thread_cpu_us);
    show_page();
    long first_frame = headless_frame_count();
    long long start = thread_cpu_us();
    open();
    trace_close();
    std::ifstream trace(options.trace_path);
    std::string stamp, kind;
    long frame = 0;
    while (trace >> stamp >> kind) {
        if (kind == "frame" && trace >> frame && frame == first_frame + n)
            return (std::stod(stamp) * 1000 - static_cast<double>(start)) / 1000.0;
        std::getline(trace, kind);
    }
    return -1;
}

static void measure(benchmark::State& state, double (*one_run)())
{
    start_once();
    double total = 0, worst = 0;
    for (auto _ : state) {
        double ms = one_run();
        if (ms < 0) {
            state.SkipWithError("no fade-in frame in the trace");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        if (ms > worst) worst = ms;
    }
    state.counters["cpu_ms_mean"] = total / double(state.iterations());
    state.counters["cpu_ms_worst"] = worst;
}

// The menu's fade-in begins with its first presented frame.
static void menu_first_frame(benchmark::State& state)
{
    measure(state, [] { return cpu_ms_to_frame(open_system_menu, "idle click 400 300\n", 1); });
}
BENCHMARK(menu_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The dialog presents the unchanged screen twice before its fade-in begins.
static void dialog_first_frame(benchmark::State& state)
{
    measure(state, [] { return cpu_ms_to_frame([] { confirm_dialog(quit_question); }, "idle click 450 330\n", 3); });
}
BENCHMARK(dialog_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
