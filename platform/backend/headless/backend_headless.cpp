// The headless twin: no window, a virtual clock, input from a script, a trace
// of what happened and PNG dumps of chosen frames, so that a whole session
// can be replayed and compared without a display.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/input_script.h"
#include "platform/platform.h"
#include "platform/system/trace.h"

bool headless_selected = false;

constexpr long long frame_boundary_us(long long k) { return k * 1000000 / 60; }
// Each process_messages advances the clock 1 µs; a poll of a game that is
// waiting (the platform would rest there) 100 µs in all. A loader pumping
// messages per character thus takes virtual time like a real one.
constexpr long long poll_step_us = 1;
constexpr long long rest_step_us = 99;
constexpr long long idle_quiet_us = 50000;        // waiting for the reader before an idle action
constexpr long long stall_grace_us = 10000000;    // after the stall, how long the game has to end

struct pending_release {
    long long when_us;
    bool is_key;
    int code;                                     // scan code, or button bit
};

static headless_options options;
static std::vector<script_action> script;
static size_t next_action = 0;
static std::vector<pending_release> releases;
static long long time_us = 0;
static long frame_count = 0;
static long quiet_polls = 0;             // polls since the last frame
static long long last_frame_us = 0;               // when the last frame was presented
static long long last_complete_us = 0;            // when the last action (its release included) finished
static bool stalled = false;
static long long stalled_us = 0;
static long long reader_wait_since_us = -1;       // start of the game's current wait for the reader, or -1
static long writes_done = 0;                       // file writes, renames and removals so far (the fault switch)
static FILE* changes_file = nullptr;               // the frame changes (options.changes_path)
static std::vector<uint32_t> previous_frame;       // the last presented frame, for the changes

long long headless_time_us() { return time_us; }
const std::string& headless_audio_path() { return options.audio_path; }
long headless_frame_count() { return frame_count; }

int headless_select(const headless_options& chosen)
{
    headless_selected = false;
    std::string text = chosen.input_text;
    if (!chosen.input_path.empty()) {
        std::ifstream in(chosen.input_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "input script %s: cannot be read\n", chosen.input_path.c_str());
            return -1;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    std::vector<script_action> parsed;
    std::string error;
    if (parse_input_script(text, parsed, error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    options = chosen;
    script = std::move(parsed);
    next_action = 0;
    releases.clear();
    time_us = 0;
    frame_count = 0;
    quiet_polls = 0;
    last_frame_us = 0;
    last_complete_us = 0;
    stalled = false;
    stalled_us = 0;
    reader_wait_since_us = -1;
    writes_done = 0;
    if (changes_file) std::fclose(changes_file);
    changes_file = options.changes_path.empty() ? nullptr : std::fopen(options.changes_path.c_str(), "wb");
    if (!options.changes_path.empty() && !changes_file)
        std::fprintf(stderr, "headless: cannot write %s\n", options.changes_path.c_str());
    previous_frame.clear();
    trace_set_clock(headless_time_us);
    trace_close();
    if (!options.trace_path.empty()) trace_open(options.trace_path.c_str());
    headless_selected = true;
    return 0;
}

bool headless_init_fails() { return options.fail_init; }

bool headless_write_allowed() { return options.fail_after_writes < 0 || writes_done < options.fail_after_writes; }

void headless_write_done()
{
    ++writes_done;
    if (options.stop_after_writes >= 0 && writes_done >= options.stop_after_writes) {
        trace_line("stopped after %ld writes", writes_done);
        trace_close();
        std::_Exit(9);
    }
}
void headless_note_init(int result) { trace_line("platform_init %d", result); }

void headless_note_end()
{
    trace_line("platform_end");
    trace_close();
}

static void apply(const script_action& a)
{
    trace_line("input %s", a.text.c_str());
    bool completes_now = true;
    switch (a.kind) {
    case action_kind::move:
        current_input.mouse_x = a.x;
        current_input.mouse_y = a.y;
        break;
    case action_kind::press: input_button(a.button, true); break;
    case action_kind::release: input_button(a.button, false); break;
    case action_kind::click:
        current_input.mouse_x = a.x;
        current_input.mouse_y = a.y;
        input_button(a.button, true);
        releases.push_back({time_us + script_release_ms * 1000, false, a.button});
        completes_now = false;
        break;
    case action_kind::keydown: input_key(a.code, true); break;
    case action_kind::keyup: input_key(a.code, false); break;
    case action_kind::key:
        input_key(a.code, true);
        releases.push_back({time_us + script_release_ms * 1000, true, a.code});
        completes_now = false;
        break;
    case action_kind::wheel: input_wheel(a.steps); break;
    case action_kind::focus_on: current_input.active = true; break;
    case action_kind::focus_off: current_input.active = false; break;
    case action_kind::close:
        current_input.close = true;
        trace_line("close");
        break;
    case action_kind::terminate:
        current_input.terminate = true;
        trace_line("terminate");
        break;
    }
    if (completes_now) last_complete_us = time_us;
}

static bool action_due(const script_action& a)
{
    if (!a.idle) return time_us >= a.at_ms * 1000;
    if (!releases.empty() || reader_wait_since_us < 0) return false;
    return time_us - std::max(last_complete_us, reader_wait_since_us) >= idle_quiet_us;
}

// Ends a game that stopped presenting frames after the script ran out, so a
// test can never hang: first it is told to end, then it is made to.
static void check_stall()
{
    if (stalled) {
        if (time_us - stalled_us >= stall_grace_us) {
            std::fprintf(stderr, "headless: the game did not end 10 s after it was told to; exiting\n");
            trace_close();
            std::exit(3);
        }
        return;
    }
    // A story that loops without a frame never reaches the waits its input is
    // for: a caller can bound it by polls, as a fuzz harness must.
    bool looping = options.most_quiet_polls > 0 && quiet_polls >= options.most_quiet_polls;
    if (!looping && (next_action < script.size() || !releases.empty())) return;
    long long quiet_since = std::max(last_frame_us, last_complete_us);
    if (looping || time_us - quiet_since >= options.stall_limit_ms * 1000) {
        if (options.at_limit) options.at_limit();
        stalled = true;
        stalled_us = time_us;
        current_input.terminate = true;
        trace_line("terminate stalled");
    }
}

static int headless_init(const window_settings&)
{
    current_input.mouse_x = 400;
    current_input.mouse_y = 300;
    current_input.active = true;
    return 0;
}

static void headless_end()
{
    if (changes_file) std::fclose(changes_file);
    changes_file = nullptr;
}

static int headless_pump()
{
    time_us += poll_step_us;
    ++quiet_polls;
    int events = 0;
    for (size_t i = 0; i < releases.size();) {
        if (releases[i].when_us <= time_us) {
            if (releases[i].is_key) input_key(releases[i].code, false);
            else input_button(releases[i].code, false);
            last_complete_us = std::max(last_complete_us, releases[i].when_us);
            releases.erase(releases.begin() + static_cast<long>(i));
            ++events;
        } else {
            ++i;
        }
    }
    while (next_action < script.size() && action_due(script[next_action])) {
        apply(script[next_action++]);
        ++events;
    }
    check_stall();
    return events;
}

// Writes how many pixels of the frame just presented differ from the frame
// before it: a frame that changes nothing on screen counts 0.
static void record_changes()
{
    const surface* front = find_surface(front_buffer);
    if (!front || front->width <= 0 || front->height <= 0) return;
    size_t width = static_cast<size_t>(front->width), height = static_cast<size_t>(front->height);
    bool first = previous_frame.size() != width * height;
    previous_frame.resize(width * height);
    long changed = 0;
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* row = front->pixels + y * static_cast<size_t>(front->stride);
        uint32_t* before = &previous_frame[y * width];
        for (size_t x = 0; x < width; ++x) changed += (row[x] & 0xFFFFFF) != (before[x] & 0xFFFFFF);
        std::copy(row, row + width, before);
    }
    std::fprintf(changes_file, "%ld %ld\n", frame_count, first ? long(width * height) : changed);
}

static void headless_present(const surface&, bool)
{
    long long k = time_us * 60 / 1000000;
    while (frame_boundary_us(k) <= time_us) ++k;
    time_us = frame_boundary_us(k);
    last_frame_us = time_us;
    quiet_polls = 0;
    ++frame_count;
    trace_line("frame %ld", frame_count);
    if (changes_file) record_changes();
    if (std::find(options.dump_frames.begin(), options.dump_frames.end(), frame_count) != options.dump_frames.end()) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", frame_count);
        std::string path = options.frames_dir + name;
        if (headless_dump_front(path.c_str()) != 0)
            std::fprintf(stderr, "headless: cannot write %s\n", path.c_str());
    }
    if (options.at_frame) options.at_frame();
    if (options.max_frames > 0 && frame_count >= options.max_frames) {
        if (options.at_limit) options.at_limit();
        std::fflush(nullptr);
        std::exit(0);
    }
    check_stall();
}

static long long headless_clock_us() { return time_us; }
// Only polls of a game waiting for the reader count towards an idle action:
// a timed pause, a fade or a load in between starts the count again.
static void headless_rest(poll_kind kind)
{
    if (kind == poll_kind::reader_wait && reader_wait_since_us < 0) {
        reader_wait_since_us = time_us;
        if (options.at_reader_wait) options.at_reader_wait();
    }
    if (kind != poll_kind::reader_wait) reader_wait_since_us = -1;
    if (kind != poll_kind::working) time_us += rest_step_us;
}
static void headless_set_title(const char*) {}

const backend headless_backend = {
    headless_init, headless_end, headless_pump, headless_present,
    headless_clock_us, headless_rest, headless_set_title, nullptr,
};

int headless_dump_front(const char* path)
{
    const surface* front = find_surface(front_buffer);
    if (!front) return -1;
    return headless_write_png(path, front->pixels, front->width, front->height, front->stride);
}

int headless_write_png(const char* path, const uint32_t* pixels, int width, int height, int stride)
{
    if (!path || !pixels || width <= 0 || height <= 0) return -1;
    FILE* out = std::fopen(path, "wb");
    if (!out) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::remove(path);
        return -1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<png_byte>(p[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    int closed = std::fclose(out);
    return closed == 0 ? 0 : -1;
}

int headless_read_pixels(int handle, std::vector<uint32_t>& pixels, int* width, int* height)
{
    const surface* s = find_surface(handle);
    if (!s || !s->pixels) return -1;
    pixels.resize(static_cast<size_t>(s->width) * static_cast<size_t>(s->height));
    for (int y = 0; y < s->height; ++y)
        std::copy(s->pixels + static_cast<size_t>(y) * static_cast<size_t>(s->stride),
                  s->pixels + static_cast<size_t>(y) * static_cast<size_t>(s->stride) + s->width,
                  pixels.begin() + static_cast<long>(y) * s->width);
    *width = s->width;
    *height = s->height;
    return 0;
}

void headless_click(int x, int y)
{
    script_action a;
    a.kind = action_kind::click;
    a.x = x;
    a.y = y;
    a.text = "click " + std::to_string(x) + " " + std::to_string(y);
    apply(a);
}
