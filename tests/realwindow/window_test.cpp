// The probe program in a real X window: its caption, a click, a key, the
// window manager's close (which must not close it) and the end on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace {

// The probe as a child process whose stdout we read line by line.
struct probe_process {
    pid_t pid = -1;
    int out = -1;
    std::string pending;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl(FENNROW_PROBE, FENNROW_PROBE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }

    // The next line starting with prefix, skipping others; "" after timeout_ms.
    std::string wait_line(const std::string& prefix, int timeout_ms = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p = {out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char buf[256];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return "";
            pending.append(buf, static_cast<size_t>(n));
        }
    }

    // Exit code after SIGTERM, or -1 when it did not exit within 5 s.
    int terminate()
    {
        kill(pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

    ~probe_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

TEST(window, probe_reports_click_key_and_close_and_ends_on_sigterm)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    probe_process probe;
    ASSERT_TRUE(probe.start());
    ASSERT_EQ(probe.wait_line("ready"), "ready");

    const std::string caption = "Fennrow プローブ";
    unsigned long window = x_find_window(caption);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x_window_name(window), caption);

    std::string id = std::to_string(window);
    ASSERT_EQ(run_command("xdotool mousemove --window " + id + " 120 80 click 1"), 0);
    EXPECT_EQ(probe.wait_line("press"), "press 120 80");

    ASSERT_EQ(run_command("xdotool key Return"), 0);
    EXPECT_EQ(probe.wait_line("key"), "key 28");

    ASSERT_TRUE(x_send_close(window));
    EXPECT_EQ(probe.wait_line("close"), "close");
    usleep(200000);
    EXPECT_TRUE(x_window_exists(window)) << "a close request must not close the window";

    EXPECT_EQ(probe.terminate(), 0);
}

// A window that is made but never mapped (a player held inside its window's
// creation while the window manager starts) is no window to drive: the tests'
// search gives up on it after its time, so that none waits for ever.
TEST(window, the_window_search_finds_only_a_mapped_window_and_gives_up_in_time)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
    XStoreName(d, w, "never mapped");
    XSync(d, False);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(x_find_window("never mapped", 300), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    XMapWindow(d, w);
    XSync(d, False);
    EXPECT_EQ(x_find_window("never mapped", 5000), w);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

} // namespace
