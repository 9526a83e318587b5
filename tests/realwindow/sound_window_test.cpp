// Sound on a real SDL audio device: SDL's disk driver stands in for a sound
// card and writes what it is given to a file, which the tests then measure.
// The platform plays a tone at two volumes in a real window; the player
// itself plays the demo and its music reaches the device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/realwindow/x_driver.h"
#include "tests/test_support.h"

namespace {

void put_le(std::string& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Half a second of a 500 Hz tone at half scale, 16-bit stereo at 44.1 kHz.
std::string tone_wav()
{
    std::string data;
    for (int i = 0; i < 22050; ++i) {
        short s = static_cast<short>(std::lrint(0.5 * 32767 * std::sin(2 * 3.14159265358979 * 500 * i / 44100)));
        put_le(data, static_cast<unsigned short>(s), 2);
        put_le(data, static_cast<unsigned short>(s), 2);
    }
    std::string out = "RIFF";
    put_le(out, static_cast<unsigned>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 2, 2);
    put_le(out, 44100, 4);
    put_le(out, 44100 * 4, 4);
    put_le(out, 4, 2);
    put_le(out, 16, 2);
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

TEST(sound_window, device_plays_a_tone_at_the_scale_volumes)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    std::string dir = make_temp_dir("sound_window");
    std::string output = dir + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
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

}  // namespace
