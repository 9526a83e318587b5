// Music and sound effects: the two sound channels, the "BGM_" rule that tells
// music from an effect, the play modes and the volume fades of the sound
// commands, and the channel commands that stop or fade them.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "script/script.h"

constexpr int play_and_wait = 0;
constexpr int play_in_background = 1;
constexpr int play_looping = 3;
constexpr int from_start = 1;
constexpr int play_buffers = 3;
constexpr int volume_step_ms = 10;

// A volume fade: from first to last in steps, one step every 10 ms. A step of
// 0 means no fade.
struct volume_fade {
    int first, last, step;
};
constexpr volume_fade no_fade = {0, 0, 0};
constexpr volume_fade fade_in = {1, 255, 1};          // 255 steps
constexpr volume_fade quick_music_fade_in = {1, 255, 3}; // 85 steps, ending at 253
constexpr volume_fade fade_out = {255, 0, -1};        // 256 steps, from full volume whatever it was

// What each sound type code does. Music follows the "BGM_" rule where the
// code allows it; everything else is a sound effect.
struct sound_command {
    const char* type;
    bool music_allowed;       // a name beginning "BGM_" makes it music
    volume_fade music_fade;   // music starts silent and fades in this way
    int effect_mode;          // how the effect is played
    bool effect_fades_in;     // the effect starts silent and fades in while it plays
    bool effect_over_silence; // the music is silenced for the effect and fades back after it
};

constexpr sound_command sound_commands[] = {
    {"wav", true, no_fade, play_and_wait, false, false},
    {"wa2", true, fade_in, play_and_wait, false, true},
    {"wa3", false, no_fade, play_in_background, false, false},
    {"wa4", false, no_fade, play_in_background, true, false},
    {"mp3", true, no_fade, play_and_wait, false, false},
    {"mp2", true, quick_music_fade_in, play_in_background, true, false},
};

struct channel_command {
    const char* name;
    int* channel;
    bool fades_out;        // 256 steps down to silence before the stop
    bool forgets_music;    // bgm_path is emptied, so a save records no music
};

constexpr channel_command channel_commands[] = {
    {"bgm_stop", &bgm_sound, false, true},
    {"bgm_fade", &bgm_sound, true, true},
    {"sou_stop", &se_sound, false, false},
    {"sou_fade", &se_sound, true, false},
};

static void run_volume_fade(int sound, volume_fade fade)
{
    if (fade.step == 0) return;
    for (int volume = fade.first; fade.step > 0 ? volume <= fade.last : volume >= fade.last; volume += fade.step) {
        set_sound_volume(volume, sound);
        wait_ms(volume_step_ms);
    }
}

static bool names_music(const char* name) { return std::strncmp(name, "BGM_", 4) == 0; }

// New music replaces the old at once; bgm_path names it even if it fails to load.
static void start_music(const char* path)
{
    std::snprintf(bgm_path, text_buffer_size, "%s", path);
    delete_handle(bgm_sound, 0);
    bgm_sound = load_sound(path, play_buffers, -1);
}

// A new effect cuts off the one before.
static void load_effect(const char* path)
{
    delete_handle(se_sound, 0);
    se_sound = load_sound(path, play_buffers, -1);
}

static const sound_command* find_sound_command(const char* type)
{
    for (const sound_command& c : sound_commands)
        if (std::strcmp(type, c.type) == 0) return &c;
    return nullptr;
}

int plays_as_music(const char* type, const char* name)
{
    const sound_command* command = find_sound_command(type);
    return command && command->music_allowed && names_music(name);
}

void run_sound_command(const char* type, const char* name, const char* path)
{
    const sound_command* command = find_sound_command(type);
    if (!command) return;

    if (plays_as_music(type, name)) {
        start_music(path);
        if (command->music_fade.step != 0) set_sound_volume(0, bgm_sound);
        play_sound(bgm_sound, play_looping, from_start);
        run_volume_fade(bgm_sound, command->music_fade);
        return;
    }

    load_effect(path);
    if (command->effect_fades_in) set_sound_volume(0, se_sound);
    // The music keeps running while silent; it is not paused.
    if (command->effect_over_silence) set_sound_volume(0, bgm_sound);
    play_sound(se_sound, command->effect_mode, from_start);
    if (command->effect_fades_in) run_volume_fade(se_sound, fade_in);
    if (command->effect_over_silence) run_volume_fade(bgm_sound, fade_in);
}

int is_channel_command(const char* name)
{
    for (const channel_command& c : channel_commands)
        if (std::strcmp(name, c.name) == 0) return 1;
    return 0;
}

int run_channel_command(const char* name)
{
    for (const channel_command& c : channel_commands) {
        if (std::strcmp(name, c.name) != 0) continue;
        if (c.fades_out) run_volume_fade(*c.channel, fade_out);
        stop_sound(*c.channel);
        if (c.forgets_music) bgm_path[0] = 0;
        return 1;
    }
    return 0;
}
