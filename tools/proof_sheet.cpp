// The proof sheet: the story read through on the headless platform, a click
// at every wait for the reader, each page kept as the reader last saw it
// before it was turned (or each wait, with every_wait), shrunk and laid five
// to a row in reading order with its label under it. The reading ends at
// the story's end, or where the story would only repeat what it showed.
#include "tools/proof_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "shell/shell.h"

namespace {

constexpr int proof_label_height = 20;
constexpr int proof_gap = 8;
constexpr int proof_columns = 5;
constexpr uint32_t proof_background = 0xFF303030;
constexpr uint32_t missing_picture_mark = 0xFFFF2020;   // the border of a cell whose background picture is missing
constexpr int missing_mark_width = 4;
constexpr int most_proof_pages = 5000;
constexpr long most_quiet_polls = 200000;               // a story going round without a frame ends there
constexpr int reader_click_x = 400, reader_click_y = 300;   // in the picture, away from the menu's edge

struct proof_page {
    std::string script;              // its script, without "data/"
    int line = 1;                    // line of the script where the page (or the wait) is
    int page = 1;                    // the page's number in the reading
    long frame = 0;                  // the presented frame the reader saw before the turn
    std::string missing_picture;     // the background picture it names that is not there; empty = none
    std::vector<uint32_t> cell;      // the page shrunk to the cell
};

proof_options options;
int cell_width = 200, cell_height = 150;
std::vector<proof_page> proof_pages;
int page_number = 0;
std::set<std::pair<std::string, int>> proof_starts;   // where pages began: a repeat means the story loops
std::string last_wait_script;                          // at the last wait for the reader
int last_wait_pos = 0;
bool last_wait_at_page_end = false;
bool proof_written = false;
// Scripts the text flow has started from cell 1: a second start repeats the reading.
std::set<std::string> started_scripts;
std::string seen_script;          // where the text flow was at the last frame or wait
int seen_pos = 0;
std::map<std::string, bool> picture_there;
std::string last_picture;         // the file the last picture command the text flow reached names
int picture_scan_from = 1;        // the cell of the loaded script the search for picture commands goes on from

// The line of the loaded script that cell pos lies on.
int line_of_cell(int pos)
{
    int line = 1;
    for (int p = 1; p < pos && !at_script_end(p); p++)
        if (cell_code(script_cells[p]) == column_end) line++;
    return line;
}

// 1 when the game waits again at the end of the same page: since the last
// wait, at that page's end, only the trailing pass's commands and markers ran.
bool same_page_as_last_wait()
{
    int pos = last_wait_pos;
    while (pos < script_pos) {
        int n = trailing_cells(pos);
        if (!n) return false;
        pos += n;
    }
    return pos == script_pos;
}

void shrink_into(const std::vector<uint32_t>& page, int width, std::vector<uint32_t>& cell)
{
    int scale = options.scale;
    cell.assign(static_cast<size_t>(cell_width) * cell_height, 0);
    for (int y = 0; y < cell_height; y++)
        for (int x = 0; x < cell_width; x++) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++) {
                    uint32_t p = page[static_cast<size_t>(y * scale + dy) * width + x * scale + dx];
                    sum[0] += p >> 16 & 255, sum[1] += p >> 8 & 255, sum[2] += p & 255;
                }
            unsigned n = static_cast<unsigned>(scale * scale);
            cell[static_cast<size_t>(y) * cell_width + x] =
                0xFF000000u | (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n;
        }
}

void mark_missing_picture(std::vector<uint32_t>& cell)
{
    for (int y = 0; y < cell_height; y++)
        for (int x = 0; x < cell_width; x++)
            if (x < missing_mark_width || y < missing_mark_width || x >= cell_width - missing_mark_width ||
                y >= cell_height - missing_mark_width)
                cell[static_cast<size_t>(y) * cell_width + x] = missing_picture_mark;
}

// Notes the picture commands the text flow has reached in the loaded script, up to the cell it is at.
void follow_picture_commands()
{
    for (int pos = picture_scan_from; pos <= script_pos && !at_script_end(pos); pos++) {
        if (script_cells[pos].lead != '[' || text_flow_step(pos, first_row_y) != command_step) continue;
        command_fields command = read_command(pos);
        const char* extension = command_extension(command.type);
        char path[text_buffer_size];
        if (extension && std::strcmp(extension, "jpg") == 0 && command_file(command, path)) last_picture = path;
    }
    picture_scan_from = std::max(picture_scan_from, script_pos + 1);
}

// The background picture the screen is meant to show, when its file is not
// there (the game then shows what was there before).
std::string missing_background()
{
    follow_picture_commands();
    if (last_picture.empty()) return "";
    auto known = picture_there.find(last_picture);
    if (known == picture_there.end()) {
        int image = load_image(last_picture.c_str(), 0);
        delete_handle(image);
        known = picture_there.emplace(last_picture, image != -1).first;
    }
    return known->second ? "" : last_picture;
}

// Captures the screen into the last cell (and its full-size page).
void capture_screen()
{
    std::vector<uint32_t> front;
    int width = 0, height = 0;
    if (headless_read_pixels(front_buffer, front, &width, &height) != 0 || width != 800 || height != 600) return;
    proof_page& page = proof_pages.back();
    page.frame = headless_frame_count();
    page.missing_picture = missing_background();
    shrink_into(front, width, page.cell);
    if (!page.missing_picture.empty()) mark_missing_picture(page.cell);
    if (!options.pages_dir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/page_%03zu.png", proof_pages.size());
        headless_write_png((options.pages_dir + name).c_str(), front.data(), width, height, width);
    }
}

// The reading is over: the sheet is written and the game ends (exit code 2
// when the sheet could not be written).
[[noreturn]] void end_reading()
{
    if (!write_proof_sheet()) {
        platform_end();
        std::exit(2);
    }
    end_program();
}

// A story that goes round without ever waiting for the reader has no page
// on the sheet yet: the screen as it is when the reading ends shows it.
void capture_unwaited_story()
{
    if (!proof_pages.empty()) return;
    proof_page page;
    page.script = std::strncmp(script_path, "data/", 5) == 0 ? script_path + 5 : script_path;
    page.page = 1;
    page.line = line_of_cell(script_pos);
    proof_pages.push_back(page);
    capture_screen();
}

// Follows where the text flow is; a start from cell 1 of a script that it
// has started before means the story goes round: the rest would repeat.
void follow_text_flow()
{
    bool restarted = seen_script != script_path || script_pos < seen_pos;
    if (restarted) picture_scan_from = 1;
    follow_picture_commands();
    seen_script = script_path;
    seen_pos = script_pos;
    if (!restarted) return;
    if (!started_scripts.insert(script_path).second) {
        std::printf("the story goes back to the start of %s: the reading ends here, as the rest would repeat\n",
                    script_path);
        capture_unwaited_story();
        end_reading();
    }
}

void at_frame() { follow_text_flow(); }

void at_quiet_limit()
{
    std::printf("the story goes on without showing anything: the reading ends here\n");
    capture_unwaited_story();
    end_reading();
}

void write_proof_sheet_at_exit() { write_proof_sheet(); }

// Each time the game waits for the reader, at a "▲" or at a page's end, the
// screen is captured for the page on screen, so that each page keeps the last
// sight of it before it was turned, or left by a script switch; then the
// reader clicks. The story's end, or a page the story has already shown (it
// goes round in a circle), ends the reading.
void at_reader_wait()
{
    follow_text_flow();
    bool page_end = pen_x < last_column_x;
    // A script switch (or a return to cell 1) restarts the text flow on a new page.
    bool restarted = !proof_pages.empty() && (last_wait_script != script_path || script_pos < last_wait_pos);
    bool new_page = proof_pages.empty() || restarted || (last_wait_at_page_end && !same_page_as_last_wait());
    if (new_page) {
        int start = 1;
        if (!proof_pages.empty() && !restarted)
            for (start = last_wait_pos; int n = trailing_cells(start);) start += n;
        if (!proof_starts.insert({script_path, start}).second) {
            std::printf("the story comes back to a page it has shown (%s:%d): the reading ends here\n",
                        std::strncmp(script_path, "data/", 5) == 0 ? script_path + 5 : script_path, line_of_cell(start));
            end_reading();
        }
        page_number++;
    }
    if (new_page || options.every_wait) {
        if (static_cast<int>(proof_pages.size()) >= most_proof_pages) end_reading();
        proof_page page;
        page.script = std::strncmp(script_path, "data/", 5) == 0 ? script_path + 5 : script_path;
        page.page = page_number;
        // A cell of every wait is labelled with the line the reader stopped
        // at; a page's cell with the line the page began at.
        int start = 1;
        if (!new_page || options.every_wait) start = page_end ? std::max(1, script_pos - 1) : script_pos;
        else if (!proof_pages.empty() && !restarted)
            for (start = last_wait_pos; int n = trailing_cells(start);) start += n;
        page.line = line_of_cell(start);
        proof_pages.push_back(page);
    }
    capture_screen();
    last_wait_script = script_path;
    last_wait_pos = script_pos;
    last_wait_at_page_end = page_end;
    if (page_end && text_flow_step(script_pos, first_row_y) == story_end_step) end_reading();
    headless_click(reader_click_x, reader_click_y);
}

}   // namespace

void start_proof_reading(const proof_options& chosen, headless_options& headless)
{
    options = chosen;
    cell_width = 800 / options.scale;
    cell_height = 600 / options.scale;
    headless.at_reader_wait = at_reader_wait;
    headless.at_frame = at_frame;
    headless.most_quiet_polls = most_quiet_polls;
    headless.at_limit = at_quiet_limit;
    seen_script = "data/000_0001.txt";
    seen_pos = 0;
    started_scripts.insert("data/000_0001.txt");
    std::atexit(write_proof_sheet_at_exit);
}

bool write_proof_sheet()
{
    if (proof_written || options.sheet_path.empty()) return true;
    proof_written = true;
    int count = static_cast<int>(proof_pages.size());
    int columns = std::max(1, std::min(count, proof_columns));
    int rows = std::max(1, (count + proof_columns - 1) / proof_columns);
    int width = proof_gap + columns * (cell_width + proof_gap);
    int height = proof_gap + rows * (cell_height + proof_label_height + proof_gap);
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, proof_background);

    // Labels are drawn by the game's own text renderer on a small screen.
    int label_screen = make_screen(cell_width, proof_label_height, 0);
    set_default_font_size(14);
    set_default_font_type(34);
    set_blend(0, 255);
    set_bright(255, 255, 255);
    for (int k = 0; k < count; k++) {
        const proof_page& page = proof_pages[static_cast<size_t>(k)];
        int x0 = proof_gap + k % proof_columns * (cell_width + proof_gap);
        int y0 = proof_gap + k / proof_columns * (cell_height + proof_label_height + proof_gap);
        if (page.cell.size() == static_cast<size_t>(cell_width) * cell_height)
            for (int y = 0; y < cell_height; y++)
                std::copy(page.cell.begin() + static_cast<long>(y) * cell_width,
                          page.cell.begin() + static_cast<long>(y + 1) * cell_width,
                          sheet.begin() + static_cast<long>(y0 + y) * width + x0);
        char label[160];
        if (page.missing_picture.empty())
            std::snprintf(label, sizeof label, "%s:%d  p.%d", page.script.c_str(), page.line, page.page);
        else
            std::snprintf(label, sizeof label, "%s:%d  p.%d  NO %s", page.script.c_str(), page.line, page.page,
                          page.missing_picture.c_str() + (std::strncmp(page.missing_picture.c_str(), "data/", 5) ? 0 : 5));
        std::vector<uint32_t> text;
        int tw = 0, th = 0;
        set_draw_target(label_screen);
        draw_box(0, 0, cell_width, proof_label_height, proof_background & 0xFFFFFF, 1);
        draw_text(2, 3, page.missing_picture.empty() ? rgb(255, 255, 255) : rgb(255, 96, 96), "%s", label);
        if (headless_read_pixels(label_screen, text, &tw, &th) == 0)
            for (int y = 0; y < th; y++)
                std::copy(text.begin() + static_cast<long>(y) * tw, text.begin() + static_cast<long>(y + 1) * tw,
                          sheet.begin() + static_cast<long>(y0 + cell_height + y) * width + x0);
        std::printf("page %d %s:%d frame %ld cell %d %d %d %d", page.page, page.script.c_str(), page.line, page.frame,
                    x0, y0, cell_width, cell_height);
        if (!page.missing_picture.empty()) std::printf(" missing %s", page.missing_picture.c_str());
        std::printf("\n");
    }
    std::printf("%d %s, sheet %d x %d\n", count, options.every_wait ? "waits" : "pages", width, height);
    std::fflush(stdout);
    if (headless_write_png(options.sheet_path.c_str(), sheet.data(), width, height, width) == 0) return true;
    std::fprintf(stderr, "%s: cannot write %s\n", options.tool.c_str(), options.sheet_path.c_str());
    return false;
}
