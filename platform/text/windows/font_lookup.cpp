// The font lookup on Windows, which has no fontconfig: the game ships
// IPAGothic (ipag.ttf) beside the program, so the text looks the same as on
// Linux whatever fonts the reader's machine has. Every family resolves to it.
// The file is read through the file family on its UTF-16 path and handed to
// FreeType from memory, so a program folder whose name is not ASCII (or not
// in the system's code page) still finds its font.
#include "platform/text/font_lookup.h"

#include <windows.h>

#include "platform/files/file_read.h"
#include "platform/system/windows/wide_text.h"

const char* const missing_font_message = "fennrow: no Japanese Gothic font found; ipag.ttf must be beside the program\n";

namespace {

constexpr const char* font_file_name = "ipag.ttf";
constexpr size_t largest_font_file = 64 << 20;

// The shipped font's path in UTF-8, the file family's own; empty when the
// program's own path cannot be had.
std::string shipped_font_path()
{
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (n == 0) return {};
        if (n < wide.size()) {
            wide.resize(n);
            break;
        }
        if (wide.size() >= 32768) return {};
        wide.resize(wide.size() * 2);
    }
    size_t slash = wide.find_last_of(L"\\/");
    wide = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash + 1);
    std::string folder = utf8_of(wide);
    if (folder.empty()) return {};
    return folder + font_file_name;
}

} // namespace

bool font_lookup_start() { return true; }

void font_lookup_end() {}

bool find_family_font(const char*, font_location&) { return false; }

bool find_gothic_font(font_location& out)
{
    static std::shared_ptr<const std::vector<unsigned char>> shipped;   // read once, shared by every face
    if (!shipped) {
        std::string path = shipped_font_path();
        auto bytes = std::make_shared<std::vector<unsigned char>>();
        if (path.empty() || read_regular_file(path.c_str(), largest_font_file, *bytes) != file_read::ok) return false;
        shipped = std::move(bytes);
    }
    out.path = font_file_name;
    out.index = 0;
    out.bytes = shipped;
    return true;
}
