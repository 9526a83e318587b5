#include "tests/test_support.h"

#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

static std::vector<std::string> temp_dirs;

static void remove_temp_dirs()
{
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

void write_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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

std::vector<std::string> replay_result::trace_lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

replay_result run_replay(const std::string& dir, const std::string& input_script,
                         const std::string& extra_args)
{
    std::string input = dir + "/input.txt";
    write_file(input, input_script);
    std::string trace = dir + "/trace.txt";
    std::string state = dir + "/state.json";
    std::string cmd = std::string(FENNROW_REPLAY) + " --dir '" + dir + "' --input '" + input +
                      "' --trace '" + trace + "' --state '" + state + "' " + extra_args +
                      " >'" + dir + "/replay.log' 2>&1";
    replay_result r;
    r.exit_code = run_command(cmd);
    r.trace = read_file(trace);
    r.state = read_file(state);
    return r;
}

static size_t json_value_at(const std::string& json, const std::string& name)
{
    std::string key = "\"" + name + "\"";
    size_t p = json.find(key);
    if (p == std::string::npos) return std::string::npos;
    p = json.find(':', p + key.size());
    if (p == std::string::npos) return p;
    ++p;
    while (p < json.size() && json[p] == ' ') ++p;
    return p;
}

long json_number(const std::string& json, const std::string& name)
{
    size_t p = json_value_at(json, name);
    if (p == std::string::npos) return -999999;
    return std::strtol(json.c_str() + p, nullptr, 10);
}

std::string json_string(const std::string& json, const std::string& name)
{
    size_t p = json_value_at(json, name);
    if (p == std::string::npos || json[p] != '"') return "<absent>";
    std::string out;
    for (++p; p < json.size() && json[p] != '"'; ++p) {
        if (json[p] == '\\' && p + 1 < json.size()) ++p;
        out += json[p];
    }
    return out;
}

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"

int start_headless_platform()
{
    static int result = [] {
        headless_options options;
        if (headless_select(options) != 0) return -1;
        return platform_init();
    }();
    return result;
}

std::string tiny_wav()
{
    const char bytes[] = "RIFF&\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\x02\0\0\0\0\0";
    return std::string(bytes, sizeof bytes - 1);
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
        _exit(written == sizeof cost ? 0 : 1);
    }
    close(fds[1]);
    call_cost cost;
    pollfd ready = {fds[0], POLLIN, 0};
    if (child > 0 && poll(&ready, 1, 5000) == 1 && read(fds[0], &cost, sizeof cost) != sizeof cost) cost = {};
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(fds[0]);
    return cost;
}
