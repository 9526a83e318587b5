// The system menu on the headless twin: its items and rectangles, the held
// button it reacts to, the picture-only view, the return to the start and
// quitting through the whole game.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "menu/menu.h"
#include "script/script.h"
#include "tests/menu/menu_session.h"

namespace {

// Frames of the menu's own fades: in (32 + 1), closing (26 + 1); the dialog's
// 22 and the picture-only view's two fades of 32 + 1.
constexpr int menu_in = 33, menu_out = 27, dialog = 22, picture_fade = 33;
// The history view's first page (7 + 1) and its closing fade (40 + 1).
constexpr int history_page = 8, history_out = 41;

struct menu_run {
    long frames = 0;
    double returned_ms = 0;
};

menu_run run_menu()
{
    show_test_picture();
    long before = headless_frame_count();
    open_system_menu();
    return {headless_frame_count() - before, headless_time_us() / 1000.0};
}

double last_input_ms(const menu_session& session)
{
    double last = -1;
    for (const trace_event& e : session.events())
        if (e.kind == "input") last = e.ms;
    return last;
}

TEST(system_menu, items_and_the_held_button)
{
    struct item_case {
        const char* name;
        std::string input;
        int frames;
        int after_last_input = menu_out; // frames presented after the last input
    };
    const item_case cases[] = {
        {"a click right of the panel closes", "idle click 230 0\n", menu_in + menu_out},
        {"the far corner closes too", "idle click 800 600\n", menu_in + menu_out},
        {"the panel outside every item does nothing",
         "idle click 100 300\nidle click 22 140\nidle click 94 126\nidle click 229 600\nidle click 400 300\n",
         menu_in + menu_out},
        {"clicks while the window is inactive are ignored",
         "idle focus off\nidle click 400 300\nidle focus on\nidle click 400 300\n", menu_in + menu_out},
        {"history, then back to the menu", "idle click 23 175\nidle click 540 580\nidle click 400 300\n",
         menu_in + history_page + history_out + menu_out},
        {"picture-only view until a key", "idle click 155 240\nidle key 57\nidle click 400 300\n",
         menu_in + 2 * picture_fade + menu_out},
        {"return to the start answered no", "idle click 85 442\nidle click 450 330\nidle click 400 300\n",
         menu_in + dialog + menu_out},
        {"quit answered no", "idle click 23 455\nidle click 570 350\nidle click 400 300\n",
         menu_in + dialog + menu_out},
        // The menu looks at the button being held, not at a press.
        {"a held button moved off the panel closes", "idle move 100 300\nidle press\nidle move 400 300\n",
         menu_in + menu_out},
        {"a no answered with the button held closes the menu", "idle click 70 485\nidle move 450 330\nidle press\n",
         menu_in + dialog + menu_out, 9 + menu_out},
        {"the press that ends the picture-only view, still held, closes the menu",
         "idle click 23 209\nidle move 400 300\nidle press\n", menu_in + 2 * picture_fade + menu_out,
         picture_fade + menu_out},
    };
    for (const item_case& c : cases) {
        SCOPED_TRACE(c.name);
        menu_session session;
        ASSERT_TRUE(session.start("あ■", c.input));
        menu_run run = run_menu();
        EXPECT_EQ(run.frames, c.frames);
        // The menu closed because of the last input, with its fade.
        EXPECT_EQ(session.count_between("frame", last_input_ms(session), 1e12), c.after_last_input);
        EXPECT_EQ(script_restart, 0);
        EXPECT_EQ(load_request, 0);
        EXPECT_EQ(menu_backdrop, -1);
        EXPECT_EQ(side_panel_image, -1);
    }
}

TEST(system_menu, screens_of_other_parts_lead_back)
{
    // The save screen always ends in the menu's closing; the load screen
    // without a load goes back to waiting. Each is left by its back button.
    const char* inputs[] = {
        "idle click 93 161\nidle click 600 550\n",
        "idle click 23 96\nidle click 600 550\nidle click 400 300\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        menu_session session;
        ASSERT_TRUE(session.start("あ■", input));
        menu_run run = run_menu();
        EXPECT_GE(run.frames, menu_in + menu_out);
        EXPECT_EQ(load_request, 0);
        EXPECT_EQ(script_restart, 0);
    }
}

TEST(system_menu, picture_only_view_shows_the_background_and_fades_back)
{
    // Frame 1 is the page; the menu is in at frame 34, the picture at 67, the menu back at 100.
    menu_session session;
    ASSERT_TRUE(session.start("あ■", "idle click 23 209\nidle key 57\nidle click 400 300\n", {34, 67, 100}));
    set_draw_target(background_screen);
    draw_box(0, 0, 800, 600, rgb(200, 30, 40), 1);
    run_menu();
    int menu = load_image((session.dir + "/frame_000034.png").c_str(), 0);
    int picture = load_image((session.dir + "/frame_000067.png").c_str(), 0);
    int menu_again = load_image((session.dir + "/frame_000100.png").c_str(), 0);
    ASSERT_NE(picture, -1);
    for (int y : {0, 300, 599})
        for (int x : {0, 400, 799}) EXPECT_EQ(pixel_at(picture, x, y), 0xC81E28u) << x << "," << y;
    EXPECT_EQ(pixels_of(menu_again), pixels_of(menu));
}

TEST(system_menu, closing_gives_back_the_screen)
{
    menu_session session;
    ASSERT_TRUE(session.start("あ■", "idle click 400 300\n"));
    show_test_picture();
    std::vector<uint32_t> page = pixels_of(front_buffer);
    open_system_menu();
    EXPECT_EQ(pixels_of(front_buffer), page);
}

// The music handle of a session: a sound file that exists, loaded as the music.
void play_music(menu_session& session)
{
    write_file(session.dir + "/data/BGM_0001.wav", tiny_wav());
    bgm_sound = load_sound("data/BGM_0001.wav", 1, 0);
    std::strcpy(bgm_path, "data/BGM_0001.wav");
}

TEST(system_menu, return_to_the_start_reloads_the_first_script)
{
    menu_session session;
    ASSERT_TRUE(session.start("あいう▲えお■", "idle click 23 415\nidle click 300 330\n"));
    play_music(session);
    script_pos = 5;
    page_starts[1] = 1;
    page_starts[2] = 3;
    page_count = 3;
    page_start_pos = 3;
    // The first script has changed on disk since it was loaded.
    write_file(session.dir + "/data/000_0001.txt", sjis("かき■"));
    menu_run run = run_menu();
    (void)run;

    EXPECT_EQ(script_restart, 1);
    EXPECT_STREQ(script_path, "data/000_0001.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&script_cells[1].lead)), sjis("か"));
    EXPECT_EQ(script_end, 4);
    EXPECT_EQ(page_count, 1);
    EXPECT_EQ(page_start_pos, 1);
    EXPECT_EQ(page_starts[1], 0);
    EXPECT_EQ(page_starts[2], 0);
    // Left as they were: the music path, the story position (the text flow resets it).
    EXPECT_STREQ(bgm_path, "data/BGM_0001.wav");
    EXPECT_EQ(script_pos, 5);

    // The file is opened first, then the music fades out in 52 steps of 10 ms
    // and stops without being released.
    double yes = last_input_ms(session);
    std::vector<int> volumes;
    std::vector<double> volume_times;
    double opened = -1, stopped = -1;
    for (const trace_event& e : session.events()) {
        if (e.ms < yes) continue;
        if (e.kind == "file_open" && e.rest.rfind("data/000_0001.txt", 0) == 0 && opened < 0) opened = e.ms;
        if (e.kind == "volume") {
            volumes.push_back(std::stoi(e.rest.substr(e.rest.find(' ') + 1)));
            volume_times.push_back(e.ms);
        }
        if (e.kind == "stop_sound") stopped = e.ms;
        EXPECT_NE(e.kind, "delete_sound");
    }
    ASSERT_EQ(volumes.size(), 52u);
    for (int i = 0; i < 52; i++) EXPECT_EQ(volumes[i], 255 - 5 * i);
    // Each step waits 10 ms on a millisecond clock.
    for (int i = 1; i < 52; i++) EXPECT_GT(volume_times[i] - volume_times[i - 1], 9);
    EXPECT_GE(volume_times.back() - volume_times.front(), 51 * 10 - 1);
    EXPECT_GE(opened, 0);
    EXPECT_LE(opened, volume_times.front());
    EXPECT_GE(stopped, volume_times.back());
    // The music fades before the screen; after it only the fade to black runs.
    EXPECT_EQ(session.count_between("frame", volume_times.front(), stopped), 0);
    EXPECT_LE(session.count_between("frame", stopped, 1e12), 52);
    EXPECT_EQ(menu_backdrop, -1);
}

TEST(system_menu, return_to_the_start_without_music_still_takes_the_music_fade)
{
    menu_session session;
    ASSERT_TRUE(session.start("あ■", "idle click 23 415\nidle click 300 330\n"));
    menu_run run = run_menu();
    EXPECT_EQ(script_restart, 1);
    double opened = -1;
    for (const trace_event& e : session.events())
        if (e.kind == "file_open" && e.rest.rfind("data/000_0001.txt", 0) == 0) opened = e.ms;
    ASSERT_GE(opened, 0);
    // 52 steps of 10 ms with nothing to fade.
    EXPECT_GE(run.returned_ms - opened, 52 * 10 - 1);
}

TEST(system_menu, return_to_the_start_without_the_first_script_changes_nothing)
{
    menu_session session;
    ASSERT_TRUE(session.start("あいう▲えお■", "idle click 23 415\nidle click 300 330\n"));
    play_music(session);
    script_pos = 5;
    page_starts[1] = 1;
    page_count = 2;
    std::filesystem::remove(session.dir + "/data/000_0001.txt");
    run_menu();

    EXPECT_EQ(script_restart, 0);
    EXPECT_EQ(page_count, 2);
    EXPECT_EQ(page_starts[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&script_cells[1].lead)), sjis("あ"));
    double yes = last_input_ms(session);
    EXPECT_EQ(session.count_between("volume", yes, 1e12), 0);
    EXPECT_EQ(session.count_between("stop_sound", yes, 1e12), 0);
    EXPECT_EQ(session.count_between("text", yes, 1e12, "-2 0 30 ファイルオープン失敗"), 1);
    // No closing fade: the dialog's fade-out is the last thing shown.
    EXPECT_EQ(session.count_between("frame", yes, 1e12), 9);
}

// The whole game through the replay tool.
struct game_case {
    const char* name;
    std::string story, input;
};

replay_result play(const game_case& c)
{
    std::string dir = make_temp_dir("menu-game");
    write_file(dir + "/data/000_0001.txt", sjis(c.story, true));
    return run_replay(dir, c.input);
}

std::vector<trace_event> parse(const replay_result& r)
{
    std::vector<trace_event> out;
    for (const std::string& line : r.trace_lines()) {
        std::istringstream in(line);
        trace_event e;
        in >> e.ms >> e.kind;
        in.get();
        std::getline(in, e.rest);
        out.push_back(e);
    }
    return out;
}

TEST(system_menu, in_the_whole_game)
{
    // Quitting ends the process with code 0 and no fade after the dialog's.
    replay_result quit = play({"quit", "あ▲い■", "idle move 5 300\nidle click 40 470\nidle click 300 330\n"});
    EXPECT_EQ(quit.exit_code, 0);
    std::vector<trace_event> events = parse(quit);
    double yes = -1, ended = -1;
    int frames_after_yes = 0;
    for (const trace_event& e : events) {
        if (e.kind == "input" && e.rest == "click 300 330") yes = e.ms;
        if (yes >= 0 && e.kind == "frame") frames_after_yes++;
        if (e.kind == "platform_end") ended = e.ms;
    }
    EXPECT_GT(ended, yes);
    EXPECT_EQ(frames_after_yes, 9);

    // The mouse resting at the left edge opens the menu after the next character.
    replay_result resting = play({"resting", "あい■", "at 0 move 5 300\nidle click 400 300\nidle terminate\n"});
    events = parse(resting);
    std::vector<std::string> order;
    for (const trace_event& e : events) {
        if (e.kind == "load_image" && e.rest.rfind("data/system_left.png", 0) == 0) order.push_back("menu");
        if (e.kind == "text" && e.rest.find(" 0 0 ") != std::string::npos) order.push_back(e.rest.substr(e.rest.rfind(' ') + 1));
    }
    // Start-up loads the panel once; the menu loads it again after "あ", before "い".
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], "menu");
    EXPECT_EQ(order[1], "あ");
    EXPECT_EQ(order[2], "menu");
    EXPECT_EQ(order[3], "い");

    // The menu ignores the close box; the story acts on it once the menu has closed.
    replay_result closed = play({"close", "あ▲い■", "idle move 5 300\nidle close\nidle click 500 300\n"});
    EXPECT_EQ(closed.exit_code, 0);
    events = parse(closed);
    double close_ms = -1;
    int frames_after_close = 0;
    for (const trace_event& e : events) {
        if (e.kind == "close") close_ms = e.ms;
        if (close_ms >= 0 && e.kind == "frame") frames_after_close++;
    }
    EXPECT_EQ(frames_after_close, menu_out);
}


// A load or a return to the start chosen while the page waits to turn goes
// straight to the restore or the first page: the commands after the page
// belong to the game being left and are not run on the black display.
TEST(system_menu, a_choice_at_the_page_end_skips_the_commands_after_the_page)
{
    const std::string story = "あ" + std::string(16, '\n') + "[picture_:jpg]い■";
    const std::string saved = "saved\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n0\r\n1\r\n0\r\n0\r\n";
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"load", "idle move 5 300\nidle click 50 110\nidle click 300 100\nidle click 300 330\n"
                 "idle move 400 300\nidle terminate\n"},
        {"restart", "idle move 5 300\nidle click 50 428\nidle click 300 330\nidle move 400 300\nidle terminate\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = make_temp_dir("menu-page-end");
        write_file(dir + "/data/000_0001.txt", sjis(story, true));
        write_file(dir + "/save_01.txt", saved);
        write_file(dir + "/save_list_01.txt", "0\r\n");
        replay_result r = run_replay(dir, c.input);
        std::vector<trace_event> events = parse(r);
        int pages = 0, picture_opened = 0;
        for (const trace_event& e : events) {
            if (e.kind == "text" && e.rest.find(" 740 30 ") != std::string::npos) pages++;
            if (e.kind == "file_open" && e.rest.rfind("data/picture_.jpg", 0) == 0) picture_opened++;
        }
        // The page is laid out again from its start, and the picture command
        // after it has not been reached.
        EXPECT_EQ(pages, 2);
        EXPECT_EQ(picture_opened, 0);
    }
}

// "Yes" to the return to the start at a "▲" or a page end starts the story
// again at once, with no further click.
TEST(system_menu, a_return_to_the_start_at_a_wait_starts_the_story_at_once)
{
    for (const char* story : {"あ▲い■", "あ■"}) {
        SCOPED_TRACE(story);
        replay_result r = play({"restart", story, "idle move 5 300\nidle click 50 428\nidle click 300 330\n"
                                                  "idle move 400 300\nidle terminate\n"});
        EXPECT_EQ(r.exit_code, 0);
        double yes = -1, again = -1;
        for (const trace_event& e : parse(r)) {
            if (e.kind == "input" && e.rest == "click 300 330") yes = e.ms;
            if (yes >= 0 && again < 0 && e.kind == "text" && e.rest.find(" 740 30 あ") != std::string::npos) again = e.ms;
        }
        ASSERT_GE(again, 0) << "the story did not start again";
        // Only the dialog's closing, the music's fade (52 steps of 10 ms) and
        // the fade to black lie between: 1.53 s.
        EXPECT_LT(again - yes, 1600);
    }
}

// Back from the load screen, the menu is on display again at once: the last
// frame before the reader's next move is the menu as it was first shown.
TEST(system_menu, back_from_the_load_screen_shows_the_menu_at_once)
{
    std::string dir = make_temp_dir("menu-back");
    write_file(dir + "/data/000_0001.txt", sjis("あ▲い■", true));
    const std::string input = "idle move 5 300\nidle click 23 96\nidle click 600 550\nidle terminate\n";
    replay_result first = run_replay(dir, input);
    long menu_frame = 0, last_frame = 0;
    for (const trace_event& e : parse(first)) {
        if (e.kind == "frame") last_frame = std::stol(e.rest);
        if (e.kind == "input" && e.rest == "click 23 96") menu_frame = last_frame;
    }
    ASSERT_GT(last_frame, menu_frame);
    replay_result again = run_replay(dir, input, "--frames " + std::to_string(menu_frame) + "," +
                                                     std::to_string(last_frame) + " --frames-dir '" + dir + "'");
    auto frame_file = [&](long n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", n);
        return read_file(dir + name);
    };
    ASSERT_FALSE(frame_file(menu_frame).empty());
    EXPECT_EQ(frame_file(last_frame), frame_file(menu_frame));
}

// After a return to the start chosen at the second page's "▲" or page end,
// the first page's text redraw ("txtwrite") brings back only the first page:
// nothing of the page that was left stays in the text layers.
TEST(system_menu, a_return_to_the_start_leaves_no_old_text_behind)
{
    const std::string story = "あ▲[txtwrite:com]" + std::string(16, '\n') + "\nい▲■";
    const std::string to_page_two = "idle click 400 300\nidle click 400 300\n";
    const std::string restart = "idle move 5 300\nidle click 50 428\nidle click 300 330\nidle move 400 300\n"
                                "idle click 400 300\nidle terminate\n";
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"at the page end", to_page_two + "idle click 400 300\n" + restart},
        {"at a marker", to_page_two + restart},
    };
    menu_session session;   // for the picture reader only
    ASSERT_TRUE(session.start("あ■", ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = make_temp_dir("menu-old-text");
        write_file(dir + "/data/000_0001.txt", sjis(story, true));
        long last_frame = 0;
        int pages_of_two = 0;
        for (const trace_event& e : parse(run_replay(dir, c.input))) {
            if (e.kind == "frame") last_frame = std::stol(e.rest);
            if (e.kind == "text" && e.rest.find(" 696 30 い") != std::string::npos) pages_of_two++;
        }
        ASSERT_GT(pages_of_two, 0) << "the second page was not reached";
        run_replay(dir, c.input, "--frames " + std::to_string(last_frame) + " --frames-dir '" + dir + "'");
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", last_frame);
        int frame = load_image((dir + name).c_str(), 0);
        ASSERT_NE(frame, -1);
        // The first page's last frame: "あ" redrawn in the first column, the
        // second column dark.
        int bright_first = 0, bright_second = 0;
        for (int y = 30; y < 58; y++)
            for (int x = 0; x < 44; x++) {
                bright_first += (pixel_at(frame, 740 + x, y) & 0xFF) > 128;
                bright_second += (pixel_at(frame, 696 + x, y) & 0xFF) > 128;
            }
        EXPECT_GT(bright_first, 0);
        EXPECT_EQ(bright_second, 0);
        delete_handle(frame);
    }
}

} // namespace
