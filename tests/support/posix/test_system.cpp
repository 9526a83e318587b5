// The test helpers that differ by system, on Linux: scratch folders made by
// mkdtemp, Shift-JIS through the C library's CP932 converter, commands
// through the shell, and costs measured in a forked child.
#include "tests/test_support.h"

#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

// Backs the portable test helpers with Linux calls. Scratch folders are the only shared state:
// each one made is recorded here, and a handler run at normal exit deletes them all. The text,
// command and measuring helpers keep nothing between calls. Failures surface differently: folders
// and text conversion throw, a command gives -1, and a measurement comes back as a default
// call_cost.
static std::vector<std::string> temp_dirs;

static void remove_temp_dirs()
{
    // With an error code, remove_all does not throw on a failed deletion; an exception leaving an
    // exit handler would terminate the program.
    std::error_code ec;
    for (auto& d : temp_dirs) fs::remove_all(d, ec);
}

std::string make_temp_dir(const std::string& tag)
{
    if (temp_dirs.empty()) std::atexit(remove_temp_dirs);
    std::string pattern = (fs::temp_directory_path() / ("fennrow-" + tag + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    temp_dirs.push_back(buf.data());
    return buf.data();
}

std::string sjis(const std::string& utf8, bool crlf)
{
    std::string text;
    for (char c : utf8) {
        if (crlf && c == '\n') text += '\r';
        text += c;
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("no CP932 converter");
    // Two bytes per input byte always suffice: "あ" is 3 bytes of UTF-8, so 14 are reserved, 2
    // used, and the resize below cuts the unused 12.
    std::string out(text.size() * 2 + 8, '\0');
    char* in_p = text.data();
    size_t in_left = text.size();
    char* out_p = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    if (r == (size_t)-1) throw std::runtime_error("text does not convert to CP932: " + utf8);
    out.resize(out.size() - out_left);
    return out;
}

int run_command(const std::string& command)
{
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

static double cpu_ms(const rusage& r)
{
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

call_cost measure_call(const std::function<long()>& call)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        call_cost cost;
        cost.result = call();
        getrusage(RUSAGE_SELF, &after);
        cost.cpu_ms = cpu_ms(after) - cpu_ms(before);
        cost.peak_kb = after.ru_maxrss - before.ru_maxrss;
        cost.finished = true;
        ssize_t written = write(fds[1], &cost, sizeof cost);
        // _exit skips the exit handlers, which would otherwise delete the parent's scratch
        // folders.
        _exit(written == sizeof cost ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early ends the pipe: poll wakes, read
    // returns 0 and the cost is reset.
    close(fds[1]);
    call_cost cost;
    pollfd ready = {fds[0], POLLIN, 0};
    if (child > 0 && poll(&ready, 1, 5000) == 1 && read(fds[0], &cost, sizeof cost) != sizeof cost) cost = {};
    if (child > 0) {
        // This stops a call still running after 5 seconds; waitpid then reaps the child either
        // way.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(fds[0]);
    return cost;
}
