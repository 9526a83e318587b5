// Helpers shared by the test programs: scratch folders, files of raw bytes,
// Shift-JIS conversion and running the replay tool.
#pragma once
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
