// The system family on Windows. The end of the program comes from the
// console: Ctrl+C and Ctrl+Break, and the console's close, the reader's
// log-off and the system's shutdown (the window's close box and log-off come
// through the window's messages). The C runtime's allocator takes no tuning;
// localtime_s gives the local time; the reader's pictures folder is the
// known folder of that name.
#include "platform/system/system_calls.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/system/end_signal.h"
#include "platform/system/windows/wide_text.h"

namespace {

// How long a console close, log-off or shutdown waits for the game's own end:
// Windows ends the process about 5 s after such an event regardless.
constexpr DWORD orderly_end_wait_ms = 4500;

// Runs on a thread of its own, which Windows starts for the event. Ctrl+C and
// Ctrl+Break are answered at once: the game ends through its orderly path,
// with exit code 0. After the other events Windows ends the process as soon
// as the handler returns, so it waits, bounded, for the game to end first: a
// save under way then finishes whole, and the game's own exit ends this wait
// with the process.
BOOL WINAPI on_console_event(DWORD event)
{
    raise_end_signal();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(orderly_end_wait_ms);
    return TRUE;
}

} // namespace

void set_end_handlers(bool install) { SetConsoleCtrlHandler(on_console_event, install ? TRUE : FALSE); }

void keep_freed_screens() {}

bool local_time(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

std::string reader_pictures_folder()
{
    std::string folder = ".";
    wchar_t* wide = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &wide) == S_OK) {
        std::string known = utf8_of(wide);
        if (!known.empty()) {
            folder = known;
            for (char& c : folder)
                if (c == '\\') c = '/';
        }
    }
    CoTaskMemFree(wide);
    return folder;
}
