// The test helpers the same on every system; tests/support/<system>/ holds
// the ones that differ.
#include "tests/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Carries a replay run from script to results: the input script is written into the game folder,
// the replay tool runs there through run_command, and its trace and state files are read back as
// strings. Tests then split the trace into lines or pick single values out of the state by name.
// The headless platform start and the tiny sound serve tests that work in their own process.
void write_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as "", the same as an empty one; the ending tests check for
// leftover files this way.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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
    // Paths stand in single quotes, so dir must not contain one; extra_args goes in as it is, and
    // callers quote it themselves.
    std::string cmd = std::string(FENNROW_REPLAY) + " --dir '" + dir + "' --input '" + input +
                      "' --trace '" + trace + "' --state '" + state + "' " + extra_args +
                      " >'" + dir + "/replay.log' 2>&1";
    replay_result r;
    r.exit_code = run_command(cmd);
    r.trace = read_file(trace);
    r.state = read_file(state);
    return r;
}

// Finds the first occurrence of the quoted name at whatever depth: for "page" in {"page": 12} the
// colon is at 7 and the result is 9, where 12 starts.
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

// An absent name gives -999999; a value that is not a number gives 0.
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
        // The backslash is dropped and the next character kept, so an escaped quote does not end
        // the string.
        if (json[p] == '\\' && p + 1 < json.size()) ++p;
        out += json[p];
    }
    return out;
}

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"

int start_headless_platform()
{
    // The static runs the start once per process; later calls get the same result, even a failure.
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
    // The explicit length keeps the zero bytes inside and drops only the literal's terminator.
    return std::string(bytes, sizeof bytes - 1);
}

