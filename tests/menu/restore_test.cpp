// Restoring a saved game: the state comes back exactly as it was saved once
// the page's first glyph is drawn again, the music fades out and in by its
// volume steps, and a slot that cannot be read changes nothing.
#include <gtest/gtest.h>
#include <png.h>

#include "tests/menu/slot_session.h"

namespace {

// The state a save keeps, as the restore and the page's first glyph leave it.
std::string state_dump()
{
    std::ostringstream o;
    o << "script " << script_path << " end " << script_end << " page " << page_start_pos << " count " << page_count
      << " starts";
    for (int k = 1; k <= page_count; k++) o << ' ' << page_starts[k];
    o << " picture '" << page_background_path << "' music '" << bgm_path << "' frame " << frame_visible << " dim "
      << dim_background << " reserved '" << reserved_text_1 << "' '" << reserved_text_2 << "' '" << reserved_text_3
      << "'";
    return o.str();
}

// A picture file of one colour, written the way thumbnails are.
void write_picture(const char* path, int r, int g, int b)
{
    int picture = make_screen(800, 600, 0);
    set_draw_target(picture);
    set_blend(0, 255);
    draw_box(0, 0, 800, 600, rgb(r, g, b), 1);
    save_screen(0, 0, 800, 600, path, 0, 80, 1, -1);
    set_draw_target(back_buffer);
    delete_handle(picture);
}

// The red, green and blue of a pixel of the screen shown last.
std::vector<int> shown_pixel(const slot_session& s, int x, int y)
{
    std::string path = s.dir + "/shown.png";
    if (headless_dump_front(path.c_str()) != 0) return {};
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The page's first glyph drawn again, as the text flow does after a restore.
void draw_first_glyph()
{
    pen_x = 740;
    pen_y = 30;
    draw_glyph(740, 30);
}

// Volumes set on one sound handle, in order.
std::vector<int> volumes_of(const slot_session& s, int sound)
{
    std::vector<int> volumes;
    std::string prefix = "volume " + std::to_string(sound) + " ";
    for (const std::string& line : s.trace_of(prefix)) volumes.push_back(std::stoi(line.substr(prefix.size())));
    return volumes;
}

std::vector<int> ramp(int first, int step, int last)
{
    std::vector<int> v;
    for (int x = first; step > 0 ? x <= last : x >= last; x += step) v.push_back(x);
    return v;
}

struct saved_case {
    const char* name;
    const char* music;              // bgm_path at the save
    const char* picture;            // background when the saved page began
    std::vector<int> page_starts;   // entries 1 .. page_count - 1
    int script_pos, frame, dim;
};

TEST(restore, save_then_load_brings_the_game_back_exactly)
{
    const saved_case cases[] = {
        {"before any music or picture", " ", " ", {1}, 5, 1, 1},
        {"after a music stop", "", "data/hall0001.bmp", {1, 35}, 40, 0, 1},
        {"mid-page with music", "data/BGM_0001.wav", "data/hall0001.bmp", {1, 35, 69}, 80, 1, 0},
        {"saved before the script's first page", "data/BGM_0001.wav", " ", {}, 1, 1, 1},
    };
    for (const saved_case& c : cases) {
        SCOPED_TRACE(c.name);
        slot_session s = start_slot_session(pages_story(1));
        write_file(s.dir + "/data/chap0002.txt", sjis(pages_story(4), true));
        write_file(s.dir + "/data/BGM_0001.wav", tiny_wav());
        write_file(s.dir + "/data/BGM_0002.wav", tiny_wav());
        write_picture("data/hall0001.bmp", 200, 100, 50);

        // The game as saved: in the second script, its music playing.
        set_text(script_path, "data/chap0002.txt");
        ASSERT_EQ(load_script(script_path), 1);
        clear_page_starts();
        for (size_t i = 0; i < c.page_starts.size(); i++) page_starts[i + 1] = c.page_starts[i];
        page_count = static_cast<int>(c.page_starts.size()) + 1;
        page_start_pos = c.page_starts.empty() ? 1 : c.page_starts.back();
        script_pos = c.script_pos;
        set_text(page_background_path, c.picture);
        set_text(background_path, "data/late0001.bmp");   // changed after the page began
        set_text(bgm_path, c.music);
        bgm_sound = load_sound("data/BGM_0002.wav", 3, -1);
        frame_visible = c.frame;
        dim_background = c.dim;
        set_text(reserved_text_2, "kept");
        ASSERT_EQ(write_saved_game(1), 0);
        std::string saved = state_dump();

        // Read on elsewhere: the first script, other music, other flags.
        set_text(script_path, "data/000_0001.txt");
        ASSERT_EQ(load_script(script_path), 1);
        clear_page_starts();
        page_starts[1] = 1;
        page_count = 2;
        page_start_pos = script_pos = 1;
        set_text(bgm_path, "data/BGM_0002.wav");
        frame_visible = 1 - c.frame;
        dim_background = 1 - c.dim;
        set_text(reserved_text_2, " ");
        int old_music = bgm_sound;

        restore_slot(1);
        EXPECT_EQ(script_pos, page_start_pos);
        EXPECT_STREQ(background_path, c.picture);
        EXPECT_EQ(page_count, static_cast<int>(c.page_starts.size()));   // one less until the page is drawn
        // The scene faded in: the saved page's picture, dimmed when saved so;
        // no picture leaves the black of the fade.
        std::vector<int> shown = shown_pixel(s, 400, 300);
        std::vector<int> expected_pixel = {0, 0, 0};
        if (std::string(c.picture) != " ")
            expected_pixel = c.dim ? std::vector<int>{200 * 150 / 255, 100 * 150 / 255, 50 * 150 / 255}
                                   : std::vector<int>{200, 100, 50};
        ASSERT_EQ(shown.size(), 3u);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(shown[i], expected_pixel[i], 1) << i;
        draw_first_glyph();
        EXPECT_EQ(state_dump(), saved);

        // The music: faded out on the old handle, stopped and released; the
        // saved music from its start, faded in to 253.
        std::vector<std::string> expected = {};
        for (int v : ramp(255, -5, 0)) expected.push_back("volume " + std::to_string(old_music) + " " + std::to_string(v));
        expected.push_back("stop_sound " + std::to_string(old_music));
        expected.push_back("delete_sound " + std::to_string(old_music));
        if (std::string(c.music) == "data/BGM_0001.wav") {
            std::vector<std::string> loads = s.trace_of("load_sound data/BGM_0001.wav");
            ASSERT_EQ(loads.size(), 1u);
            std::string music = loads[0].substr(loads[0].rfind(' ') + 1);
            EXPECT_EQ(std::to_string(bgm_sound), music);
            expected.push_back(loads[0]);
            expected.push_back("volume " + music + " 0");
            expected.push_back("play_sound " + music + " 3");
            for (int v : ramp(1, 3, 253)) expected.push_back("volume " + music + " " + std::to_string(v));
        } else {
            EXPECT_EQ(bgm_sound, -1);
        }
        std::vector<std::string> sound_lines;
        for (const std::string& line : s.trace()) {
            std::string rest = line.substr(line.find(' ') + 1);
            if (rest.find("sound") != std::string::npos || rest.rfind("volume", 0) == 0) sound_lines.push_back(rest);
        }
        ASSERT_GE(sound_lines.size(), 1u);
        sound_lines.erase(sound_lines.begin());   // the old music's own load
        EXPECT_EQ(sound_lines, expected);
        // The picture is loaded only when the saved page had one.
        EXPECT_EQ(s.trace_of("load_image data/hall0001.bmp").size(), std::string(c.picture) == " " ? 0u : 1u);
    }
}

TEST(restore, the_music_fades_for_its_full_time)
{
    slot_session s = start_slot_session(pages_story(2));
    ASSERT_EQ(write_saved_game(1), 0);
    long long before = headless_time_us();
    restore_slot(1);
    // 52 steps out and 85 in, 10 ms each, and 54 frames of the scene's fade.
    EXPECT_GE(headless_time_us() - before, (52 + 85) * 10000LL + 53 * 16666LL);
}

TEST(restore, a_game_saved_again_right_after_its_restore_stays_sound)
{
    slot_session s = start_slot_session(pages_story(2));
    ASSERT_EQ(write_saved_game(1), 0);            // nothing drawn: line 8 is 0
    restore_slot(1);
    EXPECT_EQ(page_count, 0);
    ASSERT_EQ(write_saved_game(1), 0);            // before the page's first glyph
    restore_slot(1);
    EXPECT_EQ(page_count, 0);
    draw_first_glyph();
    EXPECT_EQ(page_count, 1);
    EXPECT_EQ(page_starts[0], 1);
}

TEST(restore, a_page_count_of_minus_1_reads_as_no_page_begun)
{
    // What the game of old wrote when saving again before the first glyph,
    // right after restoring such a game: line 8 -1 and an empty page list.
    slot_session s = start_slot_session(pages_story(2));
    write_file(s.dir + "/save_01.txt", sjis("2026年 1月 2日  3時 4分") +
                                           "\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n-1\r\n1\r\n1\r\n1\r\n");
    write_file(s.dir + "/save_list_01.txt", "");
    slot_header header;
    read_slot_header(1, 30, &header);
    EXPECT_EQ(header.used, 1);
    script_pos = 40;
    restore_slot(1);
    EXPECT_EQ(page_count, 0);
    EXPECT_EQ(script_pos, 1);
    draw_first_glyph();
    EXPECT_EQ(page_count, 1);
    // Saved again, line 8 is never below 0.
    ASSERT_EQ(write_saved_game(1), 0);
    EXPECT_NE(s.file("save_01.txt").find("\r\n0\r\n1\r\n1\r\n1\r\n"), std::string::npos);
    EXPECT_EQ(s.file("save_list_01.txt"), "0\r\n");
}

TEST(restore, a_slot_that_cannot_be_read_changes_nothing)
{
    struct spoil {
        const char* name;
        const char* file;
        std::string bytes;          // what the file holds at the restore; empty: removed
        bool says_open_failed = false;   // "ファイルオープン失敗" over the page
    };
    const spoil cases[] = {
        {"save file removed", "save_01.txt", ""},
        {"page list removed", "save_list_01.txt", ""},
        {"frame flag spoilt", "save_01.txt", "x\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n1\r\n1\r\n7\r\n1\r\n"},
        {"truncated", "save_01.txt", "x\r\ndata/000_0001.txt\r\n"},
        // Removed after the load screen offered the slot; the cells in the store stay.
        {"the saved script removed", "data/000_0001.txt", "", true},
    };
    for (const spoil& c : cases) {
        SCOPED_TRACE(c.name);
        slot_session s = start_slot_session(pages_story(3));
        write_file(s.dir + "/data/BGM_0001.wav", tiny_wav());
        ASSERT_EQ(write_saved_game(1), 0);
        // Reading on the third page, with music.
        clear_page_starts();
        page_starts[1] = 1;
        page_starts[2] = 35;
        page_starts[3] = 69;
        page_count = 4;
        page_start_pos = 69;
        script_pos = 90;
        set_text(bgm_path, "data/BGM_0001.wav");
        bgm_sound = load_sound(bgm_path, 3, -1);
        std::string before = state_dump();
        if (c.bytes.empty()) std::remove(c.file);
        else write_file(s.dir + "/" + c.file, c.bytes);
        long frames = headless_frame_count();

        restore_slot(1);
        EXPECT_EQ(script_pos, 69);                     // back at the page's first character
        EXPECT_EQ(page_count, 3);
        EXPECT_TRUE(volumes_of(s, bgm_sound).empty()); // the music plays on untouched
        EXPECT_TRUE(s.trace_of("stop_sound").empty());
        EXPECT_EQ(headless_frame_count() - frames, c.says_open_failed ? 55 : 54);   // the scene fades in once
        EXPECT_EQ(s.trace_of("text -2 0 30 ファイルオープン失敗").size(), c.says_open_failed ? 1u : 0u);
        draw_first_glyph();
        EXPECT_EQ(state_dump(), before);
    }
}

} // namespace
