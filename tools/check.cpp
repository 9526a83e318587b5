// fennrow-check: reads a story's scripts with the game's own loader and walks
// them with the text flow's own steps, without drawing, and reports what an
// author would otherwise find only by reading: bytes that are not Shift-JIS,
// commands and ruby groups the game cannot read, files that are missing or do
// not decode, columns that wrap, pages that overflow, clicks that change
// nothing, text covered or overprinted in the middle of a page, the game's
// fixed pictures missing and a story that never ends. One line per finding,
// in the form compilers use (FILE:LINE:COLUMN: error|warning: ...), then a summary.
// Exit code 0 without errors, 1 with errors, 2 when the folder cannot be read.
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/text/sjis.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "tools/story_text.h"

namespace fs = std::filesystem;

constexpr char first_script_path[] = "data/000_0001.txt";
constexpr int most_remnant = 3;        // a wrap that leaves this many characters or fewer leaves a remnant
constexpr int most_quoted = 24;        // characters of a quote before it is cut with "…"
constexpr int screen_width = 800, screen_height = 600;
constexpr int name_cells = 8;          // a command's name: the cells after "["
constexpr int closing_cell = command_cells - 1;
constexpr int most_bracket_search = 24; // how far a "]" is looked for when a command's name is too long

// The pictures the game loads by fixed names, and what the reader misses without each.
struct fixed_picture {
    const char* path;
    const char* without;
};
constexpr fixed_picture fixed_pictures[] = {
    {"data/frame_nomal.png", "no frame behind the text: the text is drawn straight on the picture"},
    {"data/fademask.png", "every \"jp1\" picture comes as a hard cut, with no wipe"},
    {"data/fill_black.png", "\"curtain1\" and \"fill_blk\" show no curtain, only the screen as it was"},
    {"data/system_left.png", "the system menu opens as a blurred screen with no items to see"},
    {"data/yes_no_dialog.png", "the yes/no dialog shows its question with no buttons to see"},
    {"data/save_menu.png", "the save screen shows its slots with no frames and no back button to see"},
    {"data/load_menu.png", "the load screen shows its slots with no frames and no back button to see"},
    {"data/history.jpg", "the history view shows its pages with no picture and no buttons to see"},
};

// Effects that end on a plain screen: what the page showed before them is covered.
constexpr const char* covering_effects[] = {"white_01", "white_02", "black_01", "black_02", "curtain1", "fill_blk"};
constexpr char redraw_effect[] = "txtwrite";   // draws the page's text again

// Full-width brackets typed where a command or a ruby group was meant.
struct full_width_bracket {
    unsigned code;
    const char* meant;
};
constexpr full_width_bracket full_width_brackets[] = {
    {0x816D, "a command begins with the half-width \"[\""},    // ［
    {0x816E, "a command ends with the half-width \"]\""},      // ］
    {0x816F, "a ruby group begins with the half-width \"{\""}, // ｛
    {0x8170, "a ruby group ends with the half-width \"}\""},   // ｝
};
// Closing cells of a ruby group that read as meant: brackets, not story text.
constexpr unsigned ruby_closings[] = {'}', ']', ')', 0x8170, 0x816E, 0x816A, 0x8176};

struct finding {
    std::string script;
    int line, column;
    bool error;
    std::string message;
};

// What a script's walk ended at.
enum walk_end { reached_story_end, reached_script_end, switched_script };

struct script_report {
    std::string path;
    walk_end end = reached_script_end;
    std::string switch_target;         // switched_script: the script the story goes on with
    int end_line = 1, end_column = 1;  // where the walk ended
    int end_pos = 1;                   // the same as a cell, while the script is loaded
};

static std::vector<finding> findings;
static std::vector<finding> folder_findings;   // about the story folder, at no line: printed first
static std::string shown_dir;                  // the folder as the author named it, "." without one
static bool bare_line_ends = false;            // the script being checked has no CR LF: the game sees no line end in it
static std::vector<script_report> scripts;
static std::vector<std::string> script_queue;
static std::set<std::string> queued;
static std::map<std::string, bool> decodes;   // asset path: whether the game can read it
static std::set<std::string> checked_sizes;   // pictures whose size was checked (once each)
static int page_total = 0;
static int command_total = 0;

// The script being checked: its path and each cell's line and column, from 1.
static std::string current_script;
static std::vector<int> line_of, column_of;

static void note(int pos, bool error, const std::string& message)
{
    pos = std::clamp(pos, 1, static_cast<int>(line_of.size()) - 1);
    findings.push_back({current_script, line_of[pos], column_of[pos], error, message});
}

static bool is_line_end(int pos) { return cell_code(script_cells[pos]) == column_end; }
// A line end as an editor sees it: CR LF, or an LF or CR alone (which the game draws as a character).
static bool ends_line(int pos)
{
    unsigned char lead = script_cells[pos].lead;
    return is_line_end(pos) || lead == 0x0A || lead == 0x0D;
}

// A path of the game's, its Shift-JIS characters in UTF-8 and any byte that
// is none as \xNN, so that every message can be read.
static std::string shown(const std::string& path)
{
    std::string out;
    for (size_t i = 0; i < path.size(); i++) {
        unsigned char b = static_cast<unsigned char>(path[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        if (i + 1 < path.size()) {
            char pair[3] = {path[i], path[i + 1], '\0'};
            std::u32string one = sjis_to_utf32(pair);
            if (one.size() == 1 && one[0] != replacement_char) {
                out += utf8_of(one[0]);
                i++;
                continue;
            }
        }
        char single[2] = {path[i], '\0'};
        std::u32string kana = sjis_to_utf32(single);
        if (kana.size() == 1 && kana[0] != replacement_char) {
            out += utf8_of(kana[0]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// The cells from first up to (not including) last, the line end or the end of
// the script, in UTF-8, cut with "…" after most_quoted characters.
static std::string quote(int first, int last)
{
    std::string text = "\"";
    int count = 0;
    for (int pos = first; pos < last && !at_script_end(pos) && !ends_line(pos); pos++) {
        if (count++ == most_quoted) {
            text += "…";
            break;
        }
        text += sjis_to_utf8(reinterpret_cast<const char*>(&script_cells[pos].lead));
    }
    return text + "\"";
}

static std::string hex_byte(unsigned b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b & 0xFF);
    return text;
}

// Line and column of every cell of the loaded script, and of the place after it.
static void locate_cells()
{
    line_of.assign(static_cast<size_t>(script_end) + 1, 1);
    column_of.assign(static_cast<size_t>(script_end) + 1, 1);
    int line = 1, column = 1;
    for (int pos = 1; pos <= script_end; pos++) {
        line_of[pos] = line;
        column_of[pos] = column;
        if (pos < script_end && ends_line(pos)) {
            line++;
            column = 1;
        } else {
            column++;
        }
    }
}

// Every cell must be a Shift-JIS character, and a line end CR LF.
static void check_bytes()
{
    for (int pos = 1; !at_script_end(pos); pos++) {
        const script_cell& cell = script_cells[pos];
        if (cell.lead == 0x0D) {
            if (cell.trail != 0x0A) note(pos, true, "a CR without LF: line ends must be CR LF");
        } else if (cell.lead == 0x0A) {
            note(pos, true, "an LF without CR: line ends must be CR LF");
        } else if (cell.lead < 0x20 || cell.lead == 0x7F) {
            note(pos, true, "control character " + hex_byte(cell.lead) + " would be drawn as a character");
        } else if (sjis_to_utf32(reinterpret_cast<const char*>(&cell.lead)).find(replacement_char) !=
                   std::u32string::npos) {
            if (cell.trail == 0) note(pos, true, "byte " + hex_byte(cell.lead) + " is not Shift-JIS");
            else note(pos, true, "bytes " + hex_byte(cell.lead) + " " + hex_byte(cell.trail) + " are not Shift-JIS");
        }
    }
}

// Whether the game can read the file: load_image or load_sound give a handle,
// or the script opens. Each file is tried once.
static bool file_decodes(const char* path, const char* extension)
{
    auto known = decodes.find(path);
    if (known != decodes.end()) return known->second;
    bool ok;
    if (std::strcmp(extension, "jpg") == 0) {
        int image = load_image(path, 0);
        ok = image != -1;
        delete_handle(image);
    } else if (std::strcmp(extension, "txt") == 0) {
        ok = true;   // a script is checked as a script of its own
    } else {
        int sound = load_sound(path, 3, -1);
        ok = sound != -1;
        delete_handle(sound);
    }
    decodes[path] = ok;
    return ok;
}

static bool file_exists(const char* path)
{
    int file = file_open(path, 0);
    if (file <= 0) return false;
    file_close(file);
    return true;
}

static bool same_letters(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// A file under data/ that is likely the one path meant: the same name in
// other letter case, with another extension, or written in UTF-8 where the
// game looks for Shift-JIS. Returns its path and how it differs, or "".
static std::string similar_file(const std::string& path, std::string* how)
{
    fs::path wanted(path);
    std::string wanted_name = wanted.filename().string(), wanted_stem = wanted.stem().string();
    std::string wanted_utf8 = sjis_to_utf8(wanted_name.c_str());
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator("data", ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (name != wanted_name && same_letters(name, wanted_name)) {
            *how = "case";
            return "data/" + name;
        }
    for (const std::string& name : names)
        if (name != wanted_name && wanted_utf8 != wanted_name && name == wanted_utf8) {
            *how = "utf8";
            return "data/" + name;
        }
    for (const std::string& name : names)
        if (name != wanted_name && same_letters(fs::path(name).stem().string(), wanted_stem)) {
            *how = "extension";
            return "data/" + name;
        }
    return "";
}

// What a missing file's message adds when a similar file is there.
static std::string did_you_mean(const std::string& path)
{
    std::string how;
    std::string near = similar_file(path, &how);
    if (near.empty()) return "";
    if (how == "case") return " (did you mean " + near + "? names are case-sensitive)";
    if (how == "utf8")
        return " (did you mean " + near + "? its name is written in UTF-8, the game looks for it in Shift-JIS: "
               "use ASCII letters, digits and \"_\" in names)";
    bool picture = fs::path(path).extension() == ".jpg";
    return " (did you mean " + near + "? the game reads " + shown(path) + ": rename the file" +
           (picture ? "; its contents, not its name, decide whether it is PNG, JPEG or BMP)" : ")");
}

static bool begins_with(const char* text, const char* prefix, bool any_case)
{
    size_t n = std::strlen(prefix);
    return any_case ? strncasecmp(text, prefix, n) == 0 : std::strncmp(text, prefix, n) == 0;
}

// The size of the picture in a file the game can decode; false when it cannot.
static bool picture_size(const char* path, int* width, int* height)
{
    int image = load_image(path, 0);
    if (image == -1) return false;
    std::vector<uint32_t> pixels;
    bool known = headless_read_pixels(image, pixels, width, height) == 0;
    delete_handle(image);
    return known;
}

// When the command at pos is not 14 cells because its name is not 8
// characters: the hint that says so, from the first "]" on its line.
static std::string name_length_hint(int pos)
{
    for (int i = 1; i < most_bracket_search && !at_script_end(pos + i) && !ends_line(pos + i); i++)
        if (script_cells[pos + i].lead == ']') {
            int length = i - 5;   // "[", the name, a separator, 3 type cells, "]"
            if (i == closing_cell || length < 1) return "";
            return ": the name must have exactly 8 characters (" + quote(pos + 1, pos + 1 + length) + " has " +
                   std::to_string(length) + ")";
        }
    return "";
}

// What a command does to the text on the page before it.
enum command_effect {
    leaves_text,      // sound, a switch of the frame or the dimming, or a command that does nothing
    covers_text,      // a picture, or an effect that ends on a plain screen
    redraws_text,     // "txtwrite"
    goes_to_script,   // "txt" to a script that opens: the story goes on there
};

// The command at pos, whose 14 cells the script holds; what it does to the
// page, and for a switch the script it names.
static command_effect check_command(int pos, std::string& switch_target)
{
    command_total++;
    std::string text = quote(pos, pos + command_cells);
    // The closing cell may be missing at the very end of the script: it is never read.
    for (int i = 1; i < command_cells && !at_script_end(pos + i); i++)
        if (ends_line(pos + i)) {
            std::string hint = name_length_hint(pos);
            if (!hint.empty()) note(pos, true, "command " + text + " is not 14 characters" + hint);
            else note(pos, true, "command cut short by a line end: " + text);
            return leaves_text;
        }
    for (int i = 1; i <= name_cells && !at_script_end(pos + i); i++)
        if (script_cells[pos + i].trail != 0) {
            note(pos, true, "the name in " + text + " has characters beyond ASCII: the game keeps one byte of each "
                            "and looks for a file it cannot find: use ASCII letters, digits and \"_\" in names");
            return leaves_text;
        }
    command_fields command = read_command(pos);
    const char* extension = command_extension(command.type);
    if (!extension) {
        note(pos, true, "unknown type code \"" + shown(command.type) + "\" in " + text + name_length_hint(pos));
        return leaves_text;
    }
    if (!*extension) {
        if (!is_screen_effect(command.name) && !is_channel_command(command.name)) {
            note(pos, true, "unknown effect \"" + shown(command.name) + "\" in " + text + name_length_hint(pos));
            return leaves_text;
        }
        for (const char* effect : covering_effects)
            if (std::strcmp(command.name, effect) == 0) return covers_text;
        return std::strcmp(command.name, redraw_effect) == 0 ? redraws_text : leaves_text;
    }
    char path[text_buffer_size];
    command_file(command, path);
    if (!file_exists(path)) {
        note(pos, true, "missing file " + shown(path) + " named by " + text + did_you_mean(path));
        return leaves_text;
    }
    if (!file_decodes(path, extension)) {
        bool picture = std::strcmp(extension, "jpg") == 0;
        note(pos, true, shown(path) + " is no " + (picture ? "picture" : "sound") + " the game can decode");
        return leaves_text;
    }
    if (std::strcmp(extension, "txt") == 0) {
        if (queued.insert(path).second) script_queue.push_back(path);
        switch_target = path;
        return goes_to_script;
    }
    if (std::strcmp(extension, "jpg") == 0) {
        int width = 0, height = 0;
        if (checked_sizes.insert(path).second && picture_size(path, &width, &height) &&
            (width != screen_width || height != screen_height))
            note(pos, false, shown(path) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                                 ", not 800 x 600: " +
                                 (width < screen_width || height < screen_height
                                      ? "the picture before it stays in sight to the right and below"
                                      : "only its top-left 800 x 600 is seen"));
        return covers_text;
    }
    if (!plays_as_music(command.type, command.name)) {
        if (begins_with(command.name, "BGM_", false))
            note(pos, false, "music \"" + std::string(command.name) + "\" under \"" + command.type +
                                 "\" plays once as a sound effect, not as looping music");
        else if (begins_with(command.name, "BGM_", true))
            note(pos, false, "\"" + std::string(command.name) +
                                 "\" plays as a sound effect: only a name beginning \"BGM_\" in capitals plays as music");
    }
    return leaves_text;
}

// The ruby group at pos, whose 4 cells the script holds.
static void check_ruby(int pos)
{
    std::string text = quote(pos, pos + ruby_group_cells + 1);
    for (int i = 1; i < ruby_group_cells; i++)
        if (ends_line(pos + i)) {
            note(pos, true, "ruby group cut short by a line end: " + text);
            return;
        }
    if (script_cells[pos + 2].lead == '}') {
        note(pos, true, "ruby group " + text + " has one character: a group is \"{\", two characters and a closing one");
        return;
    }
    if (script_cells[pos + 3].lead != '}' && !at_script_end(pos + 4) && script_cells[pos + 4].lead == '}') {
        note(pos, true, "ruby group " + text + " has three characters: a group is \"{\", two characters and a closing one");
        return;
    }
    if (!code_listed(ruby_closings, cell_code(script_cells[pos + 3])) &&
        !code_listed(ruby_closings, script_cells[pos + 3].lead)) {
        note(pos, false, "ruby group " + quote(pos, pos + ruby_group_cells) + " has no closing \"}\": " +
                             quote(pos + 3, pos + 4) + " is taken as its closing character and never drawn");
        return;
    }
    int after = pos + ruby_group_cells;
    if (!bare_line_ends && (at_script_end(after) || ends_line(after) || cell_code(script_cells[after]) == story_end_marker))
        note(pos, false, "the reading " + quote(pos + 1, pos + 3) + " of " + quote(pos, after) +
                             " has no character after it: it is drawn beside an empty place");
}

// A drawn character that is likely a mistake: a full-width bracket meant as
// a command's or a group's, or half-width letters and kana, drawn narrow and
// upright. Runs of half-width characters are reported once, at their start.
static void check_glyph(int pos)
{
    unsigned code = cell_code(script_cells[pos]);
    for (const full_width_bracket& b : full_width_brackets)
        if (b.code == code) {
            note(pos, false, "full-width " + quote(pos, pos + 1) + " is drawn as a character: " + b.meant);
            return;
        }
    auto half_width = [](int at) {
        unsigned char lead = script_cells[at].lead;
        return script_cells[at].trail == 0 && (std::isalpha(lead) || (lead >= 0xA1 && lead <= 0xDF));
    };
    if (!half_width(pos) || (pos > 1 && half_width(pos - 1))) return;
    int end = pos;
    while (!at_script_end(end) && half_width(end)) end++;
    bool kana = script_cells[pos].lead >= 0x80;
    note(pos, false, quote(pos, end) + (kana ? " is half-width kana" : " is in ASCII letters") +
                         ": drawn narrow and upright in the column; write " +
                         (kana ? "full-width katakana" : "full-width letters (\"ＡＢＣ\")"));
}

// The end of the story at pos: "■", the end of the script, or a command or
// group cut off by it.
static void check_cut_off(int pos)
{
    if (at_script_end(pos)) return;
    unsigned char lead = script_cells[pos].lead;
    if (lead == '[') note(pos, true, "command cut short by the end of the script: " + quote(pos, pos + command_cells));
    if (lead == '{') note(pos, true, "ruby group cut short by the end of the script: " + quote(pos, pos + ruby_group_cells));
}

// Whether the script at path covers the screen before it draws its first
// character: it begins with markers and commands, one of them a picture or
// an effect that ends on a plain screen. Read from its bytes, as the store
// holds the script being walked.
static bool begins_with_cover(const std::string& path)
{
    std::string bytes;
    std::ifstream in(path, std::ios::binary);
    char c;
    while (bytes.size() < 4096 && in.get(c)) bytes += c;
    const std::string markers[] = {"\x81\xA3", "\x81\x9A", "\x81\x9C"};   // ▲ ★ ●
    for (size_t at = 0; at < bytes.size();) {
        bool marker = false;
        for (const std::string& m : markers)
            if (bytes.compare(at, 2, m) == 0) marker = true;
        if (marker) {
            at += 2;
            continue;
        }
        if (bytes[at] != '[' || at + command_cells > bytes.size()) return false;
        std::string name = bytes.substr(at + 1, name_cells), type = bytes.substr(at + 10, 3);
        for (char k : bytes.substr(at, command_cells))
            if (static_cast<unsigned char>(k) >= 0x80 || k == '\r' || k == '\n') return false;
        if (type == "jpg" || type == "jp1" || type == "jp2" || type == "jp3") return true;
        if (type == "com")
            for (const char* effect : covering_effects)
                if (name == effect) return true;
        at += command_cells;
    }
    return false;
}

// A wrap whose end is not yet known: where the line goes on in the next column.
struct open_wrap {
    int pos = 0;        // 0: none
};

// Lays the loaded script out page by page from cell 1, as the text flow does
// after a script is loaded, and reports wraps, remnants, overflowing pages and
// clicks that change nothing. Commands and ruby groups are checked on the way.
static void walk_script(script_report& report)
{
    int pos = 1;
    int page = page_total + 1;  // pages are numbered through the story, scripts in the order it reaches them
    int click_pos = 0;          // a "▲" with nothing shown since; 0: none
    bool page_waited = false;   // the page has a "▲" on it: the reader stops on it even if a switch leaves it
    int wrap_pos = 0;           // the first cell of a line's continuation in this column; 0: none
    int wrap_after = 0;         // how many characters the column before it took
    int column_chars = 0;
    bool column_full = false;   // the column ended because no place was left

    auto report_wrap = [&](int remnant) {
        if (!wrap_pos) return;
        if (remnant >= 1 && remnant <= most_remnant)
            note(wrap_pos, false, "the column wraps here and leaves " + quote(wrap_pos, script_end) + " (" +
                                      std::to_string(remnant) + (remnant == 1 ? " character" : " characters") +
                                      ") alone at the top of the next column");
        else
            note(wrap_pos, false, "the column wraps here after " + std::to_string(wrap_after) +
                                      " characters: " + quote(wrap_pos, script_end) + " goes on in the next column");
        wrap_pos = 0;
    };
    int page_first = pos;       // the cell the page began at
    bool page_text = false;     // a character is drawn on the page
    bool text_visible = false;  // a character drawn on the page is on screen: no picture or effect covered it since
    bool unread_text = false;   // a character is drawn since the last wait for the reader
    // Pictures and effects that cover text the reader was not waited for,
    // reported at the page's end unless a "txtwrite" after them draws the text again.
    std::vector<std::pair<int, std::string>> covers;
    auto report_covers = [&]() {
        for (const auto& [at, message] : covers) note(at, false, message);
        covers.clear();
    };
    auto end_walk = [&](walk_end end, int at) {
        report_wrap(0);
        report_covers();
        report.end = end;
        report.end_line = line_of[std::min(at, script_end)];
        report.end_column = column_of[std::min(at, script_end)];
        report.end_pos = at;
        // The last page waits at its end like any other, unless the story
        // ended with the page before it: what follows is empty pages. A page
        // left by a script switch has no end: the new script's first page is
        // laid over it; it counts when the reader stopped on it at a "▲".
        if (end == switched_script ? page_waited : at != page_first) page_total++;
    };
    // Checks the command at pos; 1 when it switches the story to another
    // script, which ends the walk there. In the middle of a page (in_page),
    // what the command does to the text before it is noted.
    auto switches_script = [&](int at, bool in_page) {
        std::string target;
        command_effect effect = check_command(at, target);
        std::string text = quote(at, at + command_cells);
        std::string where = " in the middle of page " + std::to_string(page);
        if (in_page && effect == covers_text) {
            if (unread_text)
                covers.push_back({at, text + where + " covers the text drawn since the last wait for the reader: it is "
                                                     "gone before it can be read (a \"▲\" before the command waits)"});
            text_visible = false;
        }
        if (effect == redraws_text) {
            covers.clear();
            text_visible = page_text;
        }
        if (effect != goes_to_script) return false;
        if (in_page && text_visible && !begins_with_cover(target))
            note(at, false, text + where + ": " + shown(target) +
                                " begins on this page and draws its text over the text before it");
        end_walk(switched_script, at);
        report.switch_target = target;
        return true;
    };

    for (int x = first_column_x;; x = first_column_x) {
        for (; x >= last_column_x; x -= column_step) {
            column_chars = 0;
            column_full = false;
            int y = first_row_y;
            for (;;) {
                flow_step step = text_flow_step(pos, y);
                if (step == story_end_step) {
                    check_cut_off(pos);
                    if (click_pos) note(click_pos, false, "\"▲\" right before the end of the story: its click changes nothing");
                    bool story_end = !at_script_end(pos) && cell_code(script_cells[pos]) == story_end_marker;
                    end_walk(story_end ? reached_story_end : reached_script_end, pos);
                    return;
                }
                if (step == command_step) {
                    click_pos = 0;
                    if (switches_script(pos, true)) return;
                    pos += command_cells;
                } else if (step == click_step) {
                    click_pos = pos++;
                    page_waited = true;
                    unread_text = false;
                } else if (step == no_op_step || step == pause_step) {
                    pos++;
                } else if (step == ruby_step) {
                    check_ruby(pos);
                    click_pos = 0;
                    pos += ruby_group_cells;
                } else if (step == column_end_step) {
                    report_wrap(column_chars);
                    pos++;
                    break;
                } else if (step == glyph_step) {
                    check_glyph(pos);
                    page_text = text_visible = unread_text = true;
                    column_chars++;
                    click_pos = 0;
                    pos++;
                    y += row_step;
                    if (y > last_row_y) {
                        column_full = true;
                        break;
                    }
                } else {   // column_full_step
                    column_full = true;
                    break;
                }
            }
            if (!column_full) continue;
            // The column is full: what follows its last character goes on in
            // the next column, or a line end there ends that column empty.
            if (wrap_pos) report_wrap(0);
            int next = pos;
            while (int n = trailing_cells(next)) next += n;
            flow_step s = text_flow_step(next, first_row_y);
            if (s == column_end_step)
                note(next, false, "the line fills its column to the last row, so this line end leaves the next column empty");
            else if (s == glyph_step || s == ruby_step) {
                wrap_pos = next;
                wrap_after = column_chars;
            }
        }

        // Page end: the page waits for the reader, then the commands and
        // markers after it run before the next page begins.
        page_total++;
        page_waited = false;
        report_covers();
        if (wrap_pos && column_full) {
            note(wrap_pos, false, "page " + std::to_string(page) + " overflows sixteen columns: it breaks here and " +
                                      quote(wrap_pos, script_end) + " goes on at the top of page " +
                                      std::to_string(page + 1));
            wrap_pos = 0;
        }
        if (click_pos) note(click_pos, false, "\"▲\" right before the end of page " + std::to_string(page) +
                                                  ": its click changes nothing, the page waits again");
        click_pos = 0;
        bool shown_since_wait = false;
        for (;;) {
            flow_step step = text_flow_step(pos, first_row_y);
            if (step == command_step) {
                shown_since_wait = true;
                if (switches_script(pos, false)) return;
                pos += command_cells;
            } else if (step == click_step) {
                if (!shown_since_wait)
                    note(pos, false, "\"▲\" right after the end of page " + std::to_string(page) +
                                         ": its click changes nothing, the page waits again");
                shown_since_wait = false;
                pos++;
            } else if (step == no_op_step || step == pause_step) {
                pos++;
            } else {
                break;
            }
        }
        page++;
        page_first = pos;
        page_text = text_visible = unread_text = false;
    }
}

// Checks what the walk never reached, after "■" or a script switch (why):
// the first text there is never shown, and a mistake in its commands and
// groups is still one.
static void check_rest(int pos, const std::string& why)
{
    bool text_seen = false;
    while (!at_script_end(pos)) {
        flow_step step = text_flow_step(pos, first_row_y);
        if (step == command_step) {
            std::string target;
            check_command(pos, target);
            pos += command_cells;
        } else if (step == ruby_step) {
            check_ruby(pos);
            pos += ruby_group_cells;
        } else if (step == story_end_step && cell_code(script_cells[pos]) != story_end_marker) {
            check_cut_off(pos);
            return;
        } else {
            if (step == glyph_step && !text_seen && !why.empty()) {
                note(pos, false, "never shown: " + why + " before it: " + quote(pos, script_end));
                text_seen = true;
            }
            pos++;
        }
    }
}

static bool read_bytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// A path as a shell word: as it is when it is plain, else in single quotes.
static std::string shell_word(const std::string& path)
{
    bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./-", c);
    });
    if (plain && !path.empty()) return path;
    std::string word = "'";
    for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// A script in UTF-8: one error at its start, with the command that converts it.
static void report_utf8(const std::string& path, bool bom)
{
    std::string name = fs::path(path).filename().string();
    std::error_code ec;
    std::string dir = shell_word(shown_dir);
    std::string command = fs::exists("story/" + name, ec)
                              ? "fennrow-story build " + dir
                              : "mkdir -p " + shell_word(shown_dir + "/story") + " && mv " +
                                    shell_word(shown_dir + "/" + path) + " " + shell_word(shown_dir + "/story/") +
                                    " && fennrow-story build " + dir;
    findings.push_back({path, 1, 1, true,
                        std::string("the script is UTF-8") + (bom ? " with a byte-order mark" : "") +
                            ", but the game reads only Shift-JIS: convert it with \"" + command + "\""});
}

// A script whose every line ends with an LF alone or a CR alone: each line
// end is reported on its own line, and the game sees no line end at all, so
// no page is laid out; its commands and groups are checked on a copy with
// CR LF line ends, each at its line. False for any other script.
static bool check_bare_line_ends(const std::string& path, const std::string& bytes)
{
    if (bytes.find("\r\n") != std::string::npos) return false;
    char bare = bytes.find('\n') != std::string::npos ? '\n' : bytes.find('\r') != std::string::npos ? '\r' : 0;
    if (!bare) return false;
    std::string copy;
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        std::string text = bytes.substr(line_start, i - line_start);
        int column = static_cast<int>(sjis_to_utf32(text.c_str()).size()) + 1;
        findings.push_back({path, line, column, true,
                            bytes[i] == '\n' ? "an LF without CR: line ends must be CR LF (the file's lines all end so)"
                                             : "a CR without LF: line ends must be CR LF (the file's lines all end so)"});
        copy += text + "\r\n";
        line++;
        line_start = i + 1;
    }
    copy += bytes.substr(line_start);
    fs::path temporary = fs::temp_directory_path() / ("fennrow-check-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << copy;
    }
    const std::u8string temporary_utf8 = temporary.u8string();   // the files family's paths are UTF-8
    int file = file_open(std::string(temporary_utf8.begin(), temporary_utf8.end()).c_str(), 0);
    bare_line_ends = true;
    if (file > 0) {
        read_script_file(file, static_cast<long>(copy.size()));
        file_close(file);
        locate_cells();
        check_bytes();
        check_rest(1, "");
    }
    bare_line_ends = false;
    std::error_code ec;
    fs::remove(temporary, ec);
    return true;
}

static void check_script(const std::string& path)
{
    current_script = path;
    script_report report;
    report.path = path;
    long size = file_size(path.c_str());
    int file = file_open(path.c_str(), 0);
    if (file <= 0) {
        findings.push_back({path, 0, 0, true, "the script cannot be opened" + did_you_mean(path)});
        report.end = reached_story_end;   // nothing to walk; the missing file is the finding
        scripts.push_back(report);
        return;
    }
    std::string bytes;
    bool bom = false;
    if (read_bytes(path, bytes) && looks_like_utf8(bytes, &bom)) {
        file_close(file);
        report_utf8(path, bom);
        report.end = reached_story_end;   // its characters are not the game's: nothing more to say
        scripts.push_back(report);
        return;
    }
    if (check_bare_line_ends(path, bytes)) {
        file_close(file);
        report.end = reached_story_end;   // no page to lay out: the line ends are the finding
        scripts.push_back(report);
        return;
    }
    long read = read_script_file(file, size);
    file_close(file);
    locate_cells();
    if (read < size)
        note(script_end, true, "the script is larger than the store: the game reads " + std::to_string(script_end - 1) +
                                   " characters and ignores the rest from here");
    check_bytes();
    walk_script(report);
    std::string where = " on line " + std::to_string(report.end_line);
    if (report.end == reached_story_end) check_rest(report.end_pos + 1, "the story ends at \"■\"" + where);
    if (report.end == switched_script)
        check_rest(report.end_pos + command_cells, "the story goes on with " + shown(report.switch_target) + where);
    scripts.push_back(report);
}

// The story from its first script: it must reach "■" on its way.
static void check_story_end()
{
    std::set<std::string> seen;
    const script_report* s = scripts.empty() ? nullptr : &scripts[0];
    while (s) {
        seen.insert(s->path);
        current_script = s->path;
        if (s->end == reached_story_end) return;
        if (s->end == reached_script_end) {
            findings.push_back({s->path, s->end_line, s->end_column, false,
                                "the story ends here without \"■\": the reader is left on empty pages"});
            return;
        }
        if (seen.count(s->switch_target)) {
            findings.push_back({s->path, s->end_line, s->end_column, false,
                                "the story goes back to " + shown(s->switch_target) + " and never reaches \"■\""});
            return;
        }
        const script_report* next = nullptr;
        for (const script_report& r : scripts)
            if (r.path == s->switch_target) next = &r;
        s = next;
    }
}

// The pictures the game loads by fixed names: each one missing, or that the
// game cannot decode, is an error of the folder.
static void check_fixed_pictures()
{
    for (const fixed_picture& picture : fixed_pictures) {
        if (!file_exists(picture.path))
            folder_findings.push_back({picture.path, 0, 0, true, std::string("missing: ") + picture.without});
        else if (!file_decodes(picture.path, "jpg"))
            folder_findings.push_back(
                {picture.path, 0, 0, true, std::string("no picture the game can decode: ") + picture.without});
    }
}

static void usage(FILE* to, int code)
{
    std::fprintf(to, "usage: fennrow-check [--werror] [DIR]\n"
                     "  checks DIR/data/000_0001.txt and every script it switches to (DIR: the current folder),\n"
                     "  and the game's fixed pictures in DIR/data\n"
                     "  --werror  every warning is an error\n"
                     "  --help, --version\n"
                     "  exit code: 0 no errors, 1 errors, 2 the folder cannot be read\n");
    std::exit(code);
}

int main(int argc, char** argv)
{
    bool werror = false;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help") usage(stdout, 0);
        if (arg == "--version") {
            std::printf("fennrow-check %s\n", FENNROW_VERSION);
            return 0;
        }
        if (arg == "--werror") werror = true;
        else if (arg.rfind("-", 0) == 0 || !dir.empty()) usage(stderr, 2);
        else dir = arg;
    }
    std::error_code ec;
    if ((!dir.empty() && chdir(dir.c_str()) != 0) || !fs::is_directory("data", ec)) {
        std::fprintf(stderr, "fennrow-check: cannot read %s/data\n", dir.empty() ? "." : dir.c_str());
        return 2;
    }
    std::string prefix = dir.empty() || dir == "." ? "" : (dir.back() == '/' ? dir : dir + "/");
    shown_dir = dir.empty() ? "." : (dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);

    check_fixed_pictures();
    queued.insert(first_script_path);
    script_queue.push_back(first_script_path);
    for (size_t i = 0; i < script_queue.size(); i++) check_script(script_queue[i]);
    check_story_end();

    std::stable_sort(findings.begin(), findings.end(), [](const finding& a, const finding& b) {
        if (a.script != b.script) {
            for (const std::string& s : script_queue) {
                if (s == a.script) return true;
                if (s == b.script) return false;
            }
        }
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    int errors = 0, warnings = 0;
    findings.insert(findings.begin(), folder_findings.begin(), folder_findings.end());
    for (const finding& f : findings) {
        bool error = f.error || werror;
        (error ? errors : warnings)++;
        std::string file = shown(f.script);
        if (f.line > 0) std::printf("%s%s:%d:%d: %s: %s\n", prefix.c_str(), file.c_str(), f.line, f.column,
                                    error ? "error" : "warning", f.message.c_str());
        else std::printf("%s%s: %s: %s\n", prefix.c_str(), file.c_str(), error ? "error" : "warning", f.message.c_str());
    }
    std::printf("%zu %s, %d %s, %d %s, %d %s, %d %s\n", scripts.size(), scripts.size() == 1 ? "script" : "scripts",
                page_total, page_total == 1 ? "page" : "pages", command_total, command_total == 1 ? "command" : "commands",
                errors, errors == 1 ? "error" : "errors", warnings, warnings == 1 ? "warning" : "warnings");
    return errors ? 1 : 0;
}
