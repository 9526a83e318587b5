// The system family on POSIX systems: SIGTERM and SIGINT end the game, the
// C library's allocator keeps large blocks, localtime_r, and the pictures
// folder the desktop's user-dirs.dirs names.
#include "platform/system/system_calls.h"

#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform/system/end_signal.h"

// Answers the system family's requests through POSIX and glibc calls: the handler only passes a
// signal on to raise_end_signal, and the pictures folder is sought in the environment, then in
// user-dirs.dirs, then under the home folder.
static void on_signal(int) { raise_end_signal(); }

void set_end_handlers(bool install)
{
    struct sigaction action = {};
    action.sa_handler = install ? on_signal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void keep_freed_screens()
{
    // An 800 x 600 screen at 4 bytes a pixel takes 1,920,000 bytes, under this 32 MiB limit, so it
    // comes from the heap, not from a mapping that free would unmap at once.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

bool local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

// XDG_PICTURES_DIR as user-dirs.dirs names it ("$HOME/Pictures"), or "".
static std::string pictures_from_user_dirs(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string path = config && *config ? std::string(config) : home + "/.config";
    std::ifstream in(path + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        size_t quote = value.find('"');
        if (quote == std::string::npos) return "";
        value.resize(quote);
        // With home /home/reader, "$HOME/Pictures" becomes /home/reader/Pictures; with home "." it
        // becomes ./Pictures, which the next line turns down as not absolute.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        return value.empty() || value[0] != '/' ? "" : value;
    }
    return "";
}

std::string reader_pictures_folder()
{
    const char* home_env = std::getenv("HOME");
    std::string home = home_env && *home_env ? home_env : ".";
    const char* env = std::getenv("XDG_PICTURES_DIR");
    // A relative XDG_PICTURES_DIR counts as unset.
    std::string base = env && *env == '/' ? std::string(env) : pictures_from_user_dirs(home);
    return base.empty() ? home + "/Pictures" : base;
}
