// The font lookup on Windows, which has no fontconfig: the game ships
// IPAGothic (ipag.ttf) beside the program, so the text looks the same as on
// Linux whatever fonts the reader's machine has. Every family resolves to it.
#include "platform/text/font_lookup.h"

#include <windows.h>

#include <cstdio>

const char* const missing_font_message = "fennrow: no Japanese Gothic font found; ipag.ttf must be beside the program\n";

namespace {

constexpr const char* font_file_name = "ipag.ttf";

// The shipped font's path in the system's code page, which FreeType opens
// with; empty when the program's folder cannot be named in it.
std::string shipped_font_path()
{
    wchar_t wide[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    // A folder whose name the system's code page cannot spell is reached by its short name.
    wchar_t short_name[MAX_PATH];
    DWORD s = GetShortPathNameW(wide, short_name, MAX_PATH);
    const wchar_t* path = s > 0 && s < MAX_PATH ? short_name : wide;
    char narrow[MAX_PATH * 2];
    BOOL lossy = FALSE;
    int len = WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, nullptr, &lossy);
    if (len <= 0 || lossy) return {};
    std::string folder(narrow);
    size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return folder + font_file_name;
}

} // namespace

bool font_lookup_start() { return true; }

void font_lookup_end() {}

bool find_family_font(const char*, font_location&) { return false; }

bool find_gothic_font(font_location& out)
{
    std::string path = shipped_font_path();
    FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!probe) return false;
    std::fclose(probe);
    out.path = path;
    out.index = 0;
    return true;
}
