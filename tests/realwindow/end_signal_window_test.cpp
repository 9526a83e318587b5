// The end signal in a real X window, sent while a fade runs: no frame is shown
// after it, and nothing is loaded after it (the slot screen that follows a
// save is not built again). Each case prints how long the player took from
// the signal to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

struct trace_line {
    double ms = 0;
    std::string kind;
    std::string rest;
};

std::vector<trace_line> read_trace(const std::string& path)
{
    std::vector<trace_line> lines;
    std::istringstream in(read_file(path));
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        trace_line line;
        words >> line.ms >> line.kind;
        words.get();
        std::getline(words, line.rest);
        lines.push_back(line);
    }
    return lines;
}

int count_frames(const std::vector<trace_line>& lines)
{
    int n = 0;
    for (const trace_line& l : lines) n += l.kind == "frame";
    return n;
}

bool resting_for_input(const std::vector<trace_line>& lines)
{
    for (const trace_line& l : lines)
        if (l.kind == "rest" && l.rest == "input") return true;
    return false;
}

struct traced_player {
    pid_t pid = -1;
    std::string trace;

    bool start(const std::string& dir)
    {
        trace = dir + "/trace.txt";
        x_park_pointer();
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(FENNROW_PLAYER, FENNROW_PLAYER, "--trace", trace.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }

    // Waits up to timeout_ms until the trace holds at least frames frames and
    // the player rests for input (when resting is set); false on timeout.
    bool wait_for(int frames, bool resting, int timeout_ms = 15000)
    {
        for (int waited = 0; waited < timeout_ms; waited += 2) {
            std::vector<trace_line> lines = read_trace(trace);
            if (count_frames(lines) >= frames && (!resting || resting_for_input(lines))) return true;
            usleep(2000);
        }
        return false;
    }

    int wait_status(int timeout_ms)
    {
        for (int waited = 0; waited < timeout_ms; waited += 5) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(5000);
        }
        return -1;
    }

    ~traced_player()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool xdotool(unsigned long window, const std::string& moves)
{
    return run_command("xdotool mousemove --window " + std::to_string(window) + " " + moves) == 0;
}

// What the trace says about the end: the frame in flight when the signal came,
// the last frame shown, pictures and sounds loaded after the signal, and the
// times from the signal to the poll that saw it and to the platform's end.
struct end_report {
    bool signalled = false;
    long signal_frame = -1, last_frame = 0;
    int loads_after = 0;
    double to_terminate = -1, to_end = -1;
};

end_report read_end(const std::string& trace)
{
    end_report r;
    double signal_ms = 0;
    std::vector<trace_line> lines = read_trace(trace);
    for (const trace_line& l : lines)
        if (l.kind == "signal") {
            r.signalled = true;
            signal_ms = l.ms;
            r.signal_frame = std::atol(l.rest.c_str());
        }
    for (const trace_line& l : lines) {
        if (l.kind == "frame") r.last_frame = std::atol(l.rest.c_str());
        bool loaded = (l.kind == "load_image" || l.kind == "load_sound") && l.rest.substr(l.rest.rfind(' ') + 1) != "-1";
        if (r.signalled && loaded && l.ms > signal_ms) r.loads_after++;
        if (l.kind == "terminate") r.to_terminate = l.ms - signal_ms;
        if (l.kind == "platform_end") r.to_end = l.ms - signal_ms;
    }
    return r;
}

std::string game_folder(const char* tag, const std::string& story)
{
    std::string dir = make_temp_dir(tag);
    fs::path art = fs::path(FENNROW_BINARY_DIR) / "game" / "data";
    if (fs::exists(art)) fs::copy(art, dir + "/data", fs::copy_options::recursive);
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    return dir;
}

TEST(end_signal_window, no_frame_and_no_load_after_the_signal_in_a_fade)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    if (!fs::exists(fs::path(FENNROW_BINARY_DIR) / "game" / "data" / "save_menu.png"))
        GTEST_SKIP() << "the demo's pictures are not built";
    struct fade_case {
        const char* name;
        bool save;          // the dialog's closing fade before a save, else the page-end fade
        int frames_in;      // frames of the fade shown before the signal
    };
    const fade_case cases[] = {
        {"page-end fade, early", false, 5},   {"page-end fade, midway", false, 27},
        {"page-end fade, late", false, 50},   {"the dialog's closing fade before a save", true, 7},
        {"the dialog's last fade frame before a save", true, 8},
    };
    for (const fade_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = game_folder("end-signal", "あ" + std::string(16, '\n') + "い■");
        traced_player player;
        ASSERT_TRUE(player.start(dir));
        ASSERT_TRUE(player.wait_for(8, true)) << "the first page did not finish";
        unsigned long window = x_find_window("Fennrow");
        ASSERT_NE(window, 0u);
        if (c.save) {
            // Menu, save screen, slot 1, then "yes" to its question.
            ASSERT_TRUE(xdotool(window, "5 300"));
            ASSERT_TRUE(player.wait_for(8 + 33, true));
            ASSERT_TRUE(xdotool(window, "50 150 click 1"));
            usleep(1500000);
            ASSERT_TRUE(xdotool(window, "300 100 click 1"));
            usleep(1000000);
        }
        int before = count_frames(read_trace(player.trace));
        ASSERT_TRUE(xdotool(window, c.save ? "290 330 click 1" : "400 300 click 1"));
        ASSERT_TRUE(player.wait_for(before + c.frames_in, false));
        kill(player.pid, SIGTERM);
        int status = player.wait_status(10000);
        ASSERT_NE(status, -1) << "the player did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

        end_report r = read_end(player.trace);
        ASSERT_TRUE(r.signalled);
        EXPECT_LE(r.last_frame, r.signal_frame) << "a frame was shown after the signal";
        EXPECT_EQ(r.loads_after, 0) << "pictures or sounds were loaded after the signal";
        std::printf("%s: signal at frame %ld, last frame %ld, to the poll %.1f ms, to the end %.1f ms\n", c.name,
                    r.signal_frame, r.last_frame, r.to_terminate, r.to_end);
    }
}

} // namespace
