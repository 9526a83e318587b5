// A game started in the test's own process on the headless twin, so that a
// test can set the engine state, call one screen of the menu with an input
// script and then look at the state, the trace and the pixels it left.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "shell/engine_state.h"
#include "shell/shell.h"
#include "tests/test_support.h"

struct trace_event {
    double ms = 0;
    std::string kind;   // "frame", "text", "input", ...
    std::string rest;   // the words after the kind
};

struct drawn_text {
    int target, x, y;
    std::string text;
};

// Set while a session runs: a game that ends the process in the middle of a
// test (quit, a close request acted on) fails it instead of passing silently.
inline bool session_running = false;

inline void fail_if_game_ended_the_process()
{
    if (!session_running) return;
    std::fprintf(stderr, "the game ended the test process\n");
    std::_Exit(1);
}

struct menu_session {
    std::string dir;
    std::string trace_path;

    // Writes the story (UTF-8, "\n" line ends) as the first script, enters the
    // folder and starts the game up to the interpreter, with input from script.
    // frames: presented frames to dump as PNG into the folder.
    bool start(const std::string& story, const std::string& input, std::vector<long> frames = {})
    {
        dir = make_temp_dir("menu");
        write_file(dir + "/data/000_0001.txt", sjis(story, true));
        if (chdir(dir.c_str()) != 0) return false;
        headless_options options;
        options.input_text = input;
        trace_path = dir + "/trace.txt";
        options.trace_path = trace_path;
        options.dump_frames = frames;
        options.frames_dir = dir;
        if (headless_select(options) != 0) return false;
        static bool guard = (std::atexit(fail_if_game_ended_the_process), true);
        (void)guard;
        session_running = true;
        return start_game() == 1;
    }

    ~menu_session()
    {
        session_running = false;
        platform_end();
    }

    std::vector<trace_event> events() const
    {
        std::vector<trace_event> out;
        std::istringstream in(read_file(trace_path));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            trace_event e;
            words >> e.ms >> e.kind;
            words.get();
            std::getline(words, e.rest);
            out.push_back(e);
        }
        return out;
    }

    // The texts drawn on one target, in order.
    std::vector<drawn_text> texts_on(int target) const
    {
        std::vector<drawn_text> out;
        for (const trace_event& e : events()) {
            if (e.kind != "text") continue;
            std::istringstream in(e.rest);
            drawn_text t{0, 0, 0, ""};
            in >> t.target >> t.x >> t.y;
            in.get();
            std::getline(in, t.text);
            if (t.target == target) out.push_back(t);
        }
        return out;
    }

    // Virtual time of the first event of that kind whose words start with prefix, or -1.
    double time_of(const std::string& kind, const std::string& prefix = "") const
    {
        for (const trace_event& e : events())
            if (e.kind == kind && e.rest.rfind(prefix, 0) == 0) return e.ms;
        return -1;
    }

    // How many events of that kind (whose words start with prefix) lie in (from, to].
    int count_between(const std::string& kind, double from, double to, const std::string& prefix = "") const
    {
        int n = 0;
        for (const trace_event& e : events())
            if (e.kind == kind && e.ms > from && e.ms <= to && e.rest.rfind(prefix, 0) == 0) n++;
        return n;
    }
};

// A copy of a surface's pixels.
inline std::vector<uint32_t> pixels_of(int handle)
{
    const surface* s = find_surface(handle);
    std::vector<uint32_t> out;
    if (!s) return out;
    for (int y = 0; y < s->height; y++)
        out.insert(out.end(), s->pixels + long(y) * s->stride, s->pixels + long(y) * s->stride + s->width);
    return out;
}

// One pixel of a surface as 0xRRGGBB.
inline uint32_t pixel_at(int handle, int x, int y)
{
    const surface* s = find_surface(handle);
    return s ? s->pixels[long(y) * s->stride + x] & 0xFFFFFF : 0xFFFFFFFF;
}

// Fills the back buffer with a picture that no blur or fade leaves unchanged
// (bands of colour) and shows it, as a page on screen would be.
inline void show_test_picture()
{
    set_draw_target(back_buffer);
    set_blend(0, 255);
    for (int x = 0; x < 800; x += 100) draw_box(x, 0, x + 100, 600, rgb(x / 4, 255 - x / 4, (x * 7) % 256), 1);
    flip();
}
