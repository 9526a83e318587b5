// The demo story read whole, as a reader who clicks at every wait: figures of
// its pacing, its loudness and its music, printed for the issue and for
// whoever changes the story or its data.
//   - the longest stretch between presented frames outside the reader's waits
//     (a "★" pause counts as still time here, so the figure is an upper
//     bound), and the longest in which no presented frame changed a pixel on
//     screen (the replay tool's --frame-changes);
//   - the peak of the mix the player plays (the replay tool's --audio);
//   - each piece of music: its length, and the step at its loop seam in the
//     file as the player decodes it and in the player's own output as it
//     loops, beside the steps between neighbouring samples elsewhere.
// Usage: story_bench [BUILD_DIR]   (default: the build it was built in)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound/sound_internal.h"

namespace {

namespace fs = std::filesystem;

// A whole read: a click at every wait, more than the story has, so that the
// last clicks turn the empty pages after its end.
constexpr int reader_clicks = 50;
constexpr double click_ms = 50;        // an idle click's press to its release
constexpr double idle_ms = 50;         // how long the game has waited for the reader when an idle click comes
constexpr double still_limit_ms = 3000;

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct trace_line {
    double ms;
    std::string kind, rest;
};

std::vector<trace_line> read_trace(const std::string& path)
{
    std::vector<trace_line> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        trace_line t;
        if (!(words >> t.ms >> t.kind)) continue;
        std::getline(words, t.rest);
        if (!t.rest.empty() && t.rest[0] == ' ') t.rest.erase(0, 1);
        lines.push_back(t);
    }
    return lines;
}

// The 16-bit stereo samples of a WAV the replay tool wrote (44-byte header).
std::vector<short> read_capture(const std::string& path)
{
    std::string bytes = read_bytes(path);
    std::vector<short> samples;
    if (bytes.size() < 44) return samples;
    samples.resize((bytes.size() - 44) / 2);
    std::copy_n(bytes.data() + 44, samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

// ---- the pacing of a whole read ------------------------------------------------

struct still {
    double from = 0, to = 0;
    double length() const { return to - from; }
};

// What the game did within a stretch: its sounds, pictures and glyphs, as the trace names them.
std::string events_within(const std::vector<trace_line>& trace, still s)
{
    std::string out;
    int shown = 0;
    for (const trace_line& t : trace) {
        if (t.ms < s.from || t.ms > s.to || t.kind == "frame" || t.kind == "volume" || t.kind == "file_open") continue;
        if (shown++ == 5) return out + ", ...";
        std::string detail = t.kind == "text" ? t.rest.substr(t.rest.rfind(' ') + 1) : t.rest;
        out += (out.empty() ? "" : ", ") + t.kind + " " + detail;
    }
    return out.empty() ? "nothing traced" : out;
}

// The last few things the game did up to a moment: what a stretch follows.
std::string events_before(const std::vector<trace_line>& trace, double ms)
{
    std::vector<std::string> last;
    for (const trace_line& t : trace) {
        if (t.ms > ms) break;
        if (t.kind == "frame" || t.kind == "volume" || t.kind == "file_open" || t.kind == "text") continue;
        last.push_back(t.kind + " " + t.rest);
    }
    std::string out;
    for (size_t i = last.size() > 3 ? last.size() - 3 : 0; i < last.size(); i++) out += (out.empty() ? "" : ", ") + last[i];
    return out;
}

// How many pixels each presented frame changed, by frame number (from 1).
std::vector<long> read_changes(const std::string& path)
{
    std::vector<long> changed(1, 0);
    std::ifstream in(path);
    long frame, pixels;
    while (in >> frame >> pixels)
        if (frame == long(changed.size())) changed.push_back(pixels);
    return changed;
}

void report_pacing(const std::vector<trace_line>& trace, const std::vector<long>& changed)
{
    // Points where the screen moves on (a presented frame; for the second
    // figure one that changed a pixel) and the ends of the reader's waits (an
    // idle click's release); the stretch that ends at a release is the
    // reader's own time and is not counted.
    still longest, longest_unchanged;
    std::vector<still> over_limit;   // every stretch with nothing changing that lasts 3 s or more
    double last_frame = -1, last_change = -1, last_text = -1;
    std::vector<double> clicks;
    for (const trace_line& t : trace) {
        if (t.kind == "input" && t.rest.rfind("click", 0) == 0) {
            // The stretch up to the start of this wait counts; the wait itself does not.
            clicks.push_back(t.ms);
            still before_frame{last_frame, t.ms - idle_ms}, before_change{last_change, t.ms - idle_ms};
            if (last_frame >= 0 && before_frame.length() > longest.length()) longest = before_frame;
            if (last_change >= 0 && before_change.length() > longest_unchanged.length()) longest_unchanged = before_change;
            if (last_change >= 0 && before_change.length() >= still_limit_ms) over_limit.push_back(before_change);
            last_frame = last_change = t.ms + click_ms;
        } else if (t.kind == "text") {
            last_text = t.ms;
        } else if (t.kind == "frame") {
            if (last_frame >= 0 && t.ms - last_frame > longest.length()) longest = {last_frame, t.ms};
            last_frame = t.ms;
            size_t n = size_t(std::atol(t.rest.c_str()));
            if (n < changed.size() && changed[n] == 0) continue;
            if (last_change >= 0 && t.ms - last_change > longest_unchanged.length()) longest_unchanged = {last_change, t.ms};
            if (last_change >= 0 && t.ms - last_change >= still_limit_ms) over_limit.push_back({last_change, t.ms});
            last_change = t.ms;
        }
    }
    bool read_to_end = clicks.size() >= 3 && last_text < clicks[clicks.size() - 3];
    std::printf("whole read: %zu clicks, %.1f s of virtual time, %s\n", clicks.size(),
                trace.empty() ? 0.0 : trace.back().ms / 1000, read_to_end ? "read to the end" : "NOT read to the end");
    std::printf("  longest stretch between frames outside the reader's waits: %.0f ms (%.1f s to %.1f s: %s)%s\n",
                longest.length(), longest.from / 1000, longest.to / 1000, events_within(trace, longest).c_str(),
                longest.length() < still_limit_ms ? "" : "  OVER 3 s");
    if (changed.size() < 2) {
        std::printf("  no frame changes recorded\n");
        return;
    }
    std::printf("  longest stretch with nothing changing on screen outside the reader's waits: %.0f ms (%.1f s to %.1f s: %s)%s\n",
                longest_unchanged.length(), longest_unchanged.from / 1000, longest_unchanged.to / 1000,
                events_within(trace, longest_unchanged).c_str(), longest_unchanged.length() < still_limit_ms ? "" : "  OVER 3 s");
    for (const still& s : over_limit)
        std::printf("    %.0f ms with nothing changing from %.1f s: %s\n", s.length(), s.from / 1000, ("after " + events_before(trace, s.from)).c_str());
}

void report_peak(const std::vector<short>& mix)
{
    int peak = 0;
    long at_full = 0;
    for (short s : mix) {
        int v = std::abs(int(s));
        peak = std::max(peak, v);
        if (v >= 32767) at_full++;
    }
    std::printf("  peak of the mix: %d of 32767 (%.2f dBFS), %ld samples at full scale%s\n", peak,
                20 * std::log10(std::max(peak, 1) / 32767.0), at_full, peak < 32767 ? "" : "  CLIPS");
}

// ---- the music -----------------------------------------------------------------

// A sound decoded as the player decodes it, as stereo float frames.
std::vector<float> decode(const std::string& path)
{
    std::string bytes = read_bytes(path);
    return decode_whole_sound(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// The larger step of the two channels between frame i - 1 and frame i.
double step(const std::vector<float>& x, size_t i)
{
    return std::max(std::fabs(x[2 * i] - x[2 * i - 2]), std::fabs(x[2 * i + 1] - x[2 * i - 1]));
}

struct steps {
    double median, p999, max;
};

steps steps_of(const std::vector<float>& x)
{
    std::vector<double> all;
    for (size_t i = 1; i < x.size() / 2; i++) all.push_back(step(x, i));
    std::sort(all.begin(), all.end());
    if (all.empty()) return {0, 0, 0};
    return {all[all.size() / 2], all[size_t(double(all.size()) * 0.999)], all.back()};
}

// The seam of a loop of n frames, read through at(frame, channel) for frames
// around it: the step from the last frame into the first, and the largest
// step between neighbours within 10 ms on either side of it (the music's own
// movement there: a note that begins on the first beat steps as it starts).
struct seam {
    double at_seam, nearby;
};

template <typename F> seam seam_of(long n, F at)
{
    auto step_at = [&](long i) { return std::max(std::fabs(at(i, 0) - at(i - 1, 0)), std::fabs(at(i, 1) - at(i - 1, 1))); };
    seam s{step_at(n), 0};
    for (long i = n - 441; i <= n + 441; i++)
        if (i != n) s.nearby = std::max(s.nearby, step_at(i));
    return s;
}

void report_piece(const std::string& build, const std::string& name)
{
    std::string path = build + "/game/data/" + name;
    std::vector<float> once = decode(path);
    long frames = long(once.size() / 2);
    if (frames < 3) {
        std::printf("%s: does not decode\n", name.c_str());
        return;
    }
    steps s = steps_of(once);
    // The file: its last frame runs into its first.
    seam in_file = seam_of(frames, [&](long i, int c) { return double(once[size_t(((i % frames) + frames) % frames) * 2 + size_t(c)]); });
    std::printf("%s: %.2f s (%ld frames)\n", name.c_str(), frames / double(mix_rate), frames);
    std::printf("  steps between neighbouring frames: median %.4f, 99.9%% %.4f, largest %.4f\n", s.median, s.p999, s.max);
    std::printf("  seam in the file: step %.4f; largest within 10 ms of it %.4f%s\n", in_file.at_seam, in_file.nearby,
                in_file.at_seam <= in_file.nearby ? "" : "  A STEP AT THE SEAM");

    // The player's output: the piece started as music, looped once, captured.
    fs::path dir = fs::temp_directory_path() / ("fennrow_story_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    fs::copy_file(path, dir / "data" / name, fs::copy_options::overwrite_existing);
    std::string command = name.substr(0, 8), type = name.substr(9, 3);
    write_bytes((dir / "data/000_0001.txt").string(), "[" + command + ":" + type + "]\x81\xa3\x81\xa1");
    long stop_ms = long(frames * 1000.0 / mix_rate) + 3000;
    write_bytes((dir / "input.txt").string(), "at " + std::to_string(stop_ms) + " close\n");
    std::string replay = build + "/fennrow-replay";
    run(replay + " --dir " + dir.string() + " --input " + (dir / "input.txt").string() + " --trace " +
        (dir / "trace.txt").string() + " --audio " + (dir / "mix.wav").string() + " > /dev/null 2>&1");
    std::vector<short> mix = read_capture((dir / "mix.wav").string());
    double start_ms = -1;
    for (const trace_line& t : read_trace((dir / "trace.txt").string()))
        if (t.kind == "play_sound") start_ms = t.ms;
    fs::remove_all(dir);
    if (start_ms < 0 || long(mix.size() / 2) < frames + 8192) {
        std::printf("  seam in the player's output: the music did not play through its loop\n");
        return;
    }
    // Find where the play begins in the mix: the offset near the traced start
    // that best matches the piece's first frames.
    auto at = [&](long frame, int channel) { return mix[size_t(frame) * 2 + size_t(channel)] / 32767.0; };
    long guess = long(start_ms * mix_rate / 1000), best = guess;
    double best_error = 1e30;
    for (long o = std::max(0L, guess - 4096); o <= guess + 4096; o++) {
        double error = 0;
        for (long i = 0; i < 2048 && error < best_error; i += 4) error += std::fabs(at(o + i, 0) - once[size_t(i) * 2]);
        if (error < best_error) best_error = error, best = o;
    }
    // Across the seam the output must be the piece's end and then its start again, sample for sample.
    double largest_difference = 0;
    for (long i = -4410; i < 4410; i++) {
        long source = ((i % frames) + frames) % frames;
        for (int c = 0; c < 2; c++)
            largest_difference = std::max(largest_difference, std::fabs(at(best + frames + i, c) - once[size_t(source) * 2 + size_t(c)]));
    }
    seam in_output = seam_of(frames, [&](long i, int c) { return at(best + i, c); });
    std::printf("  seam in the player's output: step %.4f; largest within 10 ms of it %.4f; largest difference from the "
                "piece within 0.1 s of the seam %.1f LSB%s\n",
                in_output.at_seam, in_output.nearby, largest_difference * 32767,
                largest_difference * 32767 <= 2 && in_output.at_seam <= in_output.nearby ? "" : "  NOT SEAMLESS");
}

} // namespace

int main(int argc, char** argv)
{
    std::string build = argc > 1 ? argv[1] : FENNROW_BINARY_DIR;
    std::string replay = build + "/fennrow-replay";
    if (access(replay.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "story_bench: no replay tool at %s: build first\n", replay.c_str());
        return 1;
    }
    headless_options options;
    headless_select(options);
    if (platform_init() != 0) return 1;

    fs::path dir = fs::temp_directory_path() / ("fennrow_story_bench_read_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string input;
    for (int i = 0; i < reader_clicks; i++) input += "idle click 400 300\n";
    input += "idle close\n";
    write_bytes((dir / "input.txt").string(), input);
    run(replay + " --dir " + build + "/game --input " + (dir / "input.txt").string() + " --trace " +
        (dir / "trace.txt").string() + " --audio " + (dir / "mix.wav").string() + " --frame-changes " +
        (dir / "changes.txt").string() + " > /dev/null 2>&1");
    report_pacing(read_trace((dir / "trace.txt").string()), read_changes((dir / "changes.txt").string()));
    report_peak(read_capture((dir / "mix.wav").string()));
    fs::remove_all(dir);

    for (const char* name : {"BGM_0001.mp3", "BGM_0002.wav"}) report_piece(build, name);
    platform_end();
    return 0;
}
