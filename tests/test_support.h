// Helpers shared by the test programs: scratch folders, files of raw bytes,
// Shift-JIS conversion and running the replay tool.
#pragma once
#include <functional>
#include <string>
#include <vector>

// A fresh empty folder under the system's temporary folder, removed at exit.
std::string make_temp_dir(const std::string& tag);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// UTF-8 text to Shift-JIS (code page 932) bytes; "\n" becomes CR LF when crlf is set.
std::string sjis(const std::string& utf8, bool crlf = false);
// A valid WAV file of one silent 16-bit mono sample at 44.1 kHz.
std::string tiny_wav();
// Runs a shell command; returns its exit status (or -1 when it did not exit).
int run_command(const std::string& command);
// The replay tool on DIR with an input script; returns the exit status.
struct replay_result {
    int exit_code = -1;
    std::string trace;               // the whole trace file
    std::string state;               // the --state JSON
    std::vector<std::string> trace_lines() const;
};
replay_result run_replay(const std::string& dir, const std::string& input_script,
                         const std::string& extra_args = "");
// A number field of the flat --state JSON ("name": value), or -999999 when absent.
long json_number(const std::string& json, const std::string& name);
std::string json_string(const std::string& json, const std::string& name);
// Starts the headless platform in this process (once); 0 on success.
int start_headless_platform();

// What a call costs, measured in a child process so that every case starts
// from the same footprint: its result, the processor time it took and how far
// it raised the peak memory. A call still running after 5 s is killed and
// reads as not finished.
struct call_cost {
    long result = 0;
    double cpu_ms = 0;
    long peak_kb = 0;
    bool finished = false;
};
call_cost measure_call(const std::function<long()>& call);

// What a rejected or capped file may cost beyond the normal footprint.
#ifdef __SANITIZE_ADDRESS__
constexpr double sanitizer_slowdown = 5;   // the instrumented build runs several times slower
#else
constexpr double sanitizer_slowdown = 1;
#endif
constexpr double most_reject_cpu_ms = 10 * sanitizer_slowdown;
constexpr long most_reject_kb = 10 * 1024;
