// The save files of the three slots: writing a slot from the engine state,
// reading the header the screens show and reading a whole saved game back,
// checked value by value before the restore trusts it.
//
// A slot is replaced as a whole or not at all. Its thumbnail and page list
// are written beside themselves as ".new" files and its save file as a
// ".part" file, both text files flushed to disk; once all three are complete
// the save file is renamed to ".new", and that rename is the moment the new
// game counts. Then the three go into place, the thumbnail and the page list
// before the save file. A save stopped after that moment is finished the
// next time the slot is touched; one stopped before it leaves the old slot
// as it was, and its leftovers are cleared by the next write.
//
// Two players may share the folder: a save, and the tidying of a slot before
// it is read, hold the folder's save lock, so that one player's save never
// mixes with the other's.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"

constexpr char date_format[] = "%4d\x94\x4e%2d\x8c\x8e%2d\x93\xfa %2d\x8e\x9e%2d\x95\xaa"; // %4d年%2d月%2d日 %2d時%2d分

// Bytes kept of each save-file line (the reader's limit less one).
constexpr int save_line_limits[11] = {30, 20, 20, 20, 20, 256, 256, 256, 256, 256, 256};
constexpr int page_list_line_limit = 30;
constexpr int most_saved_pages = page_starts_capacity - 1;   // line 8 runs 0 to 29,999

// How long a save waits for another player's save into the folder to end
// (seven writes, each flushed to disk), and a read for it; past that the save
// is refused and said, and the read goes on without tidying the slot.
constexpr int save_lock_wait_ms = 2000;
constexpr int read_lock_wait_ms = 250;

enum slot_file { save_file, page_list_file, thumbnail_file };

// "save_01.txt" + suffix ("", ".part" or ".new").
static void slot_file_name(char (&name)[40], int slot, slot_file which, const char* suffix)
{
    const slot_file_names& f = slot_files[slot - 1];
    const char* base = which == save_file ? f.save : which == page_list_file ? f.page_list : f.thumbnail;
    std::snprintf(name, sizeof name, "%s%s", base, suffix);
}

// A file of the slot's own: a regular file that can be read, not a link.
static int file_exists(const char* path) { return file_kind(path) == 1; }

// Whatever stands at a temporary name goes (a link itself, a pipe, a
// device), so that no write waits on it or goes through it; a folder stays.
static void remove_if_present(const char* path)
{
    if (path_exists(path)) file_remove(path);
}

// A slot whose save file reached ".new" was saved whole: its files go into
// place now, in order, the save file last. Returns 0, or -1 when one cannot
// be moved (the rest then wait for the next try).
static int finish_interrupted_save(int slot)
{
    char save_new[40];
    slot_file_name(save_new, slot, save_file, ".new");
    if (!file_exists(save_new)) return 0;
    for (slot_file which : {thumbnail_file, page_list_file, save_file}) {
        char from[40], to[40];
        slot_file_name(from, slot, which, ".new");
        slot_file_name(to, slot, which, "");
        if (file_exists(from) && file_rename(from, to) != 0) return -1;
    }
    return 0;
}

// Leftovers of a save that never reached its ".new" save file, and the
// thumbnail's temporary file of earlier versions.
static void discard_unfinished_save(int slot)
{
    char name[40];
    slot_file_name(name, slot, save_file, ".part");
    remove_if_present(name);
    slot_file_name(name, slot, thumbnail_file, ".saving");
    remove_if_present(name);
    slot_file_name(name, slot, save_file, ".new");
    if (file_exists(name)) return;
    remove_if_present(name);
    for (slot_file which : {thumbnail_file, page_list_file}) {
        slot_file_name(name, slot, which, ".new");
        remove_if_present(name);
    }
}

// Something that is no readable file of the slot's own holds one of the
// slot's names (a link, a folder, a pipe, a device, a file that cannot be
// read): the slot shows "NO DATA", is never written over and nothing of it
// is removed.
static bool slot_blocked(int slot)
{
    for (slot_file which : {save_file, page_list_file, thumbnail_file}) {
        char name[40];
        slot_file_name(name, slot, which, "");
        if (file_kind(name) == 2) return true;
    }
    return false;
}

// Before a slot is written: an earlier save that counts goes into place, any
// other leftover goes, so that nothing stale can join the new files. -1 when
// the earlier save cannot be put in place, or a name of the slot is held by
// something that is no file (the slot is not written then).
static int prepare_slot_for_writing(int slot)
{
    if (slot_blocked(slot) || finish_interrupted_save(slot) != 0) return -1;
    discard_unfinished_save(slot);
    return 0;
}

// The written save file becomes the slot's new game: 0, or -1 with the old
// slot left as it was. Once it counts, the files go into place; a failure
// there is finished the next time the slot is touched.
static int commit_slot(int slot)
{
    char from[40], to[40];
    slot_file_name(from, slot, save_file, ".part");
    slot_file_name(to, slot, save_file, ".new");
    if (file_rename(from, to) != 0) {
        discard_unfinished_save(slot);
        return -1;
    }
    file_sync(".");
    finish_interrupted_save(slot);
    return 0;
}

// Appends printf-style text to a buffer; false when it does not fit.
static bool append(char* buffer, long size, long& used, const char* format, ...) __attribute__((format(printf, 4, 5)));
static bool append(char* buffer, long size, long& used, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + used, static_cast<size_t>(size - used), format, args);
    va_end(args);
    if (n < 0 || n >= size - used) return false;
    used += n;
    return true;
}

// Room for the longest page list: every entry as "-2147483648\r\n".
static char page_list_bytes[page_starts_capacity * 13];
static char save_bytes[1024];

static int write_game_into(int slot)
{
    if (prepare_slot_for_writing(slot) != 0) return -1;
    char thumbnail_new[40], page_list_new[40], save_part[40];
    slot_file_name(thumbnail_new, slot, thumbnail_file, ".new");
    slot_file_name(page_list_new, slot, page_list_file, ".new");
    slot_file_name(save_part, slot, save_file, ".part");

    set_draw_target(menu_backdrop);
    int shot = save_screen(0, 0, 800, 600, thumbnail_new, 0, 80, 1, -1);
    set_draw_target(back_buffer);

    date_time_value now = {};
    date_time(&now);

    // Line 8 is the number of pages begun; right after a restore of a game
    // saved before its first page, page_count is 0 and that number is 0 too.
    int lines = page_count < 1 ? 1 : page_count > most_saved_pages ? most_saved_pages : page_count;
    long used = 0;
    bool fits = append(save_bytes, sizeof save_bytes, used, date_format, now.year, now.month, now.day, now.hour,
                       now.minute) &&
                append(save_bytes, sizeof save_bytes, used, "\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n", script_path,
                       bgm_path, page_background_path, reserved_text_1, reserved_text_2, reserved_text_3) &&
                append(save_bytes, sizeof save_bytes, used, "%d\r\n%d\r\n%d\r\n%d\r\n", lines - 1, page_start_pos,
                       frame_visible, dim_background);
    long list_used = 0;
    for (int k = 1; k <= lines && fits; k++)
        fits = append(page_list_bytes, sizeof page_list_bytes, list_used, "%d\r\n", page_starts[k]);

    // The thumbnail and the page list first, the save file last.
    if (shot != 0 || !fits || file_write(page_list_new, page_list_bytes, list_used) != 0 ||
        file_write(save_part, save_bytes, used) != 0) {
        discard_unfinished_save(slot);
        return -1;
    }
    return commit_slot(slot);
}

static int write_empty_form(int slot)
{
    if (prepare_slot_for_writing(slot) != 0) return -1;
    char page_list_new[40], save_part[40];
    slot_file_name(page_list_new, slot, page_list_file, ".new");
    slot_file_name(save_part, slot, save_file, ".part");
    long used = 0;
    for (int line = 0; line < 9; line++) append(save_bytes, sizeof save_bytes, used, "%s\r\n", no_data_text);
    if (file_write(page_list_new, "1\r\n", 3) != 0 || file_write(save_part, save_bytes, used) != 0) {
        discard_unfinished_save(slot);
        return -1;
    }
    return commit_slot(slot);
}

int write_saved_game(int slot)
{
    if (slot < 1 || slot > 3 || lock_saves(save_lock_wait_ms) != 0) return -1;
    int result = write_game_into(slot);
    unlock_saves();
    return result;
}

int write_empty_slot(int slot)
{
    if (slot < 1 || slot > 3 || lock_saves(save_lock_wait_ms) != 0) return -1;
    int result = write_empty_form(slot);
    unlock_saves();
    return result;
}

// ---- reading ------------------------------------------------------------------

static bool is_lead_byte(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// At most 31 bytes of text into a 32-byte string, never half a character.
static void copy_text(char (&to)[text_buffer_size], const char* from)
{
    int n = 0;
    while (from[n]) {
        int width = is_lead_byte(static_cast<unsigned char>(from[n])) && from[n + 1] ? 2 : 1;
        if (n + width > text_buffer_size - 1) break;
        n += width;
    }
    std::memcpy(to, from, static_cast<size_t>(n));
    to[n] = 0;
}

// A decimal number as atoi reads it (blanks, a sign, digits up to the first
// other byte, 0 when none), held to the range of an int.
static int read_number(const char* line)
{
    long value = std::strtol(line, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

int is_game_path(const char* path)
{
    // Judged by its bytes, as the game composes it from a command's name:
    // "/" in a name is a subfolder of data/, and a Shift-JIS trail byte may
    // be "\" or "." without meaning either. Only a ".." component leads
    // out of data/.
    constexpr char folder[] = "data/";
    if (!path || std::strncmp(path, folder, sizeof folder - 1) != 0) return 0;
    for (const char* part = path + sizeof folder - 1;;) {
        const char* slash = std::strchr(part, '/');
        size_t length = slash ? static_cast<size_t>(slash - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.') return 0;
        if (!slash) return 1;
        part = slash + 1;
    }
}

// A picture or music path of a save file: the game's own form, or " " or
// empty for none.
static bool is_saved_asset_path(const char* path)
{
    return is_game_path(path) || std::strcmp(path, " ") == 0 || path[0] == 0;
}

int script_end_of(const char* path)
{
    if (!is_game_path(path)) return -1;
    long size = file_size(path);
    int file = file_open(path, 0);
    if (file <= 0) return -1;
    // The loader's walk: one cell per byte, two for a lead byte or CR, and
    // the read one past the last byte makes the end-of-file cell.
    int cell = 1;
    long offset = 0;
    bool end_of_file_cell = false;
    for (;;) {
        end_of_file_cell = offset >= size;
        int b = file_getc(file);
        if (is_lead_byte(b) || b == 0x0D) {
            file_getc(file);
            offset++;
        }
        cell++;
        offset++;
        if (offset > size) break;
        if (cell >= script_cell_capacity) {
            end_of_file_cell = false;
            break;
        }
    }
    file_close(file);
    return end_of_file_cell ? cell - 1 : cell;
}

// One line with a reader's limit into an emptied buffer; false at the end.
static bool read_line(int file, char (&line)[256], int limit)
{
    line[0] = 0;
    return file_gets(line, limit, file) == 0;
}

static int read_save_file(int slot, saved_game* game)
{
    int file = file_open(slot_files[slot - 1].save, open_no_links);
    if (file <= 0) return 0;
    char lines[11][256];
    bool whole = true;
    for (int i = 0; i < 11 && whole; i++) whole = read_line(file, lines[i], save_line_limits[i]);
    file_close(file);
    if (!whole || std::strcmp(lines[0], no_data_text) == 0) return 0;
    char(*texts[6])[text_buffer_size] = {&game->script_path,       &game->bgm_path,
                                         &game->background_path,   &game->reserved_text[0],
                                         &game->reserved_text[1], &game->reserved_text[2]};
    for (int i = 0; i < 6; i++) copy_text(*texts[i], lines[i + 1]);
    game->page_count = read_number(lines[7]);
    // A game saved again before its first glyph, right after the restore of a
    // game whose line 8 was 0, holds -1 and an empty page list: no page begun.
    if (game->page_count == -1) game->page_count = 0;
    game->page_start_pos = read_number(lines[8]);
    game->frame_visible = read_number(lines[9]);
    game->dim_background = read_number(lines[10]);
    return is_game_path(game->script_path) && is_saved_asset_path(game->bgm_path) &&
           is_saved_asset_path(game->background_path) && game->page_count >= 0 &&
           game->page_count <= most_saved_pages && (game->frame_visible == 0 || game->frame_visible == 1) &&
           (game->dim_background == 0 || game->dim_background == 1);
}

static int read_page_list(int slot, saved_game* game, int script_end_cell)
{
    int file = file_open(slot_files[slot - 1].page_list, open_no_links);
    if (file <= 0) return 0;
    bool sound = true;
    for (int k = 1; k <= game->page_count && sound; k++) {
        char line[256];
        sound = read_line(file, line, page_list_line_limit);
        game->page_starts[k] = read_number(line);
        sound = sound && game->page_starts[k] >= 1 && game->page_starts[k] < script_end_cell;
    }
    file_close(file);
    return sound;
}

// The saved game of a slot, checked; a save that reached its ".new" save
// file is finished first when tidy is set (the save lock is held).
static int read_game_of(int slot, saved_game* game, bool tidy)
{
    game->script_unopened = 0;
    if (slot_blocked(slot)) return 0;
    if (tidy) finish_interrupted_save(slot);
    if (!read_save_file(slot, game)) return 0;
    int end = script_end_of(game->script_path);
    game->script_unopened = end < 0;
    if (end < 0 || game->page_start_pos < 1 || game->page_start_pos >= end) return 0;
    return read_page_list(slot, game, end);
}

int read_saved_game(int slot, saved_game* game)
{
    if (slot < 1 || slot > 3 || !game) return 0;
    bool locked = lock_saves(read_lock_wait_ms) == 0;
    int result = read_game_of(slot, game, locked);
    if (locked) unlock_saves();
    return result;
}

void read_slot_header(int slot, int limit, slot_header* header)
{
    static saved_game checked;
    if (!header) return;
    *header = slot_header{0, 0, {}, {}};
    if (slot < 1 || slot > 3) {
        header->missing = 1;
        return;
    }
    if (limit > static_cast<int>(sizeof header->date)) limit = sizeof header->date;
    bool locked = lock_saves(read_lock_wait_ms) == 0;
    bool blocked = slot_blocked(slot);
    if (locked && !blocked) {
        finish_interrupted_save(slot);
        discard_unfinished_save(slot);
    }
    int save = file_open(slot_files[slot - 1].save, open_no_links);
    int page_list = file_open(slot_files[slot - 1].page_list, open_no_links);
    if (save > 0 && page_list > 0) {
        file_gets(header->date, limit, save);
        file_gets(header->script, limit, save);
    } else if (!blocked) {
        // Only files that are absent make the slot missing (to be written
        // in its empty form); one that exists but cannot be read keeps it.
        header->missing = 1;
    }
    if (save > 0) file_close(save);
    if (page_list > 0) file_close(page_list);
    if (!header->missing)
        header->used = std::strcmp(header->date, no_data_text) != 0 && read_game_of(slot, &checked, locked);
    if (locked) unlock_saves();
}
