// The demo's data as the build leaves it in game/data: the generated pictures
// have the sizes and transparency the game draws them with, the labels of the
// menu art stand in their click rectangles, the sounds are well-formed, the
// music lasts and loops without a step and leaves room for the effects, and
// the story's scripts name only files that exist, use every command and wait
// only briefly for the effects they play.
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "platform/sound/sound_internal.h"
#include "tests/menu/menu_session.h"

namespace {

const std::string data_dir = std::string(FENNROW_BINARY_DIR) + "/game/data/";

struct rgba_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> px; // RGBA, row by row
    const unsigned char* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

rgba_picture read_png(const std::string& name)
{
    rgba_picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, (data_dir + name).c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.px = std::move(px);
    return p;
}

rgba_picture read_jpeg(const std::string& name)
{
    rgba_picture p;
    FILE* f = std::fopen((data_dir + name).c_str(), "rb");
    if (!f) return p;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    p.width = int(info.output_width);
    p.height = int(info.output_height);
    p.px.assign(size_t(p.width) * size_t(p.height) * 4, 255);
    std::vector<unsigned char> row(size_t(p.width) * 3);
    while (info.output_scanline < info.output_height) {
        int y = int(info.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        for (int x = 0; x < p.width; x++)
            for (int c = 0; c < 3; c++) p.px[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + size_t(c)] = row[size_t(x) * 3 + size_t(c)];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return p;
}

struct rect {
    int x1, y1, x2, y2; // both corners included
};

// How many light label pixels (every channel above 200, not see-through) lie in the rectangle.
int label_pixels(const rgba_picture& p, rect r)
{
    int n = 0;
    for (int y = r.y1; y <= r.y2; y++)
        for (int x = r.x1; x <= r.x2; x++) {
            const unsigned char* q = p.at(x, y);
            if (q[0] > 200 && q[1] > 200 && q[2] > 200 && q[3] > 128) n++;
        }
    return n;
}

TEST(demo_data, pictures_have_the_sizes_the_game_draws)
{
    struct sized {
        const char* name;
        int min_width, min_height;
        bool exact;
    };
    const sized pictures[] = {
        {"bg_river.jpg", 800, 600, true},   {"bg_cape_.jpg", 800, 600, true},    {"bg_stair.jpg", 800, 600, true},
        {"bg_light.jpg", 800, 600, true},
        {"bg_ferry.jpg", 800, 600, true},   {"bg_night.jpg", 800, 600, true},    {"history.jpg", 800, 600, true},
        {"frame_nomal.png", 800, 600, true}, {"fademask.png", 150, 600, false},   {"fill_black.png", 950, 600, false},
        {"system_left.png", 300, 600, true}, {"yes_no_dialog.png", 530, 150, true}, {"save_menu.png", 800, 600, true},
        {"load_menu.png", 800, 600, true},
    };
    for (const sized& s : pictures) {
        SCOPED_TRACE(s.name);
        std::string name = s.name;
        rgba_picture p = name.ends_with(".png") ? read_png(name) : read_jpeg(name);
        ASSERT_GT(p.width, 0) << "missing or unreadable";
        if (s.exact) {
            EXPECT_EQ(p.width, s.min_width);
            EXPECT_EQ(p.height, s.min_height);
        } else {
            EXPECT_GE(p.width, s.min_width);
            EXPECT_GE(p.height, s.min_height);
        }
    }
}

// The icon is a rounded square on a 64-unit grid with corners of 11 units:
// nothing of it may show outside that square, at any size.
TEST(demo_data, icons_stay_inside_their_rounded_square)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        rgba_picture p = read_png("icons/fennrow-" + std::to_string(size) + ".png");
        ASSERT_EQ(p.width, size);
        ASSERT_EQ(p.height, size);
        const double u = size / 64.0, corner = 11 * u, lo = 0.5 * u, hi = size - 0.5 * u;
        int outside = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                // Distance of the pixel's centre beyond the rounded square, in pixels.
                double cx = x + 0.5, cy = y + 0.5;
                double qx = std::fabs(cx - size / 2.0) - ((hi - lo) / 2 - corner);
                double qy = std::fabs(cy - size / 2.0) - ((hi - lo) / 2 - corner);
                double beyond = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - corner;
                if (beyond > 1.0 && p.alpha(x, y) > 0) outside++;
            }
        EXPECT_EQ(outside, 0) << "pixels showing outside the rounded square";
    }
}

TEST(demo_data, frame_is_a_translucent_plate_behind_the_text_area_only)
{
    rgba_picture p = read_png("frame_nomal.png");
    ASSERT_EQ(p.width, 800);
    // Clear around the plate: the menu's edge strip, the corners, the margins.
    for (auto [x, y] : {std::pair{0, 0}, {30, 300}, {60, 300}, {799, 599}, {790, 300}, {400, 5}})
        EXPECT_EQ(p.alpha(x, y), 0) << x << "," << y;
    // Translucent under every corner of the text area (columns x 80..767, rows y 30..590).
    for (auto [x, y] : {std::pair{80, 30}, {767, 30}, {80, 590}, {767, 590}, {400, 300}}) {
        EXPECT_GT(p.alpha(x, y), 40) << x << "," << y;
        EXPECT_LT(p.alpha(x, y), 220) << x << "," << y;
    }
}

TEST(demo_data, wipe_mask_and_curtain_ramp_up_from_the_left)
{
    rgba_picture mask = read_png("fademask.png");
    ASSERT_GE(mask.width, 150);
    rgba_picture curtain = read_png("fill_black.png");
    ASSERT_GE(curtain.width, 950);
    for (int y = 0; y < 600; y += 7) {
        // The wipe's band at column 100 covers the strip wholly; at column 1 it leaves it clear.
        for (int x = 1; x <= 50; x++) ASSERT_EQ(mask.alpha(x, y), 0) << x << "," << y;
        for (int x = 100; x < 150; x++) ASSERT_EQ(mask.alpha(x, y), 255) << x << "," << y;
        for (int x = 1; x < 150; x++) ASSERT_GE(mask.alpha(x, y), mask.alpha(x - 1, y)) << x << "," << y;
        // The curtain: a soft edge in columns 0..149, then opaque black.
        EXPECT_LT(curtain.alpha(0, y), 32) << y;
        for (int x = 1; x < curtain.width; x++) ASSERT_GE(curtain.alpha(x, y), curtain.alpha(x - 1, y)) << x << "," << y;
        for (int x = 150; x < curtain.width; x += 50) {
            ASSERT_EQ(curtain.alpha(x, y), 255) << x << "," << y;
            ASSERT_EQ(curtain.at(x, y)[0] + curtain.at(x, y)[1] + curtain.at(x, y)[2], 0) << x << "," << y;
        }
    }
}

TEST(demo_data, every_click_rectangle_of_the_menu_art_carries_its_label)
{
    struct art {
        const char* name;
        std::vector<rect> buttons;
    };
    const art screens[] = {
        {"system_left.png",
         {{23, 96, 93, 126}, {23, 140, 93, 161}, {23, 175, 144, 196}, {23, 209, 155, 240}, {23, 415, 85, 442}, {23, 455, 70, 485}}},
        {"yes_no_dialog.png", {{74, 90, 234, 125}, {274, 90, 434, 125}}},
        {"save_menu.png", {{565, 530, 713, 573}}},
        {"load_menu.png", {{565, 530, 713, 573}}},
        {"history.jpg", {{236, 570, 254, 593}, {270, 568, 365, 588}, {385, 568, 441, 591}, {462, 572, 483, 595}, {532, 568, 620, 595}}},
    };
    for (const art& a : screens) {
        std::string name = a.name;
        rgba_picture p = name.ends_with(".png") ? read_png(name) : read_jpeg(name);
        ASSERT_GT(p.width, 0) << name;
        for (const rect& r : a.buttons) {
            EXPECT_GE(label_pixels(p, r), 12) << name << " " << r.x1 << "," << r.y1;
            // ... and nothing of it spills past the rectangle, where a click misses it.
            rect around = {std::max(r.x1 - 6, 0), std::max(r.y1 - 6, 0), std::min(r.x2 + 6, p.width - 1),
                           std::min(r.y2 + 6, p.height - 1)};
            EXPECT_EQ(label_pixels(p, around), label_pixels(p, r)) << name << " " << r.x1 << "," << r.y1;
        }
    }
    // The panel is clear from x 230 on, where a click closes the menu.
    rgba_picture panel = read_png("system_left.png");
    for (int y = 0; y < 600; y += 10)
        for (int x = 230; x < 300; x++) ASSERT_EQ(panel.alpha(x, y), 0) << x << "," << y;
    // The slot screens are opaque pictures: the game draws them without
    // transparency. Left of the back button, from y 532 down, they keep clear
    // of text: a failed save's notice is written at (265, 540).
    for (const char* name : {"save_menu.png", "load_menu.png"}) {
        rgba_picture p = read_png(name);
        for (int y = 0; y < 600; y += 25)
            for (int x = 0; x < 800; x += 25) ASSERT_EQ(p.alpha(x, y), 255) << name << " " << x << "," << y;
        int lettering = 0;
        for (int y = 532; y < 600; y++)
            for (int x = 230; x < 560; x++) {
                const unsigned char* q = p.at(x, y);
                if (q[0] > 120 && q[1] > 120 && q[2] > 120) lettering++;
            }
        EXPECT_EQ(lettering, 0) << name;
    }
}

uint32_t le(const std::string& s, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// Seconds of 16-bit PCM in a canonical RIFF WAVE file, or -1.
double wav_seconds(const std::string& bytes)
{
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0) return -1;
    if (le(bytes, 20, 2) != 1 || le(bytes, 34, 2) != 16 || bytes.compare(36, 4, "data") != 0) return -1;
    uint32_t channels = le(bytes, 22, 2), rate = le(bytes, 24, 4), data = le(bytes, 40, 4);
    if (channels < 1 || rate < 8000 || data + 44 != bytes.size()) return -1;
    return double(data) / (channels * 2.0 * rate);
}

TEST(demo_data, music_and_effects_are_well_formed)
{
    struct sound {
        const char* name;
        double min_seconds, max_seconds; // for WAV files
    };
    const sound wavs[] = {{"BGM_0002.wav", 60, 180}, {"se_bells.wav", 1, 8},  {"se_steps.wav", 1, 6},
                          {"se_wind1.wav", 4, 30},   {"se_match.wav", 0.1, 1}, {"se_chime.wav", 1, 6}};
    for (const sound& s : wavs) {
        double seconds = wav_seconds(read_file(data_dir + s.name));
        EXPECT_GE(seconds, s.min_seconds) << s.name;
        EXPECT_LE(seconds, s.max_seconds) << s.name;
    }
    // The MP3 files open with an info frame (so a player can trim the encoder's
    // delay and padding and loop the music without a gap) and hold more frames.
    for (const char* name : {"BGM_0001.mp3", "se_waves.mp3", "se_river.mp3"}) {
        std::string bytes = read_file(data_dir + name);
        ASSERT_GT(bytes.size(), 4000u) << name;
        EXPECT_EQ(uint8_t(bytes[0]), 0xFF) << name;
        EXPECT_EQ(uint8_t(bytes[1]) & 0xE0, 0xE0) << name;
        std::string first_frame = bytes.substr(0, 400);
        EXPECT_TRUE(first_frame.find("Info") != std::string::npos || first_frame.find("Xing") != std::string::npos) << name;
    }
}

// A script as the game's loader cuts it: a two-byte Shift-JIS character or a
// CR LF pair per cell, any other byte a cell of its own.
std::vector<std::string> script_cells(const std::string& bytes)
{
    std::vector<std::string> cells;
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = uint8_t(bytes[i]);
        bool pair = (b == 0x0D && i + 1 < bytes.size() && bytes[i + 1] == 0x0A) || (b >= 0x81 && b <= 0x9F) ||
                    (b >= 0xE0 && b <= 0xFC);
        size_t n = pair && i + 1 < bytes.size() ? 2 : 1;
        cells.push_back(bytes.substr(i, n));
        i += n;
    }
    return cells;
}

// A sound as the player decodes it: stereo float frames at the mix rate.
std::vector<float> decoded(const std::string& name)
{
    std::string bytes = read_file(data_dir + name);
    return decode_whole_sound(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

double seconds_of(const std::vector<float>& frames) { return double(frames.size() / 2) / mix_rate; }

double peak_of(const std::vector<float>& frames)
{
    double peak = 0;
    for (float v : frames) peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

TEST(demo_data, music_lasts_loops_without_a_step_and_leaves_room_for_the_effects)
{
    ASSERT_EQ(start_headless_platform(), 0);
    double music_peak = 0, effect_peak = 0;
    for (const char* name : {"BGM_0001.mp3", "BGM_0002.wav"}) {
        SCOPED_TRACE(name);
        std::vector<float> x = decoded(name);
        long n = long(x.size() / 2);
        ASSERT_GT(n, 0);
        EXPECT_GE(seconds_of(x), 60.0);
        EXPECT_LE(seconds_of(x), 180.0);
        music_peak = std::max(music_peak, peak_of(x));
        // The loop's seam: the step from the last frame into the first is no
        // larger than the music's own steps within 10 ms of it.
        auto step = [&](long i) {
            long a = ((i - 1) % n + n) % n, b = (i % n + n) % n;
            return std::max(std::fabs(x[size_t(b) * 2] - x[size_t(a) * 2]), std::fabs(x[size_t(b) * 2 + 1] - x[size_t(a) * 2 + 1]));
        };
        float nearby = 0;
        for (long i = n - 441; i <= n + 441; i++)
            if (i != n) nearby = std::max(nearby, step(i));
        EXPECT_LE(step(n), nearby);
    }
    for (const char* name : {"se_bells.wav", "se_steps.wav", "se_wind1.wav", "se_match.wav", "se_chime.wav", "se_waves.mp3",
                             "se_river.mp3"})
        effect_peak = std::max(effect_peak, peak_of(decoded(name)));
    // The game plays music and an effect at full volume together.
    EXPECT_GT(music_peak, 0.1);
    EXPECT_GT(effect_peak, 0.1);
    EXPECT_LT(music_peak + effect_peak, 0.99) << "music " << music_peak << ", effects " << effect_peak;
}

// The story's commands in the order a reader meets them, following its script switches.
struct story {
    std::vector<std::pair<std::string, std::string>> commands;   // name, type code
    std::vector<std::string> scripts;
    int ruby_groups = 0;
    bool ends = false;
};

story read_story()
{
    story s;
    s.scripts = {"000_0001.txt"};
    std::set<std::string> seen(s.scripts.begin(), s.scripts.end());
    for (size_t k = 0; k < s.scripts.size(); k++) {
        std::vector<std::string> cells = script_cells(read_file(data_dir + s.scripts[k]));
        for (size_t c = 0; c < cells.size(); c++) {
            if (cells[c] == sjis("■")) s.ends = true;
            if (cells[c] == "{" && c + 4 <= cells.size()) {
                s.ruby_groups++;
                c += 3;
                continue;
            }
            if (cells[c] != "[") continue;
            if (c + 14 > cells.size()) {
                s.commands.push_back({"(cut short)", ""});
                break;
            }
            std::string name, type;
            for (size_t i = 1; i <= 8; i++) name += cells[c + i][0];
            for (size_t i = 10; i <= 12; i++) type += cells[c + i][0];
            s.commands.push_back({name, type});
            if (type == "txt" && seen.insert(name + ".txt").second) s.scripts.push_back(name + ".txt");
            c += 13;
        }
    }
    return s;
}

// The story stops for an effect only briefly: an effect it waits for
// ("wav", "mp3") lasts under 2 s, and one over silenced music ("wa2"), with
// the 2.55 s in which the music comes back, under 3 s.
TEST(demo_data, story_waits_only_briefly_for_its_effects)
{
    ASSERT_EQ(start_headless_platform(), 0);
    int waited = 0;
    for (const auto& [name, type] : read_story().commands) {
        if (name.starts_with("BGM_") || (type != "wav" && type != "mp3" && type != "wa2")) continue;
        SCOPED_TRACE("[" + name + ":" + type + "]");
        double seconds = seconds_of(decoded(name + "." + (type == "mp3" ? "mp3" : "wav")));
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds + (type == "wa2" ? 2.55 : 0), type == "wa2" ? 3.0 : 2.0);
        waited++;
    }
    EXPECT_GE(waited, 3);
}

TEST(demo_data, story_names_only_files_that_exist_and_uses_every_command)
{
    const std::map<std::string, std::string> extension = {
        {"jpg", "jpg"}, {"jp1", "jpg"}, {"jp2", "jpg"}, {"jp3", "jpg"}, {"wav", "wav"}, {"wa2", "wav"},
        {"wa3", "wav"}, {"wa4", "wav"}, {"mp3", "mp3"}, {"mp2", "mp3"}, {"txt", "txt"}, {"com", ""}};
    const std::set<std::string> effects = {"txtwrite", "frame_on", "frame_of", "fill_blk", "curtain1",
                                           "white_01", "white_02", "bright_d", "bright_u", "black_01",
                                           "black_02", "bgm_stop", "bgm_fade", "sou_stop", "sou_fade"};
    std::set<std::string> used;  // type codes, "music:" / "effect:" + code, effect names
    story s = read_story();
    for (const std::string& script : s.scripts) EXPECT_FALSE(read_file(data_dir + script).empty()) << script;
    for (const auto& [name, type] : s.commands) {
        SCOPED_TRACE("[" + name + ":" + type + "]");
        ASSERT_EQ(extension.count(type), 1u) << "no such type code, or a command cut short by the script's end";
        used.insert(type);
        if (type == "com") {
            EXPECT_EQ(effects.count(name), 1u) << "no such effect";
            used.insert(name);
        } else {
            EXPECT_TRUE(std::filesystem::exists(data_dir + name + "." + extension.at(type))) << "missing file";
            bool music = name.starts_with("BGM_");
            if (type != "jpg" && type != "jp1" && type != "jp2" && type != "jp3" && type != "txt")
                used.insert((music ? "music:" : "effect:") + type);
        }
    }
    EXPECT_GE(s.scripts.size(), 2u) << "no second script";
    EXPECT_TRUE(s.ends) << "the story never reaches its end marker";
    EXPECT_GE(s.ruby_groups, 2);
    for (const auto& [type, ext] : extension) EXPECT_EQ(used.count(type), 1u) << "type code " << type << " unused";
    for (const std::string& name : effects) EXPECT_EQ(used.count(name), 1u) << name << " unused";
    for (const char* both : {"wav", "wa2", "mp3", "mp2"}) {
        EXPECT_EQ(used.count(std::string("music:") + both), 1u) << both << " never plays music";
        EXPECT_EQ(used.count(std::string("effect:") + both), 1u) << both << " never plays an effect";
    }
}

// What the game writes over the slot screens reacts where it stands: each
// slot's "Delete", in the game's own font at its place, lies whole inside the
// rectangle that deletes, so that no letter of it saves or loads instead.
TEST(demo_data, the_labels_the_game_writes_over_the_slot_screens_lie_in_their_rectangles)
{
    menu_session session;
    ASSERT_TRUE(session.start("あ■", ""));
    for (int slot = 1; slot <= 3; slot++) {
        SCOPED_TRACE(slot);
        const slot_place& place = slot_places[slot - 1];
        int canvas = make_screen(800, 600, 0);
        set_draw_target(canvas);
        clear_target();
        set_blend(0, 255);
        draw_text_font(delete_label_x, place.text_y, rgb(210, 210, 255), list_font_small, "%s", "Delete");
        int left = 800, right = -1, top = 600, bottom = -1;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++)
                if ((pixel_at(canvas, x, y) & 0xFF) > 64) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        delete_handle(canvas);
        ASSERT_GE(right, 0) << "nothing was written";
        EXPECT_GE(left, place.delete_box[0]);
        EXPECT_LE(right, place.delete_box[2]);
        EXPECT_GE(top, place.delete_box[1]);
        EXPECT_LE(bottom, place.delete_box[3]);
        // The rectangle stays inside the slot's row and clear of its thumbnail.
        EXPECT_GE(place.delete_box[0], place.row[0]);
        EXPECT_LE(place.delete_box[3], place.row[3]);
        EXPECT_LT(place.delete_box[2], place.thumbnail_x);
    }
}

} // namespace
