// The test helpers that differ by system, on Windows (the unit tests run
// under Wine): scratch folders under the user's temporary folder, Shift-JIS
// through the game's own code page 932 table, the tests' small shell commands
// run by a reader of their own (Windows has no POSIX shell), and costs
// measured in this process (Windows has no fork).
#include "tests/test_support.h"

#include "platform/system/windows/wide_text.h"
#include "platform/text/sjis_table.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> temp_dirs;

// Paths are UTF-8 in the tests and UTF-16 where they reach Windows.
fs::path path_of(const std::string& utf8) { return fs::path(wide_of(utf8)); }
std::string utf8_of(const std::u8string& text) { return std::string(text.begin(), text.end()); }

void remove_temp_dirs()
{
    std::error_code ec;
    for (auto& d : temp_dirs) fs::remove_all(path_of(d), ec);
}

// Decodes one UTF-8 character at p (advancing it); U+FFFD for a bad byte.
char32_t next_utf8(const std::string& s, size_t& p)
{
    auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    unsigned char c = byte(p);
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return ++p, 0xFFFD;
    char32_t value = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80) return ++p, 0xFFFD;
        value = (value << 6) | (byte(p + i) & 0x3F);
    }
    p += extra + 1;
    return value;
}

// The game's table read backwards: a character's first code in table order.
const std::unordered_map<char32_t, std::string>& sjis_codes()
{
    static const std::unordered_map<char32_t, std::string> codes = [] {
        std::unordered_map<char32_t, std::string> map;
        for (int b = 0; b < 256; ++b)
            if (sjis_single_chars[b] != 0xFFFD) map.emplace(sjis_single_chars[b], std::string(1, static_cast<char>(b)));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                char16_t c = sjis_pair_chars[sjis_lead_row(lead) * sjis_trail_count + (trail - 0x40)];
                if (c != 0xFFFD) map.emplace(c, std::string{static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
        return map;
    }();
    return codes;
}

// ---- The tests' shell commands ---------------------------------------------
// The tests run their programs with a small part of the POSIX shell's
// language: words in single or double quotes, NAME=value before a program,
// "cd DIR &&", "timeout SECONDS", and the redirections > >> 2> 2>&1 <, with
// /dev/null for nothing. Anything else is refused loudly.

struct shell_word {
    std::string text;
    bool op = false;   // an operator: && > >> 2> 2>&1 <
};

bool split_words(const std::string& command, std::vector<shell_word>& words)
{
    size_t p = 0;
    while (p < command.size()) {
        char c = command[p];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++p;
            continue;
        }
        for (const char* op : {"2>&1", "&&", ">>", "2>", ">", "<"}) {
            if (command.compare(p, std::strlen(op), op) == 0) {
                words.push_back({op, true});
                p += std::strlen(op);
                goto next;
            }
        }
        if (c == '|' || c == ';' || c == '&' || c == '`' || c == '$' || c == '(' || c == '*') return false;
        {
            shell_word word;
            while (p < command.size() && !std::strchr(" \t\n<>|;&", command[p])) {
                char d = command[p];
                if (d == '\'') {
                    size_t end = command.find('\'', p + 1);
                    if (end == std::string::npos) return false;
                    word.text += command.substr(p + 1, end - p - 1);
                    p = end + 1;
                } else if (d == '"') {
                    for (++p; p < command.size() && command[p] != '"'; ++p) {
                        if (command[p] == '\\' && p + 1 < command.size() && std::strchr("\"\\$`", command[p + 1])) ++p;
                        else if (command[p] == '$' || command[p] == '`') return false;
                        word.text += command[p];
                    }
                    if (p >= command.size()) return false;
                    ++p;
                } else if (d == '\\' && p + 1 < command.size()) {
                    word.text += command[p + 1];
                    p += 2;
                } else if (d == '$' || d == '`' || d == '*' || d == '(') {
                    return false;
                } else {
                    word.text += d;
                    ++p;
                }
            }
            words.push_back(word);
        }
    next:;
    }
    return true;
}

// One argument as the C runtime's command-line reader splits it back.
void append_argument(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

HANDLE open_redirect(const std::string& path, DWORD access, DWORD disposition, bool append)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    std::wstring name = path == "/dev/null" ? L"NUL" : wide_of(path);
    HANDLE h = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE && append) SetFilePointer(h, 0, nullptr, FILE_END);
    return h;
}

// Runs one simple command; its exit status, or -1.
int run_simple(std::vector<shell_word> words, std::string& folder)
{
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    while (!words.empty() && !words[0].op && words[0].text.find('=') != std::string::npos &&
           words[0].text.find('=') > 0) {
        const std::string& w = words[0].text;
        environment.emplace_back(wide_of(w.substr(0, w.find('='))), wide_of(w.substr(w.find('=') + 1)));
        words.erase(words.begin());
    }
    DWORD limit_ms = INFINITE;
    if (words.size() >= 2 && words[0].text == "timeout" && !words[0].op) {
        limit_ms = static_cast<DWORD>(std::atoi(words[1].text.c_str())) * 1000;
        words.erase(words.begin(), words.begin() + 2);
    }
    std::vector<std::string> args;
    HANDLE handles[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    std::vector<HANDLE> opened;
    bool ok = true;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!words[i].op) {
            args.push_back(words[i].text);
            continue;
        }
        const std::string& op = words[i].text;
        if (op == "2>&1") {
            handles[2] = handles[1];
            continue;
        }
        if (i + 1 >= words.size() || words[i + 1].op) {
            ok = false;
            break;
        }
        // A relative name is in the folder the command runs in (after its cd).
        std::string path = words[++i].text;
        if (path != "/dev/null" && !folder.empty() && path_of(path).is_relative())
            path = utf8_of((path_of(folder) / path_of(path)).u8string());
        HANDLE h = op == "<" ? open_redirect(path, GENERIC_READ, OPEN_EXISTING, false)
                             : open_redirect(path, GENERIC_WRITE, op == ">>" ? OPEN_ALWAYS : CREATE_ALWAYS, op == ">>");
        if (h == INVALID_HANDLE_VALUE) {
            ok = false;
            break;
        }
        opened.push_back(h);
        handles[op == "<" ? 0 : op == "2>" ? 2 : 1] = h;
    }
    int status = -1;
    if (ok && args.size() == 2 && args[0] == "cd") {
        fs::path to = path_of(args[1]);
        folder = utf8_of((to.is_absolute() || folder.empty() ? to : path_of(folder) / to).u8string());
        status = fs::is_directory(path_of(folder)) ? 0 : 1;
    } else if (ok && !args.empty()) {
        std::wstring line;
        for (auto& a : args) append_argument(line, wide_of(a));
        std::vector<std::pair<std::wstring, std::wstring>> saved;
        for (auto& [name, value] : environment) {
            wchar_t old[32768];
            DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32768);
            saved.emplace_back(name, n ? std::wstring(old, n) : std::wstring(1, L'\0'));
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = handles[0];
        start.hStdOutput = handles[1];
        start.hStdError = handles[2];
        PROCESS_INFORMATION process = {};
        std::wstring where = wide_of(folder);
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           folder.empty() ? nullptr : where.c_str(), &start, &process)) {
            DWORD code = 0;
            if (WaitForSingleObject(process.hProcess, limit_ms) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 124);
                WaitForSingleObject(process.hProcess, INFINITE);
            }
            GetExitCodeProcess(process.hProcess, &code);
            // A crash ends a Windows program with an exception code, not an
            // exit; an exit status is seen in its low byte, as by the shell.
            status = code >= 0xC0000000u && code < 0xFFFFFF00u ? -1 : static_cast<int>(code & 0xFF);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            status = 127;
        }
        for (auto& [name, value] : saved)
            SetEnvironmentVariableW(name.c_str(), value == std::wstring(1, L'\0') ? nullptr : value.c_str());
    }
    for (HANDLE h : opened) CloseHandle(h);
    return status;
}

double thread_cpu_ms()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto ms = [](FILETIME t) { return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

long peak_kb()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace

std::string make_temp_dir(const std::string& tag)
{
    if (temp_dirs.empty()) std::atexit(remove_temp_dirs);
    static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId()};
    for (int tries = 0; tries < 100; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        fs::path dir = fs::temp_directory_path() / path_of("fennrow-" + tag + "-" + name);
        std::error_code ec;
        if (fs::create_directory(dir, ec)) {
            temp_dirs.push_back(utf8_of(dir.generic_u8string()));
            return temp_dirs.back();
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

std::string sjis(const std::string& utf8, bool crlf)
{
    const auto& codes = sjis_codes();
    std::string out;
    for (size_t p = 0; p < utf8.size();) {
        char32_t c = next_utf8(utf8, p);
        if (crlf && c == U'\n') out += '\r';
        auto code = codes.find(c);
        if (code == codes.end()) throw std::runtime_error("text does not convert to CP932: " + utf8);
        out += code->second;
    }
    return out;
}

int run_command(const std::string& command)
{
    std::vector<shell_word> words;
    if (!split_words(command, words)) {
        std::fprintf(stderr, "run_command: beyond the tests' shell: %s\n", command.c_str());
        return -1;
    }
    std::string folder;
    int status = 0;
    std::vector<shell_word> simple;
    for (size_t i = 0; i <= words.size(); ++i) {
        if (i < words.size() && !(words[i].op && words[i].text == "&&")) {
            simple.push_back(words[i]);
            continue;
        }
        status = run_simple(simple, folder);
        if (status != 0) return status;
        simple.clear();
    }
    return status;
}

// Windows cannot fork: the call runs in this process, its processor time is
// this thread's, and its peak is how far it raised the process's peak
// working set (a peak an earlier case already reached reads as none).
call_cost measure_call(const std::function<long()>& call)
{
    call_cost cost;
    double cpu_before = thread_cpu_ms();
    long peak_before = peak_kb();
    cost.result = call();
    cost.cpu_ms = thread_cpu_ms() - cpu_before;
    cost.peak_kb = peak_kb() - peak_before;
    cost.finished = true;
    return cost;
}
