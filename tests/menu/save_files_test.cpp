// The save files: their bytes for known states, what reads back as a used,
// empty or damaged slot, and slots that are replaced whole or not at all
// when the process stops or the disk refuses a write.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/files/file_read.h"
#include "tests/menu/slot_session.h"

namespace {

const std::string date_line = sjis("2026年 1月 2日  3時 4分");   // the headless twin's fixed date

struct known_state {
    const char* name;
    const char* bgm;
    const char* background;         // background_path now
    const char* page_background;    // when the page on screen began
    std::vector<int> page_starts;   // entries 1 .. page_count - 1
    int page_start_pos, script_pos, frame, dim;
    std::string save_file, page_list;
};

void set_state(const known_state& k)
{
    set_text(bgm_path, k.bgm);
    set_text(background_path, k.background);
    set_text(page_background_path, k.page_background);
    clear_page_starts();
    for (size_t i = 0; i < k.page_starts.size(); i++) page_starts[i + 1] = k.page_starts[i];
    page_count = static_cast<int>(k.page_starts.size()) + 1;
    page_start_pos = k.page_start_pos;
    script_pos = k.script_pos;
    frame_visible = k.frame;
    dim_background = k.dim;
}

TEST(save_files, bytes_for_known_states)
{
    const known_state states[] = {
        {"before any music, nothing drawn yet", " ", " ", " ", {}, 1, 1, 1, 1,
         date_line + "\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n0\r\n1\r\n1\r\n1\r\n", "0\r\n"},
        {"after a music stop", "", "data/hall0001.jpg", "data/hall0001.jpg", {1, 35}, 35, 35, 0, 1,
         date_line + "\r\ndata/000_0001.txt\r\n\r\ndata/hall0001.jpg\r\n \r\n \r\n \r\n2\r\n35\r\n0\r\n1\r\n",
         "1\r\n35\r\n0\r\n"},
        // Mid-page: the page's start and the picture it began with are kept.
        {"mid-page after a picture change", "data/BGM_0001.mp3", "data/new00001.jpg", "data/old00001.jpg",
         {1, 35, 69}, 69, 80, 1, 0,
         date_line + "\r\ndata/000_0001.txt\r\ndata/BGM_0001.mp3\r\ndata/old00001.jpg\r\n \r\n \r\n \r\n3\r\n69\r\n1\r\n0\r\n",
         "1\r\n35\r\n69\r\n0\r\n"},
    };
    for (const known_state& k : states) {
        SCOPED_TRACE(k.name);
        slot_session s = start_slot_session(pages_story(4));
        set_state(k);
        set_draw_target(menu_backdrop);
        set_blend(0, 255);
        draw_box(0, 0, 800, 600, rgb(10, 20, 30), 1);
        set_draw_target(back_buffer);
        ASSERT_EQ(write_saved_game(2), 0);
        EXPECT_EQ(s.file("save_02.txt"), k.save_file);
        EXPECT_EQ(s.file("save_list_02.txt"), k.page_list);
        std::string bmp = s.file("save02.bmp");
        ASSERT_EQ(bmp.size(), 1440054u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(bmp.substr(54, 3), std::string("\x1e\x14\x0a", 3));   // blue, green, red of the backdrop
        // Nothing else is left beside the slot's files.
        int files = 0;
        for (auto& entry : std::filesystem::directory_iterator(s.dir))
            if (entry.is_regular_file() && entry.path().filename() != "trace.txt") files++;
        EXPECT_EQ(files, 3);
        saved_game game;
        ASSERT_EQ(read_saved_game(2, &game), 1);
        EXPECT_EQ(game.page_count, static_cast<int>(k.page_starts.size()));
        EXPECT_EQ(game.page_start_pos, k.page_start_pos);
    }
}

TEST(save_files, a_game_restored_before_its_first_page_saves_sound_files)
{
    slot_session s = start_slot_session(pages_story(2));
    page_count = 0;   // a restored game whose line 8 was 0, saved before any glyph
    page_start_pos = 1;
    ASSERT_EQ(write_saved_game(1), 0);
    std::string lines = s.file("save_01.txt");
    EXPECT_NE(lines.find("\r\n0\r\n1\r\n1\r\n1\r\n"), std::string::npos) << lines;
    EXPECT_EQ(s.file("save_list_01.txt"), "0\r\n");
    saved_game game;
    EXPECT_EQ(read_saved_game(1, &game), 1);
    EXPECT_EQ(game.page_count, 0);
}

TEST(save_files, empty_slot_and_the_used_rule)
{
    slot_session s = start_slot_session(pages_story(2));
    ASSERT_EQ(write_saved_game(3), 0);
    std::string thumbnail = s.file("save03.bmp");
    ASSERT_EQ(write_empty_slot(3), 0);
    std::string no_data;
    for (int i = 0; i < 9; i++) no_data += "NO DATA\r\n";
    EXPECT_EQ(s.file("save_03.txt"), no_data);
    EXPECT_EQ(s.file("save_list_03.txt"), "1\r\n");
    EXPECT_EQ(s.file("save03.bmp"), thumbnail);   // the thumbnail stays on disk
    slot_header header;
    read_slot_header(3, 30, &header);
    EXPECT_EQ(header.missing, 0);
    EXPECT_EQ(header.used, 0);
    EXPECT_STREQ(header.date, "NO DATA");
    read_slot_header(1, 30, &header);
    EXPECT_EQ(header.missing, 1);
}

// A good saved game of pages_story(3) as lines, to be spoiled case by case.
std::vector<std::string> good_save_lines()
{
    return {date_line, "data/000_0001.txt", "data/BGM_0001.mp3", "data/bg000001.jpg", " ", " ", " ",
            "2",       "35",                "1",                 "0"};
}

std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\r\n")
{
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

TEST(save_files, damaged_and_foreign_slots_read_as_no_data_and_stay_on_disk)
{
    struct damage {
        const char* name;
        int line;                    // 1..11 to replace, 0 for none
        std::string value;
        std::string page_list = "1\r\n35\r\n0\r\n";
        int used = 0;
        std::string save_file = "";  // a whole file instead of the lines
    };
    std::vector<std::string> ten_lines = good_save_lines();
    ten_lines.pop_back();
    const damage cases[] = {
        {"a good game", 0, "", "1\r\n35\r\n0\r\n", 1},
        {"\"NO DATA\" on line 1 over a game", 1, "NO DATA"},
        {"\"NO DATA \" is a date like any other", 1, "NO DATA ", "1\r\n35\r\n0\r\n", 1},
        // Saved again before any glyph right after the restore of a game whose line 8 was 0.
        {"page count -1 with an empty page list", 8, "-1", "", 1},
        {"page count below -1", 8, "-2"},
        {"page count 30,000", 8, "30000"},
        {"page count beyond the int range", 8, "99999999999999999999"},
        {"page count with fewer page starts listed", 8, "3", "1\r\n35\r\n"},
        {"a page start of 0", 0, "", "1\r\n0\r\n0\r\n"},
        {"a page start past the script", 0, "", "1\r\n999\r\n0\r\n"},
        {"no page list lines", 0, "", ""},
        {"position 0", 9, "0"},
        {"position past the script", 9, "104"},
        {"frame flag 2", 10, "2"},
        {"dimming flag -1", 11, "-1"},
        {"script outside data", 2, "../000_0001.txt"},
        {"script path climbing out of data", 2, "data/../x.txt"},
        {"script in a sub-folder", 2, "data/a/b.txt"},
        {"absolute music path", 3, "/etc/passwd"},
        {"music path with a backslash", 3, "data\\..\\x.mp3"},
        // Inside data/, so harmless: a picture that does not load.
        {"picture without an extension", 4, "data/bg000001", "1\r\n35\r\n0\r\n", 1},
        {"picture climbing out of a sub-folder", 4, "data/a/../../x.jpg"},
        {"script that no longer exists", 2, "data/gone0001.txt"},
        {"a 21-byte path shifts every later line", 2, "data/000_00011111.txt"},
        {"bare LF line ends", 0, "", "1\n35\n0\n", 0, join_lines(good_save_lines(), "\n")},
        {"ten lines only", 0, "", "1\r\n35\r\n0\r\n", 0, join_lines(ten_lines)},
        {"a binary file", 0, "", "1\r\n", 0, std::string("\x00\xff\x81\r\n\x00", 6)},
    };
    slot_session s = start_slot_session(pages_story(3));
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> lines = good_save_lines();
        if (d.line) lines[d.line - 1] = d.value;
        std::string save_file = d.save_file.empty() ? join_lines(lines) : d.save_file;
        write_file(s.dir + "/save_02.txt", save_file);
        write_file(s.dir + "/save_list_02.txt", d.page_list);
        slot_header header;
        for (int limit : {30, 256}) {
            read_slot_header(2, limit, &header);
            EXPECT_EQ(header.missing, 0);
            EXPECT_EQ(header.used, d.used) << "limit " << limit;
        }
        saved_game game;
        EXPECT_EQ(read_saved_game(2, &game), d.used);
        EXPECT_EQ(s.file("save_02.txt"), save_file);
        EXPECT_EQ(s.file("save_list_02.txt"), d.page_list);
    }
    // Nothing outside data/ and the slot files was opened.
    for (const std::string& open : s.trace_of("file_open ")) {
        std::string path = open.substr(10, open.rfind(' ') - 10);
        EXPECT_TRUE(path.rfind("data/", 0) == 0 || path.rfind("./data/", 0) == 0 || path.rfind("save", 0) == 0)
            << open;
        EXPECT_EQ(path.find(".."), std::string::npos) << open;
    }
}

TEST(save_files, line_reader_limits_on_read_back)
{
    slot_session s = start_slot_session(pages_story(3));
    std::vector<std::string> lines = good_save_lines();
    lines[0] = "a date line of forty bytes, much longer";     // 39 bytes
    lines[5] = sjis("予備の文字列はここで三十一バイトまで残る");     // 40 bytes of two-byte characters
    lines[6] = "0123456789012345678901234567890123456789";
    write_file(s.dir + "/save_01.txt", join_lines(lines));
    write_file(s.dir + "/save_list_01.txt", "1\r\n35\r\n0\r\n");
    slot_header header;
    // The save screen keeps 29 bytes of line 1 and reads the rest as line 2;
    // the load screen reads both whole.
    read_slot_header(1, 30, &header);
    EXPECT_EQ(std::string(header.date), lines[0].substr(0, 29));
    EXPECT_EQ(std::string(header.script), lines[0].substr(29));
    read_slot_header(1, 256, &header);
    EXPECT_EQ(std::string(header.date), lines[0]);
    EXPECT_STREQ(header.script, "data/000_0001.txt");
    // A restore reads line 1 with 29 bytes kept, so this slot cannot load.
    EXPECT_EQ(header.used, 0);

    lines[0] = date_line;
    write_file(s.dir + "/save_01.txt", join_lines(lines));
    saved_game game;
    ASSERT_EQ(read_saved_game(1, &game), 1);
    EXPECT_EQ(std::string(game.reserved_text[1]), lines[5].substr(0, 30));   // 15 whole characters
    EXPECT_EQ(std::string(game.reserved_text[2]), lines[6].substr(0, 31));
}

TEST(save_files, script_end_matches_the_loader)
{
    const std::string scripts[] = {
        sjis("あ■"), "abc", "", std::string("ab\x82", 3), "ab\r", "a\r\nb", std::string(120000, 'x'),
    };
    slot_session s = start_slot_session("あ■");
    for (const std::string& bytes : scripts) {
        SCOPED_TRACE(bytes.size());
        write_file(s.dir + "/data/test0001.txt", bytes);
        int predicted = script_end_of("data/test0001.txt");
        ASSERT_EQ(load_script("data/test0001.txt"), 1);
        EXPECT_EQ(predicted, script_end);
    }
    EXPECT_EQ(script_end_of("data/none0001.txt"), -1);
}

TEST(save_files, game_paths)
{
    const struct {
        const char* path;
        int allowed;
    } cases[] = {
        {"data/000_0001.txt", 1}, {"data/BGM_0001.mp3", 1}, {"data/a.b", 1},
        {"data/\x95\x5c.jpg", 1},     // "表": its trail byte is not a backslash
        {"data/bg/river.jpg", 1},     // a command's name may hold a subfolder
        {"data/a\x82\xa0\x82\xa2\x82\xa4\x82.jpg", 1}, // a name cut after the lead byte of its 8th byte
        {"data/x..txt", 1},           {"data/a\\b.txt", 1},   {"data/...", 1},
        {"data/../x.txt", 0},         {"data/a/../../x.txt", 0}, {"data/a/..", 0},
        {"data\\x.txt", 0},          {"/data/x.txt", 0},       {"./data/x.txt", 0},  {"x.txt", 0},
        {"Data/x.txt", 0},            {" ", 0},                 {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(is_game_path(c.path), c.allowed) << c.path;
}

// ---- a save that is stopped or refused part way -----------------------------

constexpr int writes_per_save = 7;   // three files written (thumbnail, page list, save file), four renames

std::string old_save;

void write_old_game()
{
    page_count = 2;
    page_starts[1] = 1;
    page_start_pos = 1;
    ASSERT_EQ(write_saved_game(1), 0);
    old_save = read_file("save_01.txt");
    page_count = 3;
    page_starts[2] = 35;
    page_start_pos = 35;
}

// Which game slot 1 holds once read: 1 the old one, 35 the new one, 0 none.
int slot_1_game()
{
    saved_game game;
    if (!read_saved_game(1, &game)) return 0;
    return game.page_start_pos;
}

TEST(save_files, a_save_stopped_between_any_two_writes_leaves_a_whole_game)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int stop = 1; stop <= writes_per_save; stop++) {
        SCOPED_TRACE(stop);
        slot_session s = start_slot_session(pages_story(3));
        write_old_game();
        // The process ends right after write number `stop` of the save.
        EXPECT_EXIT(
            {
                slot_session child = start_slot_session(pages_story(3), "", stop);
                ASSERT_EQ(chdir(s.dir.c_str()), 0);
                page_count = 3;
                page_starts[1] = 1;
                page_starts[2] = 35;
                page_start_pos = 35;
                write_saved_game(1);
                std::_Exit(0);
            },
            testing::ExitedWithCode(9), "");
        int game = slot_1_game();
        // Up to the save file's own rename to ".new" the old game stands.
        EXPECT_EQ(game, stop < 4 ? 1 : 35);
        // The thumbnail, written and flushed before that rename, is whole.
        EXPECT_EQ(s.file("save01.bmp").size(), 1440054u);
        if (game == 1) {
            EXPECT_EQ(s.file("save_01.txt"), old_save);
        }
        EXPECT_EQ(s.file("save_list_01.txt"), game == 1 ? "1\r\n0\r\n" : "1\r\n35\r\n0\r\n");
        // A later save clears what was left and is whole.
        ASSERT_EQ(write_saved_game(1), 0);
        EXPECT_EQ(slot_1_game(), 35);
    }
}

TEST(save_files, a_refused_write_leaves_the_old_slot)
{
    for (int allowed = 0; allowed < 4; allowed++) {   // the fourth makes the new game count
        SCOPED_TRACE(allowed);
        slot_session s = start_slot_session(pages_story(3));
        write_old_game();
        // Every write after the first `allowed` ones fails, as on a full disk.
        start_slot_session(pages_story(3), "", -1, allowed);
        ASSERT_EQ(chdir(s.dir.c_str()), 0);
        page_count = 3;
        page_starts[1] = 1;
        page_starts[2] = 35;
        page_start_pos = 35;
        EXPECT_EQ(write_saved_game(1), -1);
        EXPECT_EQ(s.file("save_01.txt"), old_save);
        EXPECT_EQ(slot_1_game(), 1);
    }
}

// ---- two players in one folder ----------------------------------------------

// Two games told apart by every file of a slot: the page saved on, the page
// list and the thumbnail's colour.
struct player_game {
    int page_start_pos;
    std::string page_list;
    std::string thumbnail_pixel;   // blue, green, red of the first pixel
    int red, green, blue;
};
const player_game first_game = {35, "1\r\n35\r\n0\r\n", std::string("\x00\x00\xc8", 3), 200, 0, 0};
const player_game second_game = {69, "1\r\n35\r\n69\r\n0\r\n", std::string("\xc8\x00\x00", 3), 0, 0, 200};

void play_game(const player_game& g)
{
    clear_page_starts();
    page_starts[1] = 1;
    page_starts[2] = 35;
    if (g.page_start_pos == 69) page_starts[3] = 69;
    page_count = g.page_start_pos == 35 ? 3 : 4;
    page_start_pos = g.page_start_pos;
    set_draw_target(menu_backdrop);
    set_blend(0, 255);
    draw_box(0, 0, 800, 600, rgb(g.red, g.green, g.blue), 1);
    set_draw_target(back_buffer);
}

// Which of the two games slot 1 holds whole (its page), or 0 when its files mix them.
int whole_game_in_slot_1(const slot_session& s)
{
    saved_game game;
    if (!read_saved_game(1, &game)) return 0;
    for (const player_game* g : {&first_game, &second_game})
        if (game.page_start_pos == g->page_start_pos && s.file("save_list_01.txt") == g->page_list &&
            s.file("save01.bmp").substr(54, 3) == g->thumbnail_pixel)
            return g->page_start_pos;
    return 0;
}

// The first player's side: after its write number pause_after it tells the
// test, then goes on once the second player has saved, or after 300 ms.
int pause_after = 0, writes_seen = 0, paused_fd = -1, go_on_fd = -1;
void pause_between_writes()
{
    if (++writes_seen != pause_after) return;
    char byte = 1;
    if (write(paused_fd, &byte, 1) != 1) std::_Exit(3);
    pollfd go_on = {go_on_fd, POLLIN, 0};
    poll(&go_on, 1, 300);
}

TEST(save_files, two_players_saving_into_one_slot_never_mix_their_games)
{
    for (pause_after = 1; pause_after < writes_per_save; pause_after++) {
        SCOPED_TRACE(pause_after);
        slot_session s = start_slot_session(pages_story(4));
        int paused[2], go_on[2];
        ASSERT_EQ(pipe(paused), 0);
        ASSERT_EQ(pipe(go_on), 0);
        pid_t first = fork();
        if (first == 0) {
            paused_fd = paused[1];
            go_on_fd = go_on[0];
            writes_seen = 0;
            watch_file_writes(pause_between_writes);
            play_game(first_game);
            std::_Exit(write_saved_game(1) == 0 ? 0 : 4);
        }
        ASSERT_GT(first, 0);
        // The second player saves while the first is between two writes.
        pollfd ready = {paused[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 10000), 1);
        play_game(second_game);
        EXPECT_EQ(write_saved_game(1), 0);
        char byte = 1;
        EXPECT_EQ(write(go_on[1], &byte, 1), 1);
        int status = -1;
        ASSERT_EQ(waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (int fd : {paused[0], paused[1], go_on[0], go_on[1]}) close(fd);
        // The second save waited for the first: the slot holds it whole.
        EXPECT_EQ(whole_game_in_slot_1(s), second_game.page_start_pos);
    }
}

// A player that holds the lock and never lets go (stopped, say) makes the
// other's save refused after a while, never a hang; the slot is read as it is.
TEST(save_files, a_lock_held_for_good_refuses_the_save_and_keeps_the_slot)
{
    slot_session s = start_slot_session(pages_story(4));
    play_game(first_game);
    ASSERT_EQ(write_saved_game(1), 0);
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        char byte = 1;
        if (lock_saves(0) != 0 || write(held[1], &byte, 1) != 1) std::_Exit(3);
        pollfd wait_for = {release[0], POLLIN, 0};
        poll(&wait_for, 1, 20000);
        std::_Exit(0);
    }
    ASSERT_GT(holder, 0);
    pollfd ready = {held[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    play_game(second_game);
    call_cost save = measure_call([] { return static_cast<long>(write_saved_game(1)); });
    slot_header header;
    read_slot_header(1, 30, &header);
    char byte = 1;
    EXPECT_EQ(write(release[1], &byte, 1), 1);
    waitpid(holder, nullptr, 0);
    for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
    EXPECT_TRUE(save.finished);
    EXPECT_EQ(save.result, -1);
    EXPECT_EQ(header.used, 1);
    EXPECT_EQ(whole_game_in_slot_1(s), first_game.page_start_pos);
    EXPECT_EQ(s.trace_of("lock_saves busy").size(), 2u);
}

// Whatever stands at a temporary name when a save begins (a pipe, a link to
// one, a link to somewhere outside the folder, dangling or not) goes: the save
// neither waits on it nor writes through it, and finishes whole.
TEST(save_files, whatever_stands_at_a_temporary_name_is_replaced_never_followed)
{
    namespace fs = std::filesystem;
    const std::string outside = make_temp_dir("outside");
    struct leftover {
        const char* name;
        const char* file;
        const char* kind;   // "pipe", "link to pipe", "dangling link", "link to file"
    };
    const leftover cases[] = {
        {"a pipe as the save file's part", "save_01.txt.part", "pipe"},
        {"a pipe as the thumbnail's new file", "save01.bmp.new", "pipe"},
        {"a link to a pipe as the page list's new file", "save_list_01.txt.new", "link to pipe"},
        {"a dangling link as the page list's new file", "save_list_01.txt.new", "dangling link"},
        {"a dangling link as the thumbnail's new file", "save01.bmp.new", "dangling link"},
        {"a dangling link as the save file's part", "save_01.txt.part", "dangling link"},
        {"a dangling link as the save file's new file", "save_01.txt.new", "dangling link"},
        {"a link to a file outside as the save file's part", "save_01.txt.part", "link to file"},
        {"a link to a file outside as the thumbnail's new file", "save01.bmp.new", "link to file"},
    };
    for (const leftover& c : cases) {
        SCOPED_TRACE(c.name);
        slot_session s = start_slot_session(pages_story(3));
        write_old_game();
        const std::string path = s.dir + "/" + c.file, target = outside + "/" + c.file;
        fs::remove(target);
        const std::string kind = c.kind;
        const bool pipe = kind == "pipe" || kind == "link to pipe", target_made = kind.rfind("link to ", 0) == 0;
        if (pipe) {
            ASSERT_EQ(mkfifo((kind == "pipe" ? path : target).c_str(), 0600), 0);
        }
        if (kind == "link to file") write_file(target, "bait");
        if (kind != "pipe") fs::create_symlink(target, path);
        // In a child that is stopped if the save hangs.
        call_cost save = measure_call([] { return static_cast<long>(write_saved_game(1)); });
        EXPECT_TRUE(save.finished) << "the save hung";
        EXPECT_EQ(save.result, 0);
        EXPECT_EQ(slot_1_game(), 35);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        for (const char* name : {"save_01.txt", "save_list_01.txt", "save01.bmp"})
            EXPECT_EQ(fs::symlink_status(s.dir + "/" + name).type(), fs::file_type::regular) << name;
        // Nothing was made or written outside the folder.
        EXPECT_EQ(fs::exists(fs::symlink_status(target)), target_made);
        EXPECT_EQ(fs::is_regular_file(target) ? read_file(target) : "", kind == "link to file" ? "bait" : "");
        fs::remove(target);
    }
}

// A save that reached its ".new" save file is finished when the slot is next
// read, but only with files of the folder's own: a link at a ".new" name is
// never moved into the slot.
TEST(save_files, finishing_a_save_moves_no_link_into_the_slot)
{
    namespace fs = std::filesystem;
    const std::string outside = make_temp_dir("outside");
    for (const char* file : {"save01.bmp.new", "save_list_01.txt.new"}) {
        SCOPED_TRACE(file);
        slot_session s = start_slot_session(pages_story(3));
        write_old_game();
        const std::string old_bmp = s.file("save01.bmp"), old_list = s.file("save_list_01.txt");
        write_file(s.dir + "/save_01.txt.new", s.file("save_01.txt"));
        write_file(outside + "/bait", "1\r\n35\r\n0\r\n");
        fs::create_symlink(outside + "/bait", s.dir + "/" + file);
        slot_header header;
        read_slot_header(1, 30, &header);
        EXPECT_EQ(header.used, 1);
        for (const char* name : {"save_01.txt", "save_list_01.txt", "save01.bmp"})
            EXPECT_EQ(fs::symlink_status(s.dir + "/" + name).type(), fs::file_type::regular) << name;
        EXPECT_EQ(s.file("save01.bmp"), old_bmp);
        EXPECT_EQ(s.file("save_list_01.txt"), old_list);
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.dir + "/" + file)));
        EXPECT_EQ(read_file(outside + "/bait"), "1\r\n35\r\n0\r\n");
    }
}

TEST(save_files, a_file_that_cannot_be_created_leaves_the_old_slot)
{
    slot_session s = start_slot_session(pages_story(3));
    write_old_game();
    std::filesystem::create_directory(s.dir + "/save_list_01.txt.new");
    EXPECT_EQ(write_saved_game(1), -1);
    EXPECT_EQ(write_empty_slot(1), -1);
    EXPECT_EQ(s.file("save_01.txt"), old_save);
    EXPECT_EQ(slot_1_game(), 1);
}

} // namespace
