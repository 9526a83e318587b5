// Music start and playback costs: the stall from load_sound to play_sound
// returning for a 3-minute MP3 and for a 3-hour one (target: under one frame,
// 16.7 ms, whatever the length), the CPU share of mixing it, and the resident
// memory while it loops (target: under 50 MB), printed after the timings.
// Repeated loads in one process reuse its memory; the first music start of a
// fresh process, as at the story's start, is printed for the 3-hour pieces.
// sound_bench --write-music FILE writes the 3-minute piece and ends.
#include <benchmark/benchmark.h>
#include <lame.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound/sound_internal.h"

namespace {

constexpr int music_seconds = 180;

// A 3-minute piece: a slow melody of sines over a bass, so the encoder has
// real work and the file a real size (about 2.9 MB at 128 kbit/s).
std::vector<short> music_samples()
{
    std::vector<short> pcm;
    pcm.reserve(static_cast<size_t>(music_seconds) * 44100 * 2);
    const double notes[] = {261.6, 293.7, 329.6, 392.0, 440.0, 392.0, 329.6, 293.7};
    for (long i = 0; i < music_seconds * 44100L; ++i) {
        double t = i / 44100.0;
        double note = notes[static_cast<long>(t * 2) % 8];
        double v = 0.3 * std::sin(2 * M_PI * note * t) + 0.15 * std::sin(2 * M_PI * note / 4 * t);
        pcm.push_back(static_cast<short>(std::lrint(v * 32767)));
        pcm.push_back(static_cast<short>(std::lrint(v * 0.8 * 32767)));
    }
    return pcm;
}

std::string write_music_mp3(std::string path = "")
{
    if (path.empty()) path = "/tmp/fennrow_sound_bench_" + std::to_string(getpid()) + ".mp3";
    std::vector<short> pcm = music_samples();
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 7);
    lame_init_params(lame);
    int frames = static_cast<int>(pcm.size() / 2);
    std::vector<unsigned char> out(static_cast<size_t>(frames) * 5 / 4 + 7200);
    int n = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    unsigned char tag[4096];
    size_t tag_size = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tag_size <= static_cast<size_t>(n)) std::memcpy(out.data(), tag, tag_size);
    lame_close(lame);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
    std::fclose(f);
    return path;
}

// A 3-hour piece as a long story's music might be: mono at 64 kbit/s, about
// 86 MB, with the LAME tag (tagged) or without it (so that its length is not
// in its header). Encoding it takes about a minute and a half; it is made
// once per run.
std::string write_long_mp3(bool tagged)
{
    constexpr long seconds = 3 * 3600;
    std::string path = "/tmp/fennrow_sound_bench_long_" + std::to_string(tagged) + "_" + std::to_string(getpid()) + ".mp3";
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 9);
    lame_set_bWriteVbrTag(lame, tagged ? 1 : 0);
    lame_init_params(lame);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<short> pcm(44100);
    std::vector<unsigned char> out(44100 * 5 / 4 + 7200);
    const double notes[] = {261.6, 293.7, 329.6, 392.0, 440.0, 392.0, 329.6, 293.7};
    for (long second = 0; second < seconds; ++second) {
        for (long i = 0; i < 44100; ++i) {
            double t = second + i / 44100.0;
            double note = notes[(second * 2 + i / 22050) % 8];
            pcm[static_cast<size_t>(i)] = static_cast<short>(
                std::lrint(32767 * (0.3 * std::sin(2 * M_PI * note * t) + 0.15 * std::sin(2 * M_PI * note / 4 * t))));
        }
        int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), 44100, out.data(), static_cast<int>(out.size()));
        std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
    }
    int n = lame_encode_flush(lame, out.data(), static_cast<int>(out.size()));
    std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
    unsigned char tag[4096];
    size_t tag_size = tagged ? lame_get_lametag_frame(lame, tag, sizeof tag) : 0;
    if (tag_size > 0) {
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(tag, 1, tag_size, f);
    }
    std::fclose(f);
    lame_close(lame);
    return path;
}

std::string long_music_paths[2];   // made on first use, removed at the end

const std::string& long_music_path(bool tagged)
{
    if (long_music_paths[tagged].empty()) long_music_paths[tagged] = write_long_mp3(tagged);
    return long_music_paths[tagged];
}

const std::string& music_path()
{
    static std::string path = [] {
        headless_options options;
        headless_select(options);
        platform_init();
        return write_music_mp3();
    }();
    return path;
}

// load_sound then play_sound (loop), as a music start does: the story stalls this long.
void time_music_starts(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        int h = load_sound(path.c_str(), 3, -1);
        play_sound(h, 3, 1);
        state.PauseTiming();
        delete_handle(h, 0);
        state.ResumeTiming();
    }
}

void music_start(benchmark::State& state) { time_music_starts(state, music_path()); }
BENCHMARK(music_start)->Unit(benchmark::kMillisecond);

// The same for 3 hours of music, with its length in the LAME tag (1) or not (0).
void long_music_start(benchmark::State& state)
{
    music_path();
    time_music_starts(state, long_music_path(state.range(0) != 0));
}
BENCHMARK(long_music_start)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Mixing 10 ms of the looping music (one audio buffer): the device thread's work.
void mix_ten_ms_of_music(benchmark::State& state)
{
    int h = load_sound(music_path().c_str(), 3, -1);
    play_sound(h, 3, 1);
    std::vector<float> buffer(ramp_frames * mix_channels);
    for (auto _ : state) mixer_render(buffer.data(), ramp_frames);
    // CPU seconds per 10 ms of music, as a percentage of one core.
    state.counters["pct_of_one_core"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.0001, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    delete_handle(h, 0);
}
BENCHMARK(mix_ten_ms_of_music)->Unit(benchmark::kMicrosecond);

long status_kib(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0) kib = std::atol(line + std::strlen(field) + 1);
    if (f) std::fclose(f);
    return kib;
}

}  // namespace

// The first music start of this process: load_sound then play_sound, in ms.
int first_music_start(const char* path)
{
    headless_options options;
    headless_select(options);
    platform_init();
    auto start = std::chrono::steady_clock::now();
    int h = load_sound(path, 3, -1);
    play_sound(h, 3, 1);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f ms%s\n", ms, h < 0 ? " (did not load)" : "");
    platform_end();
    return 0;
}

// sound_bench --write-music FILE writes the 3-minute piece for bench/whole_program.sh and ends.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-music") == 0) return write_music_mp3(argv[2]).empty() ? 1 : 0;
    if (argc == 3 && std::strcmp(argv[1], "--first-start") == 0) return first_music_start(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The first start of each 3-hour piece made, each in a fresh process, three times.
    for (int tagged = 1; tagged >= 0; --tagged) {
        if (long_music_paths[tagged].empty()) continue;
        std::printf("3-hour MP3 %s, first music start of a fresh process:", tagged ? "with its LAME tag" : "without a tag");
        std::fflush(stdout);
        for (int run = 0; run < 3; ++run) {
            std::string command = "/proc/" + std::to_string(getpid()) + "/exe --first-start " + long_music_paths[tagged];
            FILE* child = popen(command.c_str(), "r");
            char line[128] = "";
            if (child && std::fgets(line, sizeof line, child)) line[std::strcspn(line, "\n")] = 0;
            if (child) pclose(child);
            std::printf(" %s", line);
        }
        std::printf("\n");
    }
    // Resident memory while the 3-minute music loops: play it through once and
    // a half (through the loop seam), mixing as the device would.
    const std::string& path = music_path();
    FILE* reset = std::fopen("/proc/self/clear_refs", "w");   // the peak from here on: playing, not encoding
    if (reset) {
        std::fputs("5", reset);
        std::fclose(reset);
    }
    int h = load_sound(path.c_str(), 3, -1);
    play_sound(h, 3, 1);
    std::vector<float> buffer(ramp_frames * mix_channels);
    for (long k = 0; k < music_seconds * 150L; ++k) mixer_render(buffer.data(), ramp_frames);
    FILE* f = std::fopen(music_path().c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    double file_mb = std::ftell(f) / 1e6;
    std::fclose(f);
    std::printf("music file: %.1f MB; resident while it loops: %.1f MB now, %.1f MB at most (target under 50 MB)\n",
                file_mb, status_kib("VmRSS") / 1024.0, status_kib("VmHWM") / 1024.0);
    delete_handle(h, 0);
    platform_end();
    std::remove(music_path().c_str());
    for (const std::string& path : long_music_paths)
        if (!path.empty()) std::remove(path.c_str());
    benchmark::Shutdown();
    return 0;
}
