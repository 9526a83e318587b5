// A full save of one slot on the headless platform: the 1,440,054-byte
// thumbnail, the save file and a long page list, each flushed to disk and
// renamed into place, in a folder on the disk the build lives on. Also the
// read-back of a slot's header as the screens do it, all values checked.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "menu/menu.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

static void start_once()
{
    static bool started = false;
    if (started) return;
    started = true;
    // Beside the working folder, not in a memory-backed /tmp, so that the
    // flushes reach a real disk.
    std::string pattern = std::filesystem::current_path().string() + "/save-bench-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::path here = std::filesystem::current_path();
        if (chdir("..") == 0) std::filesystem::remove_all(here, ec);
    });
    std::filesystem::create_directories("data");
    std::string story;
    for (int page = 0; page < 2000; page++) story += "\x82\xa0\x82\xa2\r\n";
    story += "\x81\xa1";
    FILE* f = std::fopen("data/000_0001.txt", "wb");
    std::fwrite(story.data(), 1, story.size(), f);
    std::fclose(f);
    headless_select(headless_options{});
    if (start_game() != 1) std::abort();
    menu_backdrop = make_screen(800, 600, 0);
    // A game far into its script: 2,000 pages begun.
    for (int k = 1; k <= 2000; k++) page_starts[k] = 3 * k - 2;
    page_count = 2001;
    page_start_pos = page_starts[2000];
}

static void full_save(benchmark::State& state)
{
    start_once();
    for (auto _ : state)
        if (write_saved_game(1) != 0) state.SkipWithError("the save failed");
}
BENCHMARK(full_save)->Unit(benchmark::kMillisecond)->UseRealTime();

static void slot_header_checked(benchmark::State& state)
{
    start_once();
    write_saved_game(2);
    slot_header header;
    for (auto _ : state) {
        read_slot_header(2, 256, &header);
        if (!header.used) state.SkipWithError("the slot did not read back");
    }
}
BENCHMARK(slot_header_checked)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
