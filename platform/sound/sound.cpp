// The sound family: handles of sounds held whole in memory, their plays and
// volumes. Each operation is recorded in the trace; the mixing and the
// device live in mixer.cpp, the file formats in sound_files.cpp.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/files/file_read.h"
#include "platform/system/end_signal.h"
#include "platform/system/handles.h"
#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound/sound_internal.h"
#include "platform/system/trace.h"

struct sound_slot {
    bool used = false;
    std::string path;
    int volume = 255;
    int plays = 1;                               // how many plays of the sound may overlap
    std::shared_ptr<const sound_data> data;
};

static std::vector<sound_slot> sounds;     // index 0 unused, so no handle is bare kind

static sound_slot* find_sound(int handle)
{
    if (handle_kind(handle) != sound_handle_kind) return nullptr;
    size_t i = static_cast<size_t>(handle_index(handle));
    if (i == 0 || i >= sounds.size() || !sounds[i].used) return nullptr;
    return &sounds[i];
}

static int load_sound_file(const char* path, int buffers)
{
    if (regular_file_size(path) < 0) return -1;   // no file: nothing to trace
    std::shared_ptr<const sound_data> data = load_sound_data(path);
    if (!data) {
        trace_line("load_sound %s %d", path, -1);
        return -1;
    }
    if (sounds.empty()) sounds.resize(1);
    size_t i = 1;
    while (i < sounds.size() && sounds[i].used) ++i;
    if (i == sounds.size()) sounds.emplace_back();
    sounds[i] = {true, path, 255, buffers < 1 ? 1 : buffers > 8 ? 8 : buffers, data};
    int handle = make_handle(sound_handle_kind, static_cast<int>(i));
    trace_line("load_sound %s %d", path, handle);
    return handle;
}

int load_sound(const char* path, int buffers, int)
{
    // A game that is ending starts no load: its next poll ends it.
    if (!path || end_signal_came()) return -1;
    try {
        return load_sound_file(path, buffers);
    } catch (const std::exception&) {
        return -1;    // out of memory while decoding: the sound does not load
    }
}

int play_sound(int sound, int mode, int)
{
    sound_slot* s = find_sound(sound);
    if (!s) return -1;
    trace_line("play_sound %d %d", sound, mode);
    mixer_catch_up();
    long play = mixer_play(sound, s->data, mode == 3, volume_gain(s->volume), s->plays);
    if (play < 0) return -1;
    if (mode != 0) return 0;
    // Play and wait: the window stays responsive until the sound has played,
    // and the wait ends at once when the process must end.
    while (mixer_play_sounding(play)) {
        if (process_messages() != 0) break;
        now_ms();   // a timed wait: the platform rests a millisecond per turn, no more
        mixer_catch_up();
    }
    return 0;
}

int set_sound_volume(int volume, int sound)
{
    sound_slot* s = find_sound(sound);
    if (!s) return -1;
    s->volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    trace_line("volume %d %d", sound, s->volume);
    mixer_catch_up();
    mixer_set_gain(sound, volume_gain(s->volume));
    return 0;
}

int stop_sound(int sound)
{
    if (!find_sound(sound)) return -1;
    trace_line("stop_sound %d", sound);
    mixer_catch_up();
    mixer_stop(sound);
    return 0;
}

int delete_sound(int handle)
{
    sound_slot* s = find_sound(handle);
    if (!s) return -1;
    trace_line("delete_sound %d", handle);
    mixer_catch_up();
    mixer_stop(handle);
    abandon_sound_data(*s->data);
    *s = sound_slot{};
    return 0;
}

void delete_all_sounds()
{
    for (size_t i = 1; i < sounds.size(); ++i)
        if (sounds[i].used) delete_sound(make_handle(sound_handle_kind, static_cast<int>(i)));
    sounds.clear();
}

int headless_sound_volume(int handle)
{
    sound_slot* s = find_sound(handle);
    return s ? s->volume : -1;
}

int headless_sound_playing(int handle)
{
    if (!find_sound(handle)) return 0;
    mixer_catch_up();
    return mixer_sound_sounding(handle) ? 1 : 0;
}

void sound_device_open() { open_audio(headless_selected, headless_selected ? headless_audio_path() : std::string()); }
void sound_device_close(bool at_process_end) { close_audio(at_process_end); }
