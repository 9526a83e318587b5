// fennrow-replay: runs the game on the headless platform with scripted input,
// writing a trace, chosen frames as PNG and the engine state at the end.
// Exits with the game's exit code. With --proof-sheet it reads the story
// through by itself, turning each page as soon as it is complete, and writes
// every page as the reader saw it before the turn onto one sheet.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "shell/shell.h"

static std::string state_path;

// ---- the proof sheet ---------------------------------------------------------

// The sheet: pages shrunk by a quarter, five to a row in reading order, each
// with its label (script, line of its first character, page number) under it.
constexpr int proof_scale = 4;
constexpr int proof_cell_width = 800 / proof_scale;
constexpr int proof_cell_height = 600 / proof_scale;
constexpr int proof_label_height = 20;
constexpr int proof_gap = 8;
constexpr int proof_columns = 5;
constexpr uint32_t proof_background = 0xFF303030;
constexpr int most_proof_pages = 5000;
constexpr int reader_click_x = 400, reader_click_y = 300;   // in the picture, away from the menu's edge

struct proof_page {
    std::string script;              // its script, without "data/"
    int line = 1;                    // line of the script where the page begins
    long frame = 0;                  // the presented frame the reader saw before the turn
    std::vector<uint32_t> cell;      // the page shrunk to the cell
};

static std::string proof_path, pages_dir;
static std::vector<proof_page> proof_pages;
static std::set<std::pair<std::string, int>> proof_starts;   // where pages began: a repeat means the story loops
static std::string last_wait_script;                          // at the last wait for the reader
static int last_wait_pos = 0;
static bool last_wait_at_page_end = false;
static bool proof_written = false;

// The line of the loaded script that cell pos lies on.
static int line_of_cell(int pos)
{
    int line = 1;
    for (int p = 1; p < pos && !at_script_end(p); p++)
        if (cell_code(script_cells[p]) == column_end) line++;
    return line;
}

// 1 when the game waits again at the end of the same page: since the last
// wait, at that page's end, only the trailing pass's commands and markers ran.
static bool same_page_as_last_wait()
{
    int pos = last_wait_pos;
    while (pos < script_pos) {
        int n = trailing_cells(pos);
        if (!n) return false;
        pos += n;
    }
    return pos == script_pos;
}

static void shrink_into(const std::vector<uint32_t>& page, int width, std::vector<uint32_t>& cell)
{
    cell.assign(static_cast<size_t>(proof_cell_width) * proof_cell_height, 0);
    for (int y = 0; y < proof_cell_height; y++)
        for (int x = 0; x < proof_cell_width; x++) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < proof_scale; dy++)
                for (int dx = 0; dx < proof_scale; dx++) {
                    uint32_t p = page[static_cast<size_t>(y * proof_scale + dy) * width + x * proof_scale + dx];
                    sum[0] += p >> 16 & 255, sum[1] += p >> 8 & 255, sum[2] += p & 255;
                }
            constexpr unsigned n = proof_scale * proof_scale;
            cell[static_cast<size_t>(y) * proof_cell_width + x] =
                0xFF000000u | (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n;
        }
}

// Writes the sheet and prints where each page lies on it; false when the
// sheet cannot be written.
static bool write_proof_sheet()
{
    if (proof_written || proof_path.empty()) return true;
    proof_written = true;
    int count = static_cast<int>(proof_pages.size());
    int columns = std::max(1, std::min(count, proof_columns));
    int rows = std::max(1, (count + proof_columns - 1) / proof_columns);
    int width = proof_gap + columns * (proof_cell_width + proof_gap);
    int height = proof_gap + rows * (proof_cell_height + proof_label_height + proof_gap);
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, proof_background);

    // Labels are drawn by the game's own text renderer on a small screen.
    int label_screen = make_screen(proof_cell_width, proof_label_height, 0);
    set_default_font_size(14);
    set_default_font_type(34);
    set_blend(0, 255);
    set_bright(255, 255, 255);
    for (int k = 0; k < count; k++) {
        const proof_page& page = proof_pages[static_cast<size_t>(k)];
        int x0 = proof_gap + k % proof_columns * (proof_cell_width + proof_gap);
        int y0 = proof_gap + k / proof_columns * (proof_cell_height + proof_label_height + proof_gap);
        for (int y = 0; y < proof_cell_height; y++)
            std::copy(page.cell.begin() + static_cast<long>(y) * proof_cell_width,
                      page.cell.begin() + static_cast<long>(y + 1) * proof_cell_width,
                      sheet.begin() + static_cast<long>(y0 + y) * width + x0);
        char label[96];
        std::snprintf(label, sizeof label, "%s:%d  p.%d", page.script.c_str(), page.line, k + 1);
        std::vector<uint32_t> text;
        int tw = 0, th = 0;
        set_draw_target(label_screen);
        draw_box(0, 0, proof_cell_width, proof_label_height, proof_background & 0xFFFFFF, 1);
        draw_text(2, 3, rgb(255, 255, 255), "%s", label);
        if (headless_read_pixels(label_screen, text, &tw, &th) == 0)
            for (int y = 0; y < th; y++)
                std::copy(text.begin() + static_cast<long>(y) * tw, text.begin() + static_cast<long>(y + 1) * tw,
                          sheet.begin() + static_cast<long>(y0 + proof_cell_height + y) * width + x0);
        std::printf("page %d %s:%d frame %ld cell %d %d %d %d\n", k + 1, page.script.c_str(), page.line, page.frame, x0,
                    y0, proof_cell_width, proof_cell_height);
    }
    std::printf("%d pages, sheet %d x %d\n", count, width, height);
    std::fflush(stdout);
    if (headless_write_png(proof_path.c_str(), sheet.data(), width, height, width) == 0) return true;
    std::fprintf(stderr, "fennrow-replay: cannot write %s\n", proof_path.c_str());
    return false;
}

static void write_proof_sheet_at_exit() { write_proof_sheet(); }

// The reading is over: the sheet is written and the game ends (exit code 2
// when the sheet could not be written).
[[noreturn]] static void end_reading()
{
    if (!write_proof_sheet()) {
        platform_end();
        std::exit(2);
    }
    end_program();
}

// Each time the game waits for the reader, at a "▲" or at a page's end, the
// screen is captured for the page on screen, so that each page keeps the last
// sight of it before it was turned, or left by a script switch; then the
// reader clicks. The story's end, or a page the story has already shown (it
// goes round in a circle), ends the reading.
static void at_reader_wait()
{
    bool page_end = pen_x < last_column_x;
    // A script switch (or a return to cell 1) restarts the text flow on a new page.
    bool restarted = !proof_pages.empty() && (last_wait_script != script_path || script_pos < last_wait_pos);
    if (proof_pages.empty() || restarted || (last_wait_at_page_end && !same_page_as_last_wait())) {
        int start = 1;
        if (!proof_pages.empty() && !restarted)
            for (start = last_wait_pos; int n = trailing_cells(start);) start += n;
        if (!proof_starts.insert({script_path, start}).second || static_cast<int>(proof_pages.size()) >= most_proof_pages)
            end_reading();
        proof_page page;
        page.script = std::strncmp(script_path, "data/", 5) == 0 ? script_path + 5 : script_path;
        page.line = line_of_cell(start);
        proof_pages.push_back(page);
    }
    std::vector<uint32_t> front;
    int width = 0, height = 0;
    if (headless_read_pixels(front_buffer, front, &width, &height) == 0 && width == 800 && height == 600) {
        proof_page& page = proof_pages.back();
        page.frame = headless_frame_count();
        shrink_into(front, width, page.cell);
        if (!pages_dir.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/page_%03zu.png", proof_pages.size());
            headless_write_png((pages_dir + name).c_str(), front.data(), width, height, width);
        }
    }
    last_wait_script = script_path;
    last_wait_pos = script_pos;
    last_wait_at_page_end = page_end;
    if (page_end && text_flow_step(script_pos, first_row_y) == story_end_step) end_reading();
    headless_click(reader_click_x, reader_click_y);
}

static void usage()
{
    std::fprintf(stderr,
                 "usage: fennrow-replay [--dir DIR] [--input FILE] [--trace FILE] [--frames N,M,... --frames-dir DIR]\n"
                 "                      [--max-frames N] [--state FILE] [--fail-init] [--audio FILE.wav]\n"
                 "                      [--stop-after-writes N] [--fail-after-writes N] [--frame-changes FILE]\n"
                 "                      [--proof-sheet FILE.png [--pages-dir DIR]]\n");
    std::exit(2);
}

// A game text as a JSON string; bytes above 0x7F (Shift-JIS) are kept as \u00XX.
static void write_json_text(FILE* out, const char* text)
{
    std::fputc('"', out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p == '"' || *p == '\\') std::fprintf(out, "\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7F) std::fprintf(out, "\\u%04x", *p);
        else std::fputc(*p, out);
    }
    std::fputc('"', out);
}

static void write_state()
{
    if (state_path.empty()) return;
    FILE* out = std::fopen(state_path.c_str(), "w");
    if (!out) return;
    std::fprintf(out, "{\n  \"script_pos\": %d,\n  \"script_path\": ", script_pos);
    write_json_text(out, script_path);
    std::fprintf(out, ",\n  \"script_end\": %d,\n  \"page_count\": %d,\n  \"page_starts\": [", script_end, page_count);
    for (int k = 1; k < page_count && k < page_starts_capacity; k++)
        std::fprintf(out, "%s%d", k > 1 ? ", " : "", page_starts[k]);
    std::fprintf(out, "],\n  \"page_start_pos\": %d,\n  \"pen_x\": %d,\n  \"pen_y\": %d,\n", page_start_pos, pen_x, pen_y);
    const struct { const char* name; const char* value; } texts[] = {
        {"background_path", background_path},
        {"page_background_path", page_background_path},
        {"bgm_path", bgm_path},
    };
    for (const auto& t : texts) {
        std::fprintf(out, "  \"%s\": ", t.name);
        write_json_text(out, t.value);
        std::fprintf(out, ",\n");
    }
    std::fprintf(out,
                 "  \"frame_visible\": %d,\n  \"dim_background\": %d,\n  \"load_request\": %d,\n"
                 "  \"script_restart\": %d,\n  \"text_layer\": %d,\n  \"time_ms\": %lld,\n  \"frames\": %ld\n}\n",
                 frame_visible, dim_background, load_request, script_restart, text_layer, headless_time_us() / 1000,
                 headless_frame_count());
    // Each sound channel: its handle, its volume (-1: no sound) and whether it is sounding;
    // written over the closing brace, so that the fields above stay as they are.
    long end = std::ftell(out);
    std::fseek(out, end - 3, SEEK_SET);
    std::fprintf(out, ",\n  \"bgm_sound\": %d,\n  \"bgm_volume\": %d,\n  \"bgm_playing\": %d,\n"
                 "  \"se_sound\": %d,\n  \"se_volume\": %d,\n  \"se_playing\": %d\n}\n",
                 bgm_sound, headless_sound_volume(bgm_sound), headless_sound_playing(bgm_sound), se_sound,
                 headless_sound_volume(se_sound), headless_sound_playing(se_sound));
    std::fclose(out);
}

int main(int argc, char** argv)
{
    headless_options options;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--dir") dir = value();
        else if (arg == "--input") options.input_path = value();
        else if (arg == "--trace") options.trace_path = value();
        else if (arg == "--frames-dir") options.frames_dir = value();
        else if (arg == "--max-frames") options.max_frames = std::atol(value().c_str());
        else if (arg == "--state") state_path = value();
        else if (arg == "--fail-init") options.fail_init = true;
        else if (arg == "--audio") options.audio_path = value();
        else if (arg == "--frame-changes") options.changes_path = value();
        else if (arg == "--stop-after-writes") options.stop_after_writes = std::atol(value().c_str());
        else if (arg == "--fail-after-writes") options.fail_after_writes = std::atol(value().c_str());
        else if (arg == "--proof-sheet") proof_path = value();
        else if (arg == "--pages-dir") pages_dir = value();
        else if (arg == "--frames") {
            std::string list = value();
            for (const char* p = list.c_str(); *p;) {
                char* end;
                long n = std::strtol(p, &end, 10);
                if (end == p) usage();
                options.dump_frames.push_back(n);
                p = *end == ',' ? end + 1 : end;
            }
        } else usage();
    }
    if (!options.dump_frames.empty() && options.frames_dir.empty())
        options.frames_dir = std::filesystem::current_path().string();
    // Files named on the command line are relative to where the tool was started.
    if (!pages_dir.empty() && proof_path.empty()) usage();
    for (std::string* path : {&options.input_path, &options.trace_path, &options.frames_dir, &state_path, &options.audio_path,
                              &options.changes_path, &proof_path, &pages_dir})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "fennrow-replay: cannot enter %s\n", dir.c_str());
        return 2;
    }
    std::error_code made;
    if (!pages_dir.empty()) std::filesystem::create_directories(pages_dir, made);
    if (!proof_path.empty()) options.at_reader_wait = at_reader_wait;
    if (headless_select(options) != 0) return 2;
    std::atexit(write_state);
    std::atexit(write_proof_sheet_at_exit);
    return fennrow_main();
}
