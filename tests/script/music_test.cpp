// Music and sound effects through the replay tool: what every sound command
// and channel command asks of the platform, in order, with its volume steps
// and their pacing, and what becomes of bgm_path.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/test_support.h"

namespace {

// A valid 50 ms WAV: 8-bit mono at 8 kHz, silent.
std::string short_wav()
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string samples(400, char(0x80));
    return "RIFF" + u32(36 + (uint32_t)samples.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(8000) + u16(1) + u16(8) + "data" + u32((uint32_t)samples.size()) + samples;
}

struct sound_run {
    replay_result result;
    std::vector<std::string> calls;   // the sound lines in short form
    double shortest_step_ms = 1e9;    // the shortest gap between two steps of a volume fade
    double fade_span_ms = 0;          // first to last step of the longest fade
};

// The sound lines of the trace up to the end of the story: handles are named
// A, B, … in the order they were loaded (a handle number reused after a
// delete gets a new name), and each fade is folded to "volume A first..last/step".
sound_run play(const std::string& story)
{
    std::string dir = make_temp_dir("music");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    for (const char* name : {"BGM_0001.wav", "BGM_0002.wav", "bgm_0001.wav", "se000001.wav", "se000002.wav",
                             "BGM_0001.mp3", "se000001.mp3"})
        write_file(dir + "/data/" + name, short_wav());
    sound_run run;
    // Told to end well after the last fade: an idle action would come during the
    // first fade, which polls without presenting frames.
    run.result = run_replay(dir, "at 15000 terminate\n");

    std::map<std::string, std::string> names;
    struct step {
        double ms;
        std::string sound;
        int volume;
    };
    std::vector<step> fade;
    auto flush_fade = [&] {
        if (fade.size() >= 3) {
            int stride = fade[1].volume - fade[0].volume;
            run.calls.push_back("volume " + fade[0].sound + " " + std::to_string(fade[0].volume) + ".." +
                                std::to_string(fade.back().volume) + "/" + std::to_string(stride));
            for (size_t i = 1; i < fade.size(); i++)
                run.shortest_step_ms = std::min(run.shortest_step_ms, fade[i].ms - fade[i - 1].ms);
            run.fade_span_ms = std::max(run.fade_span_ms, fade.back().ms - fade[0].ms);
        } else {
            for (const step& s : fade) run.calls.push_back("volume " + s.sound + " " + std::to_string(s.volume));
        }
        fade.clear();
    };
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        double ms;
        std::string kind;
        in >> ms >> kind;
        if (kind == "terminate") break;
        if (kind == "load_sound") {
            std::string path, handle;
            in >> path >> handle;
            names[handle] = std::string(1, char('A' + names.size()));
            flush_fade();
            run.calls.push_back("load " + path + " " + names[handle]);
        } else if (kind == "volume") {
            std::string handle;
            int volume;
            in >> handle >> volume;
            step s{ms, names[handle], volume};
            bool continues = !fade.empty() && fade.back().sound == s.sound &&
                             (fade.size() < 2 || volume - fade.back().volume == fade[1].volume - fade[0].volume) &&
                             volume != fade.back().volume;
            if (!continues) flush_fade();
            fade.push_back(s);
        } else if (kind == "play_sound" || kind == "stop_sound" || kind == "delete_sound") {
            std::string handle, rest;
            in >> handle;
            std::getline(in, rest);
            flush_fade();
            run.calls.push_back(kind.substr(0, kind.find('_')) + " " + names[handle] + rest);
        }
    }
    flush_fade();
    return run;
}

TEST(music, every_sound_command_in_order)
{
    struct sound_case {
        const char* story;
        std::vector<std::string> calls;
        const char* bgm_path;
    };
    const sound_case cases[] = {
        // "wav" and "mp3": music loops at full volume, an effect plays and the story waits for it.
        {"[BGM_0001_wav]■", {"load data/BGM_0001.wav A", "play A 3"}, "data/BGM_0001.wav"},
        {"[bgm_0001_wav]■", {"load data/bgm_0001.wav A", "play A 0"}, " "},   // the prefix is case-sensitive
        {"[BGM_0001_mp3]■", {"load data/BGM_0001.mp3 A", "play A 3"}, "data/BGM_0001.mp3"},
        {"[se000001_mp3]■", {"load data/se000001.mp3 A", "play A 0"}, " "},
        {"[BGM_0001_wav][se000001_wav]■", {"load data/BGM_0001.wav A", "play A 3", "load data/se000001.wav B", "play B 0"},
         "data/BGM_0001.wav"},
        // "wa2": music fades in; an effect silences the music, which comes back after it.
        {"[BGM_0001_wa2]■", {"load data/BGM_0001.wav A", "volume A 0", "play A 3", "volume A 1..255/1"},
         "data/BGM_0001.wav"},
        {"[BGM_0001_wav][se000001_wa2]■",
         {"load data/BGM_0001.wav A", "play A 3", "load data/se000001.wav B", "volume A 0", "play B 0",
          "volume A 1..255/1"},
         "data/BGM_0001.wav"},
        // "wa3" and "wa4" are always effects, in the background.
        {"[BGM_0001_wa3]■", {"load data/BGM_0001.wav A", "play A 1"}, " "},
        {"[se000001_wa4]■", {"load data/se000001.wav A", "volume A 0", "play A 1", "volume A 1..255/1"}, " "},
        // "mp2": music fades in by threes and ends at 253; an effect fades in while it plays.
        {"[BGM_0001_mp2]■", {"load data/BGM_0001.mp3 A", "volume A 0", "play A 3", "volume A 1..253/3"},
         "data/BGM_0001.mp3"},
        {"[se000001_mp2]■", {"load data/se000001.mp3 A", "volume A 0", "play A 1", "volume A 1..255/1"}, " "},
        // A new load into a channel deletes what it held.
        {"[BGM_0001_wav][BGM_0002_wav]■",
         {"load data/BGM_0001.wav A", "play A 3", "delete A", "load data/BGM_0002.wav B", "play B 3"},
         "data/BGM_0002.wav"},
        {"[se000001_wa3][se000002_wa3]■",
         {"load data/se000001.wav A", "play A 1", "delete A", "load data/se000002.wav B", "play B 1"}, " "},
        // The channel commands; the fades start from full volume whatever it was.
        {"[BGM_0001_wav][bgm_stop_com]■", {"load data/BGM_0001.wav A", "play A 3", "stop A"}, ""},
        {"[BGM_0001_mp2][bgm_fade_com]■",
         {"load data/BGM_0001.mp3 A", "volume A 0", "play A 3", "volume A 1..253/3", "volume A 255..0/-1", "stop A"},
         ""},
        {"[se000001_wa3][sou_stop_com]■", {"load data/se000001.wav A", "play A 1", "stop A"}, " "},
        {"[se000001_wa3][sou_fade_com]■", {"load data/se000001.wav A", "play A 1", "volume A 255..0/-1", "stop A"},
         " "},
        {"[BGM_0001_wav][sou_stop_com]■", {"load data/BGM_0001.wav A", "play A 3"}, "data/BGM_0001.wav"},
    };
    for (const sound_case& c : cases) {
        SCOPED_TRACE(c.story);
        sound_run run = play(c.story);
        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_EQ(run.calls, c.calls);
        EXPECT_EQ(json_string(run.result.state, "bgm_path"), c.bgm_path);
        // Every fade step waits 10 ms of the millisecond clock before the next.
        if (run.fade_span_ms > 0) {
            EXPECT_GT(run.shortest_step_ms, 9.0);
        }
    }
}

TEST(music, fades_take_their_full_time)
{
    struct timing_case {
        const char* story;
        double span_ms;   // first to last step of the longest fade, 10 ms a step
    };
    const timing_case cases[] = {
        {"[BGM_0001_wa2]■", 254 * 10},
        {"[BGM_0001_mp2]■", 84 * 10},
        {"[se000001_wa3][sou_fade_com]■", 255 * 10},
    };
    for (const timing_case& c : cases) {
        SCOPED_TRACE(c.story);
        sound_run run = play(c.story);
        EXPECT_GE(run.fade_span_ms, c.span_ms - 1);
        EXPECT_LT(run.fade_span_ms, c.span_ms * 1.05);
    }
}

TEST(music, channel_commands_without_a_sound_only_take_their_time)
{
    sound_run run = play("[sou_stop_com][bgm_fade_com]■");
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(json_string(run.result.state, "bgm_path"), "");
    // The 256 steps of the fade still wait 10 ms each.
    EXPECT_GE(json_number(run.result.state, "time_ms"), 2560);
}

} // namespace
