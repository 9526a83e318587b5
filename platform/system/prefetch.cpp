// The start-up worker: while the main thread opens the window (and
// platform_init makes the text engine beside it), it reads and decodes the
// fixed pictures, each exactly as
// load_image would. The game still loads them one by one in its own order,
// so nothing it or the trace sees changes: a load only finds the work done
// (or waits for it).
#include "platform/system/prefetch.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/player.h"

namespace {

struct prefetched_picture {
    std::string path;
    decoded_picture picture;
    bool decoded = false;
    bool done = false;
};

// Never freed: the worker is detached and may still run while the process ends.
struct prefetch_state {
    std::mutex lock;
    std::condition_variable finished;
    std::vector<prefetched_picture> pictures;
};
prefetch_state* state = nullptr;

} // namespace

void start_picture_prefetch(const char* const* paths, int count)
{
    if (state || count <= 0) return;
    state = new prefetch_state;
    for (int i = 0; i < count; ++i) state->pictures.push_back({paths[i], {}, false, false});
    try {
        std::thread([] {
            for (size_t i = 0;; ++i) {
                std::string path;
                {
                    std::lock_guard<std::mutex> hold(state->lock);
                    if (i >= state->pictures.size()) return;
                    path = state->pictures[i].path;
                }
                decoded_picture picture;
                bool decoded = false;
                try {
                    decoded = read_picture_file(path.c_str(), picture);
                } catch (...) {
                    decoded = false;   // out of memory: the picture does not load, as in load_image
                }
                std::lock_guard<std::mutex> hold(state->lock);
                state->pictures[i].picture = std::move(picture);
                state->pictures[i].decoded = decoded;
                state->pictures[i].done = true;
                state->finished.notify_all();
            }
        }).detach();
    } catch (...) {
        // No thread: load_image decodes each picture itself.
        state->pictures.clear();
    }
}

bool take_prefetched_picture(const char* path, decoded_picture& out, bool& decoded)
{
    if (!state || !path) return false;
    std::unique_lock<std::mutex> hold(state->lock);
    for (prefetched_picture& p : state->pictures) {
        if (p.path != path || p.path.empty()) continue;
        state->finished.wait(hold, [&] { return p.done; });
        out = std::move(p.picture);
        decoded = p.decoded;
        p.path.clear();   // taken: a later load of the same file reads it again
        return true;
    }
    return false;
}
