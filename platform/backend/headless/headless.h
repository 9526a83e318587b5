// The headless twin: the same surfaces, text and files with no window, a
// virtual clock, scripted input, a trace and frame dumps. Tests and tools that
// link the game select it before the game calls platform_init; the game itself
// never knows which backend it runs on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct headless_options {
    std::string input_path;          // input script (see README); empty = no input
    std::string input_text;          // or the script itself, when input_path is empty
    std::string trace_path;          // trace file; empty = no trace
    std::vector<long> dump_frames;   // presented frame numbers (from 1) to dump as PNG
    std::string frames_dir;          // where dumps go: frames_dir/frame_NNNNNN.png
    long max_frames = 0;             // > 0: after that many presented frames, exit(0)
    bool fail_init = false;          // platform_init returns -1
    long stall_limit_ms = 60000;     // input exhausted and this long without a frame: the process is told to end
    long most_quiet_polls = 0;       // > 0: that many polls in a row without a frame count as a stall too, input left or not
    std::string audio_path;          // the mix of every sound, as a 16-bit stereo WAV; empty = none
    std::string changes_path;        // one line per presented frame: its number and how many pixels differ from the frame before; empty = none
    long stop_after_writes = -1;     // >= 0: the process ends (exit code 9, nothing flushed) right after that many file writes, renames or removals
    long fail_after_writes = -1;     // >= 0: every file write, rename or removal after that many fails, as on a full disk
    void (*at_limit)() = nullptr;    // when set, called (it must not return) instead of ending at max_frames or the stall: a fuzz harness's way out
    void (*at_reader_wait)() = nullptr; // when set, called each time the game begins to wait for the reader (before that poll's input is applied)
    void (*at_frame)() = nullptr;    // when set, called after each presented frame (before the frame limit ends the run)
};

// Selects the headless backend with these options; returns 0, or -1 when the
// input script cannot be read or parsed (a message goes to stderr).
int headless_select(const headless_options& options);
// Virtual time in microseconds and the number of presented frames so far.
long long headless_time_us();
long headless_frame_count();
// Writes the current front buffer as a PNG; 0 or -1.
int headless_dump_front(const char* path);
// Writes width x height 0xAARRGGBB pixels (stride pixels a row) as an RGB PNG; 0 or -1.
int headless_write_png(const char* path, const uint32_t* pixels, int width, int height, int stride);
// Copies a surface's pixels (front_buffer: what the reader sees) row by row
// into pixels; 0, or -1 for a handle that is no surface.
int headless_read_pixels(int handle, std::vector<uint32_t>& pixels, int* width, int* height);
// The reader clicks the left button at (x, y) now, released 50 ms later, as
// an input script's "click" does.
void headless_click(int x, int y);
// Where the mix goes (audio_path of the options).
const std::string& headless_audio_path();
// A sound handle's volume (0..255, -1 for no sound) and whether it is sounding now (1 or 0).
int headless_sound_volume(int handle);
int headless_sound_playing(int handle);
