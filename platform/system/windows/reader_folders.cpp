// The Windows program's start, where no launcher stands before the player:
// the command line read as the reader typed it (UTF-16, made UTF-8), the
// story chosen (a story folder given or dropped on the program, else the demo
// in data\ beside the program) and the reader's own folder for saved games
// entered, %APPDATA%\Fennrow\ or, for a story folder, its sub-folder
// games\NAME-HASH12 named exactly as the Linux launcher names it. Nothing is
// ever written beside the program. A refusal is one English line with the
// path, shown in a message box (a windowed program has no console), and the
// program ends with code 2.
#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/player.h"
#include "platform/system/windows/wide_text.h"

namespace {

constexpr const char* usage = "usage: Fennrow [--trace FILE] [GAME_FOLDER]";
constexpr const wchar_t* first_script = L"000_0001.txt";

// The arguments handed on to the player, kept for the whole run.
std::vector<std::string> kept_arguments;
std::vector<char*> kept_argv;

// True when the standard handle leads somewhere: the program was started
// from a shell with its output kept (a file, a pipe, a console), not from
// Explorer or a shortcut.
bool handle_leads_somewhere(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Tells the reader: on the output the program was given when there is one,
// else in a message box.
void tell_reader(const std::string& text, bool refusal)
{
    DWORD which = refusal ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (handle_leads_somewhere(which)) {
        std::FILE* out = refusal ? stderr : stdout;
        std::fputs(text.c_str(), out);
        std::fflush(out);
        return;
    }
    MessageBoxW(nullptr, wide_of(text).c_str(), L"Fennrow",
                MB_OK | MB_SETFOREGROUND | (refusal ? MB_ICONERROR : MB_ICONINFORMATION));
}

int refuse(const std::string& why)
{
    tell_reader("fennrow: " + why + "\n", true);
    return 2;
}

// A path shown in a message: as the system names it.
std::string shown(const std::wstring& path)
{
    return utf8_of(path);
}

// The full path of PATH (relative to the working folder the program was
// started in), without a trailing separator unless it is a drive's root;
// empty when the system cannot make one.
std::wstring full_path(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring out(size, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    out.resize(length);
    while (out.size() > 3 && (out.back() == L'\\' || out.back() == L'/'))
        out.pop_back();
    return out;
}

bool is_folder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool can_read(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// Makes PATH a folder unless it is one; its parent must exist.
bool make_folder(const std::wstring& path)
{
    return CreateDirectoryW(path.c_str(), nullptr) || (GetLastError() == ERROR_ALREADY_EXISTS && is_folder(path));
}

// The first twelve hex digits of the SHA-256 of TEXT, by the system's own
// hash; empty when the system has none.
std::string hash12_of(const std::string& text)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32];
    bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    if (done) {
        done = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                              static_cast<ULONG>(text.size()), 0) == 0 &&
               BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done)
        return {};
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 6; i++) {
        out += hex_digits[digest[i] >> 4];
        out += hex_digits[digest[i] & 15];
    }
    return out;
}

// The saved games' folder name of the story folder at FULL (a full path):
// its own name without control characters and leading dots ("game" when
// nothing is left), a dash and HASH12, that of the whole path, as the Linux
// launcher names it, so that two stories called alike stay apart.
std::wstring save_folder_name(const std::wstring& full, const std::string& hash12)
{
    size_t slash = full.find_last_of(L"\\/");
    std::wstring own = slash == std::wstring::npos ? full : full.substr(slash + 1);
    if (own.size() == 2 && own[1] == L':')
        own.clear();   // a drive's root has no name of its own
    std::wstring name;
    for (wchar_t c : own)
        if (c >= 0x20 && c != 0x7f && !(name.empty() && c == L'.'))
            name += c;
    return (name.empty() ? L"game" : name) + L"-" + wide_of(hash12);
}

// The folder this program lies in.
std::wstring program_folder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The reader's own folder for the program's files, %APPDATA%\Fennrow;
// empty when the system names no such folder.
std::wstring reader_folder()
{
    PWSTR roaming = nullptr;
    std::wstring folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming) == S_OK)
        folder = std::wstring(roaming) + L"\\Fennrow";
    CoTaskMemFree(roaming);
    return folder;
}

// The command line as the reader gave it, each argument in UTF-8.
std::vector<std::string> command_line_arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; i++)
            arguments.push_back(utf8_of(wide[i]));
        LocalFree(wide);
    }
    if (arguments.empty())
        arguments.push_back("Fennrow");
    return arguments;
}

constexpr const char* help_text =
    "Reads the visual novel Fennrow, or the story in GAME_FOLDER\\data\\, in a window.\n"
    "A game folder dropped on Fennrow.exe is read the same way.\n"
    "\n"
    "  --trace FILE  write the player's trace of the session to FILE\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n"
    "\n"
    "Click, Return or Space goes on; left Shift held skips; the window's left edge\n"
    "opens the menu to save, load and read back. Saved games live in\n"
    "%APPDATA%\\Fennrow\\.\n";

}   // namespace

int enter_reader_folders(int* argc, char*** argv)
{
    std::vector<std::string> arguments = command_line_arguments();

    // The options, read as the Linux launcher reads them.
    std::wstring trace;
    std::wstring game;   // empty: the demo, as for the launcher
    for (size_t i = 1; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        if (argument == "--trace") {
            if (i + 1 >= arguments.size())
                return refuse(std::string("--trace needs a file name (") + usage + ")");
            trace = full_path(wide_of(arguments[++i]));
            if (trace.empty())
                return refuse("cannot write the trace " + arguments[i]);
        } else if (argument == "-h" || argument == "--help") {
            tell_reader(std::string(usage) + "\n" + help_text, false);
            return 0;
        } else if (argument == "--version") {
            tell_reader(std::string("fennrow ") + FENNROW_VERSION + "\n", false);
            return 0;
        } else if (argument == "--") {
            if (arguments.size() - (i + 1) > 1)
                return refuse(std::string("one game folder at most (") + usage + ")");
            if (i + 1 < arguments.size())
                game = wide_of(arguments[i + 1]);
            break;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return refuse("unknown option " + argument + " (" + usage + ")");
        } else {
            if (!game.empty())
                return refuse(std::string("one game folder at most (") + usage + ")");
            game = wide_of(argument);
        }
    }

    std::wstring user_folder = reader_folder();
    if (user_folder.empty())
        return refuse("cannot make the folder for saved games: the system names no application data folder");
    std::wstring data;
    std::wstring work_folder;
    bool have_game = !game.empty();
    if (!have_game) {
        data = program_folder() + L"\\data";
        if (!is_file(data + L"\\" + first_script))
            return refuse("the demo's data is missing: no " + shown(data + L"\\" + first_script));
        work_folder = user_folder;
    } else {
        if (!is_folder(game))
            return refuse("there is no folder " + shown(game));
        std::wstring full = full_path(game);
        if (full.empty() || !is_folder(full))
            return refuse("cannot enter the game folder " + shown(game));
        data = full + L"\\data";
        if (!is_file(data + L"\\" + first_script))
            return refuse(shown(full) + " is not a game folder: it has no data\\000_0001.txt");
        std::string hash12 = hash12_of(utf8_of(full));
        if (hash12.empty())
            return refuse("cannot make the folder for saved games: the system gives no SHA-256");
        work_folder = user_folder + L"\\games\\" + save_folder_name(full, hash12);
    }
    if (!can_read(data + L"\\" + first_script))
        return refuse("cannot read " + shown(data + L"\\" + first_script));

    bool made = make_folder(user_folder);
    if (made && have_game)
        made = make_folder(user_folder + L"\\games") && make_folder(work_folder);
    if (!made || !SetCurrentDirectoryW(work_folder.c_str()))
        return refuse("cannot make the folder for saved games " + shown(work_folder));
    set_data_folder(utf8_of(data).c_str());

    kept_arguments = {arguments[0]};
    if (!trace.empty()) {
        kept_arguments.push_back("--trace");
        kept_arguments.push_back(utf8_of(trace));
    }
    kept_argv.clear();
    for (std::string& argument : kept_arguments)
        kept_argv.push_back(argument.data());
    kept_argv.push_back(nullptr);
    *argc = static_cast<int>(kept_arguments.size());
    *argv = kept_argv.data();
    return -1;
}
