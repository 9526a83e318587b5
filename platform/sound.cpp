// Sounds for now: handles that remember their file and volume and record what
// the game asks of them in the trace; nothing is played yet.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/handles.h"
#include "platform/platform.h"
#include "platform/trace.h"

// Each sound is a slot in one vector, and its handle combines the sound kind with the slot's
// index. load_sound fills a slot; the other operations go through find_sound, which refuses a
// handle of another kind or of a freed slot.
struct sound_slot {
    bool used = false;
    std::string path;
    int volume = 255;
};

static std::vector<sound_slot> sounds;     // index 0 unused, so no handle is bare kind

// The pointer is good only until load_sound grows the vector or delete_all_sounds clears it.
static sound_slot* find_sound(int handle)
{
    if (handle_kind(handle) != sound_handle_kind) return nullptr;
    size_t i = static_cast<size_t>(handle_index(handle));
    if (i == 0 || i >= sounds.size() || !sounds[i].used) return nullptr;
    return &sounds[i];
}

int load_sound(const char* path, int, int)
{
    if (!path) return -1;
    // Opened only to learn whether it can be; the contents go unchecked.
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fclose(f);
    if (sounds.empty()) sounds.resize(1);
    // The lowest free slot is taken: with 1 and 3 in use the new sound gets 2, so a deleted
    // handle's number can return.
    size_t i = 1;
    while (i < sounds.size() && sounds[i].used) ++i;
    if (i == sounds.size()) sounds.emplace_back();
    sounds[i] = {true, path, 255};
    int handle = make_handle(sound_handle_kind, static_cast<int>(i));
    trace_line("load_sound %s %d", path, handle);
    return handle;
}

int play_sound(int sound, int mode, int)
{
    if (!find_sound(sound)) return -1;
    trace_line("play_sound %d %d", sound, mode);
    return 0;
}

int set_sound_volume(int volume, int sound)
{
    sound_slot* s = find_sound(sound);
    if (!s) return -1;
    s->volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    trace_line("volume %d %d", sound, s->volume);
    return 0;
}

int stop_sound(int sound)
{
    if (!find_sound(sound)) return -1;
    trace_line("stop_sound %d", sound);
    return 0;
}

// The vector keeps its length, so other handles stay valid and delete_all_sounds can delete while
// looping.
int delete_sound(int handle)
{
    sound_slot* s = find_sound(handle);
    if (!s) return -1;
    trace_line("delete_sound %d", handle);
    *s = sound_slot{};
    return 0;
}

void delete_all_sounds()
{
    for (size_t i = 1; i < sounds.size(); ++i)
        if (sounds[i].used) delete_sound(make_handle(sound_handle_kind, static_cast<int>(i)));
    sounds.clear();
}
