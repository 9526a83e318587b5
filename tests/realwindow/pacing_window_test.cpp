// The player's own trace in a real X window: the frames each glyph class
// costs, with no rest among them; the pointer's true place outside the
// window; a SIGTERM during start-up ends the game cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace {

struct trace_line {
    double ms = 0;
    std::string kind;   // "frame", "text", "rest", "input", ...
    std::string rest;   // the words after the kind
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

// The player started in dir with --trace dir/trace.txt.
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

    // Waits up to timeout_ms for the trace to satisfy done; false on timeout.
    bool wait_trace(const std::function<bool(const std::vector<trace_line>&)>& done, int timeout_ms = 10000)
    {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (done(read_trace(trace))) return true;
            usleep(20000);
        }
        return false;
    }

    // The wait status once the player ends, or -1 after timeout_ms.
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

bool has(const std::vector<trace_line>& lines, const std::string& kind, const std::string& rest = "")
{
    for (const trace_line& l : lines)
        if (l.kind == kind && (rest.empty() || l.rest == rest)) return true;
    return false;
}

// The game waits for the reader: a rest for input after at least n frames.
auto waiting_after_frames(int n)
{
    return [n](const std::vector<trace_line>& lines) {
        int frames = 0;
        for (const trace_line& l : lines) {
            if (l.kind == "frame") frames++;
            if (l.kind == "rest" && l.rest == "input" && frames >= n) return true;
        }
        return false;
    };
}

// The frames presented after each text drawn, up to the first rest for
// input, and every rest taken on the way. A glyph draws its character once
// or twice (on the page's layer, on a scratch screen) before its frames, so
// a text that repeats the one before with no frame between belongs to it.
struct glyph_frames {
    std::vector<std::string> texts;
    std::vector<int> frames;
    std::vector<std::string> rests;
};

glyph_frames frames_per_glyph(const std::vector<trace_line>& lines, double from_ms = 0)
{
    glyph_frames out;
    bool framed = true;
    for (const trace_line& l : lines) {
        if (l.ms < from_ms) continue;
        if (l.kind == "text") {
            std::string text = l.rest.substr(l.rest.rfind(' ') + 1);
            if (framed || out.texts.back() != text) {
                out.texts.push_back(text);
                out.frames.push_back(0);
            }
            framed = false;
        } else if (l.kind == "frame") {
            framed = true;
            if (!out.frames.empty()) out.frames.back()++;
        } else if (l.kind == "rest" && !out.frames.empty()) {
            if (l.rest == "input") break;
            out.rests.push_back(l.rest);
        }
    }
    return out;
}

std::string story_dir(const std::string& tag, const std::string& story)
{
    std::string dir = make_temp_dir(tag);
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    return dir;
}

TEST(pacing_window, each_glyph_class_takes_its_frames_without_a_rest)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    // Upright, stop, small kana, turned, upright; then the page end's one flip.
    traced_player player;
    ASSERT_TRUE(player.start(story_dir("classes", "あ、ぁーい■")));
    ASSERT_TRUE(player.wait_trace(waiting_after_frames(7 + 1 + 1 + 1 + 7 + 1)));
    std::vector<trace_line> lines = read_trace(player.trace);
    glyph_frames g = frames_per_glyph(lines);
    // The two start-up texts (on the side panel, never shown) come first.
    ASSERT_EQ(g.texts.size(), 2u + 5u);
    EXPECT_EQ(std::vector<std::string>(g.texts.begin() + 2, g.texts.end()),
              (std::vector<std::string>{"あ", "、", "ぁ", "ー", "い"}));
    EXPECT_EQ(std::vector<int>(g.frames.begin() + 2, g.frames.end()), (std::vector<int>{7, 1, 1, 1, 7 + 1}));
    EXPECT_TRUE(g.rests.empty()) << "the game rested while drawing: " << g.rests.size() << " rests";
    // The clock counts from the player's start, not from the machine's.
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.front().ms, 60000);

    ASSERT_TRUE(x_send_close(x_find_window("Fennrow")));
    int status = player.wait_status(5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(pacing_window, with_left_shift_held_upright_glyphs_present_no_frame)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    traced_player player;
    ASSERT_TRUE(player.start(story_dir("shift", "あ▲いう、■")));
    ASSERT_TRUE(player.wait_trace(waiting_after_frames(7 + 1)));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    std::string id = std::to_string(window);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 400 300 keydown Shift_L"), 0);
    ASSERT_TRUE(player.wait_trace([](const std::vector<trace_line>& l) { return has(l, "input", "keydown 42"); }));
    double pressed = read_trace(player.trace).back().ms;
    ASSERT_EQ(run_command("xdotool key space"), 0);
    // い and う without frames, "、" one frame, the page end one flip.
    bool waited = player.wait_trace(waiting_after_frames(7 + 1 + 2));
    run_command("xdotool keyup Shift_L");
    ASSERT_TRUE(waited);
    glyph_frames g = frames_per_glyph(read_trace(player.trace), pressed);
    EXPECT_EQ(g.texts, (std::vector<std::string>{"い", "う", "、"}));
    EXPECT_EQ(g.frames, (std::vector<int>{0, 0, 1 + 1}));
    EXPECT_TRUE(g.rests.empty());

    ASSERT_TRUE(x_send_close(window));
    int status = player.wait_status(5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(pacing_window, pointer_outside_the_window_reads_its_true_place)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    traced_player player;
    ASSERT_TRUE(player.start(story_dir("pointer", "あ▲い■")));
    ASSERT_TRUE(player.wait_trace(waiting_after_frames(7 + 1)));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    int left = 0, top = 0;
    ASSERT_TRUE(x_window_origin(window, left, top));
    ASSERT_GE(left, 50) << "the screen must leave room left of the window";

    struct pointer_step {
        int x, y;            // in client pixels
    };
    // In, out to the left (where SDL would say x = 0, inside the menu's
    // strip), back in, out below the window.
    const pointer_step steps[] = {{300, 200}, {-50, 200}, {300, 210}, {400, 650}};
    for (const pointer_step& s : steps) {
        std::string move = "input move " + std::to_string(s.x) + " " + std::to_string(s.y);
        SCOPED_TRACE(move);
        ASSERT_EQ(run_command("xdotool mousemove " + std::to_string(left + s.x) + " " + std::to_string(top + s.y)), 0);
        EXPECT_TRUE(player.wait_trace([&](const std::vector<trace_line>& l) { return has(l, "input", move.substr(6)); },
                                      3000));
    }
    std::vector<trace_line> lines = read_trace(player.trace);
    EXPECT_FALSE(has(lines, "input", "move 0 200")) << "the pointer read as the window's edge";

    ASSERT_TRUE(x_send_close(window));
    int status = player.wait_status(5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Times the player's main thread went to sleep and woke again so far.
long main_thread_sleeps(pid_t pid)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 26);
}

TEST(pacing_window, a_game_waiting_for_the_reader_sleeps_until_a_click_or_the_end_signal)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    traced_player player;
    ASSERT_TRUE(player.start(story_dir("sleep", "あ▲い▲う■")));
    ASSERT_TRUE(player.wait_trace(waiting_after_frames(7 + 1)));
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    std::string id = std::to_string(window);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 400 300"), 0);
    usleep(300000);

    // Two seconds at the "▲" with the pointer still: the game sleeps through
    // them (it used to wake 40 times a second).
    long before = main_thread_sleeps(player.pid);
    ASSERT_GE(before, 0);
    usleep(2000000);
    long woke = main_thread_sleeps(player.pid) - before;
    EXPECT_LE(woke, 4) << "the waiting game woke " << woke << " times in 2 s";

    // A click still goes through at once: the next character comes.
    ASSERT_EQ(run_command("xdotool click 1"), 0);
    EXPECT_TRUE(player.wait_trace([](const std::vector<trace_line>& l) {
        for (const trace_line& t : l)
            if (t.kind == "text" && t.rest.size() >= 3 && t.rest.substr(t.rest.size() - 3) == "い") return true;
        return false;
    }));
    // Asleep at the next "▲", the end signal wakes it and ends it cleanly.
    ASSERT_TRUE(player.wait_trace(waiting_after_frames(7 + 1 + 7 + 1)));
    usleep(300000);
    kill(player.pid, SIGTERM);
    int status = player.wait_status(3000);
    ASSERT_NE(status, -1) << "the sleeping player did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(has(read_trace(player.trace), "terminate"));
}

TEST(pacing_window, sigterm_while_the_window_opens_ends_the_game_cleanly)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    traced_player player;
    ASSERT_TRUE(player.start(story_dir("sigterm", "あ▲い■")));
    // The trace file is made first thing, before the window opens.
    struct stat st;
    int waited = 0;
    while (stat(player.trace.c_str(), &st) != 0 && waited < 5000) {
        usleep(500);
        waited++;
    }
    ASSERT_LT(waited, 5000);
    bool window_was_open = has(read_trace(player.trace), "platform_init");
    kill(player.pid, SIGTERM);
    int status = player.wait_status(5000);
    ASSERT_NE(status, -1) << "the player did not end";
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<trace_line> lines = read_trace(player.trace);
    EXPECT_TRUE(has(lines, "terminate"));
    EXPECT_TRUE(has(lines, "platform_end"));
    EXPECT_FALSE(window_was_open) << "the signal came only after the window had opened";
    EXPECT_FALSE(has(lines, "frame")) << "the game went on after the signal";
}

} // namespace
