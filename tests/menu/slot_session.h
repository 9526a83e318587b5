// The saved-game tests run the game's own functions in the test process on
// the headless platform: a fresh working folder with a story, start-up as the
// game does it, and the system menu's backdrop the save screen relies on.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"
#include "tests/test_support.h"

struct slot_session {
    std::string dir;
    std::string trace_path;
    std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
    std::vector<std::string> trace() const
    {
        std::vector<std::string> lines;
        std::istringstream in(read_file(trace_path));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Trace lines without their time stamps, those that start with prefix.
    std::vector<std::string> trace_of(const std::string& prefix) const
    {
        std::vector<std::string> picked;
        for (const std::string& line : trace()) {
            std::string rest = line.substr(line.find(' ') + 1);
            if (rest.rfind(prefix, 0) == 0) picked.push_back(rest);
        }
        return picked;
    }
};

// A modal screen that waits forever would be ended by the headless twin's
// stall guard through end_program (exit code 0): make that a failure.
inline bool& inside_screen()
{
    static bool inside = false;
    return inside;
}

inline void set_text(char (&to)[text_buffer_size], const char* from)
{
    std::strncpy(to, from, text_buffer_size - 1);
    to[text_buffer_size - 1] = 0;
}

// Starts the game's platform and start-up in a new folder holding story (UTF-8,
// "\n" line ends) as data/000_0001.txt, with the reader's input script.
inline slot_session start_slot_session(const std::string& story, const std::string& input = "",
                                       long stop_after_writes = -1, long fail_after_writes = -1)
{
    static bool guard = [] {
        std::atexit([] {
            if (inside_screen()) std::_Exit(70);
        });
        return true;
    }();
    (void)guard;
    slot_session s;
    s.dir = make_temp_dir("slots");
    s.trace_path = s.dir + "/trace.txt";
    write_file(s.dir + "/data/000_0001.txt", sjis(story, true));
    if (chdir(s.dir.c_str()) != 0) std::abort();
    platform_end();   // the last session's, with its trace
    headless_options options;
    options.input_text = input;
    options.trace_path = s.trace_path;
    options.stop_after_writes = stop_after_writes;
    options.fail_after_writes = fail_after_writes;
    if (headless_select(options) != 0) std::abort();

    script_pos = 1;
    page_count = 1;
    page_start_pos = 1;
    load_request = 0;
    script_restart = 0;
    bgm_sound = 0;
    se_sound = 0;
    set_text(script_path, "data/000_0001.txt");
    for (char* text : {background_path, page_background_path, bgm_path, reserved_text_1, reserved_text_2,
                       reserved_text_3})
        std::strcpy(text, " ");
    if (start_game() != 1) std::abort();
    menu_backdrop = make_screen(800, 600, 0);
    return s;
}

// A story of n pages: each a full column of "あ" and fifteen line ends.
inline std::string pages_story(int pages)
{
    std::string story;
    for (int p = 0; p < pages; p++) {
        story += "あいうえおかきくけこさしすせそたちつて";
        for (int c = 1; c < 16; c++) story += "\n";
    }
    return story + "■";
}
