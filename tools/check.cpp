// fennrow-check: reads a story's scripts with the game's own loader and walks
// them with the text flow's own steps, without drawing, and reports what an
// author would otherwise find only by reading: bytes that are not Shift-JIS,
// commands and ruby groups the game cannot read, files that are missing or do
// not decode, columns that wrap, pages that overflow, clicks that change
// nothing and a story that never ends. One line per finding, in the form
// compilers use (FILE:LINE:COLUMN: error|warning: ...), then a summary.
// Exit code 0 without errors, 1 with errors, 2 when the folder cannot be read.
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text/sjis.h"
#include "script/script.h"
#include "shell/engine_state.h"

namespace fs = std::filesystem;

constexpr char first_script_path[] = "data/000_0001.txt";
constexpr int most_remnant = 3;        // a wrap that leaves this many characters or fewer leaves a remnant
constexpr int most_quoted = 24;        // characters of a quote before it is cut with "…"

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
static std::vector<script_report> scripts;
static std::vector<std::string> script_queue;
static std::set<std::string> queued;
static std::map<std::string, bool> decodes;   // asset path: whether the game can read it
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

// The cells from first up to (not including) last, the line end or the end of
// the script, in UTF-8, cut with "…" after most_quoted characters.
static std::string quote(int first, int last)
{
    std::string text = "\"";
    int count = 0;
    for (int pos = first; pos < last && !at_script_end(pos) && !is_line_end(pos); pos++) {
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
        if (pos < script_end && is_line_end(pos)) {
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

// A file under data/ whose name differs from path's only in letter case.
static std::string same_name_but_case(const char* path)
{
    std::string wanted = fs::path(path).filename().string();
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("data", ec)) {
        std::string name = e.path().filename().string();
        if (name.size() == wanted.size() &&
            std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return "data/" + name;
    }
    return "";
}

static bool begins_with(const char* text, const char* prefix, bool any_case)
{
    size_t n = std::strlen(prefix);
    return any_case ? strncasecmp(text, prefix, n) == 0 : std::strncmp(text, prefix, n) == 0;
}

// The command at pos, whose 14 cells the script holds. Returns 1 when it
// switches the story to another script that opens (the game restarts there).
static int check_command(int pos, std::string& switch_target)
{
    command_total++;
    std::string text = quote(pos, pos + command_cells);
    // The closing cell may be missing at the very end of the script: it is never read.
    for (int i = 1; i < command_cells && !at_script_end(pos + i); i++)
        if (is_line_end(pos + i)) {
            note(pos, true, "command cut short by a line end: " + text);
            return 0;
        }
    command_fields command = read_command(pos);
    const char* extension = command_extension(command.type);
    if (!extension) {
        std::string message = "unknown type code \"" + std::string(command.type) + "\" in " + text;
        if (at_script_end(pos + command_cells - 1) || script_cells[pos + command_cells - 1].lead != ']')
            for (int i = 9; i < command_cells - 1; i++)
                if (script_cells[pos + i].lead == ']') {
                    message += ": the name must have exactly 8 characters";
                    break;
                }
        note(pos, true, message);
        return 0;
    }
    if (!*extension) {
        if (!is_screen_effect(command.name) && !is_channel_command(command.name))
            note(pos, true, "unknown effect \"" + std::string(command.name) + "\" in " + text);
        return 0;
    }
    char path[text_buffer_size];
    command_file(command, path);
    if (!file_exists(path)) {
        std::string message = "missing file " + std::string(path) + " named by " + text;
        std::string near = same_name_but_case(path);
        if (!near.empty()) message += " (there is " + near + ": names are case-sensitive)";
        note(pos, true, message);
        return 0;
    }
    if (!file_decodes(path, extension)) {
        bool picture = std::strcmp(extension, "jpg") == 0;
        note(pos, true, std::string(path) + " is no " + (picture ? "picture" : "sound") + " the game can decode");
        return 0;
    }
    if (std::strcmp(extension, "txt") == 0) {
        if (queued.insert(path).second) script_queue.push_back(path);
        switch_target = path;
        return 1;
    }
    if (std::strcmp(extension, "jpg") != 0 && !plays_as_music(command.type, command.name)) {
        if (begins_with(command.name, "BGM_", false))
            note(pos, false, "music \"" + std::string(command.name) + "\" under \"" + command.type +
                                 "\" plays once as a sound effect, not as looping music");
        else if (begins_with(command.name, "BGM_", true))
            note(pos, false, "\"" + std::string(command.name) +
                                 "\" plays as a sound effect: only a name beginning \"BGM_\" in capitals plays as music");
    }
    return 0;
}

// The ruby group at pos, whose 4 cells the script holds.
static void check_ruby(int pos)
{
    std::string text = quote(pos, pos + ruby_group_cells + 1);
    for (int i = 1; i < ruby_group_cells; i++)
        if (is_line_end(pos + i)) {
            note(pos, true, "ruby group cut short by a line end: " + text);
            return;
        }
    if (script_cells[pos + 2].lead == '}')
        note(pos, true, "ruby group " + text + " has one character: a group is \"{\", two characters and a closing one");
    else if (script_cells[pos + 3].lead != '}' && !at_script_end(pos + 4) && script_cells[pos + 4].lead == '}')
        note(pos, true, "ruby group " + text + " has three characters: a group is \"{\", two characters and a closing one");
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
    auto end_walk = [&](walk_end end, int at) {
        report_wrap(0);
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
    // script, which ends the walk there.
    auto switches_script = [&](int at) {
        std::string target;
        if (!check_command(at, target)) return false;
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
                    if (switches_script(pos)) return;
                    pos += command_cells;
                } else if (step == click_step) {
                    click_pos = pos++;
                    page_waited = true;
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
                if (switches_script(pos)) return;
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
            if (step == glyph_step && !text_seen) {
                note(pos, false, "never shown: " + why + " before it: " + quote(pos, script_end));
                text_seen = true;
            }
            pos++;
        }
    }
}

static void check_script(const std::string& path)
{
    current_script = path;
    script_report report;
    report.path = path;
    long size = file_size(path.c_str());
    int file = file_open(path.c_str(), 0);
    if (file <= 0) {
        findings.push_back({path, 0, 0, true, "the script cannot be opened"});
        report.end = reached_story_end;   // nothing to walk; the missing file is the finding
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
        check_rest(report.end_pos + command_cells, "the story goes on with " + report.switch_target + where);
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
                                "the story goes back to " + s->switch_target + " and never reaches \"■\""});
            return;
        }
        const script_report* next = nullptr;
        for (const script_report& r : scripts)
            if (r.path == s->switch_target) next = &r;
        s = next;
    }
}

static void usage()
{
    std::fprintf(stderr, "usage: fennrow-check [--werror] [DIR]\n"
                         "  checks DIR/data/000_0001.txt and every script it switches to (DIR: the current folder)\n");
    std::exit(2);
}

int main(int argc, char** argv)
{
    bool werror = false;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--werror") werror = true;
        else if (arg.rfind("-", 0) == 0 || !dir.empty()) usage();
        else dir = arg;
    }
    std::error_code ec;
    if ((!dir.empty() && chdir(dir.c_str()) != 0) || !fs::is_directory("data", ec)) {
        std::fprintf(stderr, "fennrow-check: cannot read %s/data\n", dir.empty() ? "." : dir.c_str());
        return 2;
    }
    std::string prefix = dir.empty() || dir == "." ? "" : (dir.back() == '/' ? dir : dir + "/");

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
    for (const finding& f : findings) {
        bool error = f.error || werror;
        (error ? errors : warnings)++;
        if (f.line > 0) std::printf("%s%s:%d:%d: %s: %s\n", prefix.c_str(), f.script.c_str(), f.line, f.column,
                                    error ? "error" : "warning", f.message.c_str());
        else std::printf("%s%s: %s: %s\n", prefix.c_str(), f.script.c_str(), error ? "error" : "warning", f.message.c_str());
    }
    std::printf("%zu %s, %d %s, %d %s, %d %s, %d %s\n", scripts.size(), scripts.size() == 1 ? "script" : "scripts",
                page_total, page_total == 1 ? "page" : "pages", command_total, command_total == 1 ? "command" : "commands",
                errors, errors == 1 ? "error" : "errors", warnings, warnings == 1 ? "warning" : "warnings");
    return errors ? 1 : 0;
}
