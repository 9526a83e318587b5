// Sound on a real SDL audio device: SDL's disk driver stands in for a sound
// card and writes what it is given to a file, which the tests then measure.
// The platform plays a tone at two volumes in a real window; the player
// itself plays the demo and its music reaches the device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/platform.h"
#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace {

void put_le(std::string& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A tone at 44.1 kHz, stereo: 16-bit, or 32-bit float with the samples
// from `broken` on (for a tenth of the tone) not numbers at all.
std::string tone_wav(double hz = 500, double amplitude = 0.5, int frames = 22050, bool float_samples = false,
                     int broken = -1)
{
    std::string data;
    for (int i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * 3.14159265358979 * hz * i / 44100);
        for (int channel = 0; channel < 2; ++channel) {
            if (float_samples) {
                float f = broken >= 0 && i >= broken && i < broken + frames / 10 ? NAN : static_cast<float>(v);
                unsigned u;
                std::memcpy(&u, &f, 4);
                put_le(data, u, 4);
            } else {
                put_le(data, static_cast<unsigned short>(static_cast<short>(std::lrint(v * 32767))), 2);
            }
        }
    }
    int bytes = float_samples ? 4 : 2;
    std::string out = "RIFF";
    put_le(out, static_cast<unsigned>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, float_samples ? 3 : 1, 2);
    put_le(out, 2, 2);
    put_le(out, 44100, 4);
    put_le(out, 44100 * 2 * bytes, 4);
    put_le(out, 2 * bytes, 2);
    put_le(out, 8 * bytes, 2);
    out += "data";
    put_le(out, static_cast<unsigned>(data.size()), 4);
    return out + data;
}

// The left channel of a disk-driver file (32-bit float stereo, as the mixer opens the device).
std::vector<float> read_device_output(const std::string& path)
{
    std::string raw = read_file(path);
    std::vector<float> left(raw.size() / 8);
    for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], raw.data() + i * 8, 4);
    return left;
}

double rms_db(const std::vector<float>& s, size_t a, size_t b)
{
    double sum = 0;
    for (size_t i = a; i < b && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
    return 10 * std::log10(sum / static_cast<double>(b - a) + 1e-30);
}

// Sends the next platform_init's sound to SDL's disk driver, writing into
// dir; the file's path.
std::string use_disk_device(const std::string& dir)
{
    std::string output = dir + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    return output;
}

TEST(sound_window, device_plays_a_tone_at_the_scale_volumes)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("sound_window");
    std::string output = use_disk_device(dir);
    write_file(dir + "/tone.wav", tone_wav());
    ASSERT_EQ(platform_init(), 0);
    int h = load_sound((dir + "/tone.wav").c_str(), 3, -1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(play_sound(h, 0, 1), 0);               // waits while the device plays it
    EXPECT_EQ(set_sound_volume(128, h), 0);
    EXPECT_EQ(play_sound(h, 0, 1), 0);
    platform_end();
    unsetenv("SDL_AUDIODRIVER");

    std::vector<float> left = read_device_output(output);
    size_t start = 0;
    while (start < left.size() && std::fabs(left[start]) < 0.01f) ++start;
    ASSERT_LT(start + 44100, left.size()) << "the device got no tone";
    constexpr size_t ms = 44;                        // frames per millisecond, rounded down
    double full = rms_db(left, start + 20 * ms, start + 480 * ms);
    EXPECT_NEAR(full, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
    EXPECT_NEAR(rms_db(left, start + 600 * ms, start + 900 * ms) - full, -14.96, 0.1);
}

// Pumps the window for ms milliseconds, as the game's waits do.
void wait_ms_pumping(int ms)
{
    int start = now_ms();
    while (now_ms() - start < ms) process_messages();
}

// Bells over music on the device: the output stays within full scale without
// flat tops; a float sound whose samples are no numbers leaves the device no
// number either; the stopped music ends with a 10 ms ramp, not a step.
TEST(sound_window, device_output_is_limited_and_a_stop_fades_out)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("sound_window_limit");
    std::string output = use_disk_device(dir);
    write_file(dir + "/music.wav", tone_wav(441, 0.7, 44100));
    write_file(dir + "/bells.wav", tone_wav(660, 0.7, 22050, true, 11025));
    ASSERT_EQ(platform_init(), 0);
    int music = load_sound((dir + "/music.wav").c_str(), 3, -1);
    int bells = load_sound((dir + "/bells.wav").c_str(), 3, -1);
    ASSERT_GT(music, 0);
    ASSERT_GT(bells, 0);
    EXPECT_EQ(play_sound(music, 3, 1), 0);
    wait_ms_pumping(200);
    EXPECT_EQ(play_sound(bells, 0, 1), 0);           // waits while the device plays it
    wait_ms_pumping(200);
    EXPECT_EQ(stop_sound(music), 0);
    wait_ms_pumping(300);
    platform_end();
    unsetenv("SDL_AUDIODRIVER");

    std::string raw = read_file(output);
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    int not_numbers = 0, longest_run = 0, run = 0, over = 0;
    float peak = 0;
    for (float v : samples) {
        not_numbers += v != v;
        if (v != v) continue;
        peak = std::max(peak, std::fabs(v));
        over += std::fabs(v) > 1.0f;
        run = std::fabs(v) >= 0.9999f ? run + 1 : 0;
        longest_run = std::max(longest_run, run / 2);  // frames: both channels alike
    }
    EXPECT_EQ(not_numbers, 0);
    EXPECT_EQ(over, 0);
    EXPECT_GT(peak, 0.9f);                            // the bells over the music did reach full scale
    EXPECT_LE(longest_run, 2);
    std::vector<float> left = read_device_output(output);
    size_t end = left.size();
    while (end > 0 && left[end - 1] == 0.0f) --end;
    ASSERT_GT(end, 22050u) << "the device got no sound";
    double largest_step = 0;                          // over the last 20 ms before the silence
    for (size_t i = end - 882; i <= end; ++i) largest_step = std::max(largest_step, std::fabs(double(left[i]) - left[i - 1]));
    double tone_step = 0.7 * 2 * 3.14159265358979 * 441 / 44100;
    std::printf("device: peak %.4f, longest run at full scale %d frames, last samples %.5f %.5f %.5f, "
                "largest step in the last 20 ms %.5f (the tone's own %.5f)\n",
                peak, longest_run, left[end - 3], left[end - 2], left[end - 1], largest_step, tone_step);
    EXPECT_LT(largest_step, tone_step + 0.001);
    EXPECT_LT(std::fabs(left[end - 1]), 0.01);
    EXPECT_GT(rms_db(left, end - 441, end - 220), rms_db(left, end - 220, end) + 3);   // a fade, not a cut
}

TEST(sound_window, demo_music_reaches_the_device)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string data = std::string(FENNROW_BINARY_DIR) + "/game/data";
    bool has_music = false;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        if (entry.path().filename().string().rfind("BGM_", 0) == 0) has_music = true;
    if (!has_music) GTEST_SKIP() << "the demo has no music yet";
    std::string dir = make_temp_dir("demo_sound");
    std::filesystem::copy(data, dir + "/data", std::filesystem::copy_options::recursive);
    std::string output = dir + "/device.raw";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        execl(FENNROW_PLAYER, FENNROW_PLAYER, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    unsigned long window = x_find_window("Fennrow");
    ASSERT_NE(window, 0u);
    // Read on, a click a second, until the music has reached the device.
    double loudest = -200;
    for (int second = 0; second < 40 && loudest < -40; ++second) {
        usleep(1000000);
        std::vector<float> left = read_device_output(output);
        for (size_t a = 0; a + 4410 <= left.size(); a += 4410) loudest = std::max(loudest, rms_db(left, a, a + 4410));
        run_command("xdotool mousemove --window " + std::to_string(window) + " 400 300 click 1");
    }
    EXPECT_GT(loudest, -40) << "no music reached the device";
    x_send_close(window);
    usleep(500000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// After the end signal the process ends at once: the device falls silent but
// is not closed (closing waits out its last period), and the process's end
// takes it away.
TEST(sound_window, after_the_end_signal_the_device_falls_silent_and_is_left_open)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("sound_window_end");
    std::string output = use_disk_device(dir);
    write_file(dir + "/tone.wav", tone_wav());
    ASSERT_EQ(platform_init(), 0);
    int h = load_sound((dir + "/tone.wav").c_str(), 3, -1);
    ASSERT_GT(h, 0);
    ASSERT_EQ(play_sound(h, 3, 1), 0);
    wait_ms_pumping(200);
    raise(SIGTERM);
    EXPECT_EQ(process_messages(), -1);
    platform_end();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the device was closed";
    // What the device plays from here on is silence.
    size_t ended = read_device_output(output).size();
    usleep(200000);
    std::vector<float> left = read_device_output(output);
    float loudest = 0;
    for (size_t i = ended + 1024; i < left.size(); ++i) loudest = std::max(loudest, std::fabs(left[i]));
    EXPECT_EQ(loudest, 0.0f);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
