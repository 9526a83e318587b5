// Inline commands through the replay tool and on the headless platform: the
// decoding of the fourteen cells, the frames and waits of each picture
// transition, the composed scene, missing files, the script switch, and
// commands cut off by the end of a script.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "script/script.h"
#include "shell/shell.h"
#include "tests/test_support.h"

namespace {

// An 800 x 600 JPEG of one colour.
void write_jpeg(const std::string& path, int r, int g, int b)
{
    write_file(path, "");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = 800;
    cinfo.image_height = 600;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(800 * 3);
    for (int x = 0; x < 800; x++) row[x * 3] = (unsigned char)r, row[x * 3 + 1] = (unsigned char)g, row[x * 3 + 2] = (unsigned char)b;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

struct rgb_value {
    int r, g, b;
};
constexpr rgb_value first_colour = {200, 100, 50};   // data/bg000001.jpg
constexpr rgb_value second_colour = {40, 160, 220};  // data/bg000002.jpg

struct trace_event {
    double ms = 0;
    std::string kind, rest;
};

struct game_run {
    std::string dir;
    replay_result result;
    std::vector<trace_event> events;
    std::vector<double> frame_times() const;
    std::vector<std::string> lines_of(const std::string& kind) const;
    double first_time(const std::string& kind, const std::string& rest_prefix = "") const;
    std::vector<std::string> layer_texts() const;   // "x y text" on text_layer
    int frames() const { return (int)json_number(result.state, "frames"); }
};

std::vector<double> game_run::frame_times() const
{
    std::vector<double> times;
    for (const trace_event& e : events)
        if (e.kind == "frame") times.push_back(e.ms);
    return times;
}

std::vector<std::string> game_run::lines_of(const std::string& kind) const
{
    std::vector<std::string> lines;
    for (const trace_event& e : events)
        if (e.kind == kind) lines.push_back(e.rest);
    return lines;
}

double game_run::first_time(const std::string& kind, const std::string& rest_prefix) const
{
    for (const trace_event& e : events)
        if (e.kind == kind && e.rest.rfind(rest_prefix, 0) == 0) return e.ms;
    return -1;
}

std::vector<std::string> game_run::layer_texts() const
{
    std::string layer = std::to_string(json_number(result.state, "text_layer")) + " ";
    std::vector<std::string> texts;
    for (const std::string& t : lines_of("text"))
        if (t.rfind(layer, 0) == 0) texts.push_back(t.substr(layer.size()));
    return texts;
}

// A game folder with the first script, the two pictures and any other files.
std::string make_game(const std::string& story, const std::vector<std::pair<std::string, std::string>>& scripts = {})
{
    std::string dir = make_temp_dir("commands");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    for (const auto& [name, text] : scripts) write_file(dir + "/data/" + name, sjis(text, true));
    write_jpeg(dir + "/data/bg000001.jpg", first_colour.r, first_colour.g, first_colour.b);
    write_jpeg(dir + "/data/bg000002.jpg", second_colour.r, second_colour.g, second_colour.b);
    write_file(dir + "/data/broken01.jpg", "\xFF\xD8\xFF\xE0 not a picture");
    return dir;
}

game_run play_in(const std::string& dir, const std::string& input, const std::string& args = "")
{
    game_run run;
    run.dir = dir;
    run.result = run_replay(dir, input, args);
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        trace_event e;
        in >> e.ms >> e.kind;
        in.get();
        std::getline(in, e.rest);
        run.events.push_back(e);
    }
    return run;
}

game_run play(const std::string& story, const std::string& input = "idle terminate\n", const std::string& frames = "")
{
    std::string dir = make_game(story);
    return play_in(dir, input, frames.empty() ? "" : "--frames " + frames + " --frames-dir '" + dir + "'");
}

// The files a run opened under data/ after start-up.
std::vector<std::string> opened_assets(const game_run& run)
{
    std::vector<std::string> paths;
    for (const std::string& line : run.lines_of("file_open"))
        if (line.rfind("data/", 0) == 0) paths.push_back(line.substr(0, line.find(' ')));
    return paths;
}

TEST(commands, decoding)
{
    struct decoding_case {
        const char* name;
        const char* story;
        std::vector<std::string> opened;
        std::vector<std::string> texts;   // glyphs laid out after the command
    };
    const decoding_case cases[] = {
        {"name and type code", "[bg000001_jpg]な■", {"data/bg000001.jpg"}, {"740 30 な"}},
        {"separator and closing cells are not read", "[bg000001あjpgいな■", {"data/bg000001.jpg"}, {"740 30 な"}},
        {"a different separator in a sound command", "[se000001.wa3.な■", {"data/se000001.wav"}, {"740 30 な"}},
        {"the type code is case-sensitive", "[bg000001_JPG]な■", {}, {"740 30 な"}},
        {"an unknown type code does nothing", "[bg000001_png]な■", {}, {"740 30 な"}},
        // "bg00001" is one short: the name takes the separator, the type code
        // becomes "pg]" and the command swallows "な" as its closing cell.
        {"a short name shifts the type code", "[bg00001_jpg]なに■", {}, {"740 30 に"}},
        {"an unknown name after com does nothing", "[nothing0_com]な■", {}, {"740 30 な"}},
        // The closing cell is never read: a last command without it still runs,
        // and the story ends after it; one cut shorter does not run.
        {"a last command without its closing cell", "な[bg000001_jpg", {"data/bg000001.jpg"}, {"740 30 な"}},
        {"a last command cut into its type code", "な[bg000001_jp", {}, {"740 30 な"}},
    };
    for (const decoding_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(c.story);
        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_EQ(opened_assets(run), c.opened);
        EXPECT_EQ(run.layer_texts(), c.texts);
    }
}

TEST(commands, transition_frame_counts)
{
    // At start the frame is on and the background dimmed; "jp2" turns both off.
    struct frames_case {
        const char* story;
        int frames;   // presented frames in all, with the page end's one flip
    };
    const frames_case cases[] = {
        {"[bg000001_jpg]■", 51 + 1 + 54 + 1},   // the fade, its last frame, the scene fade into the dimmed scene
        {"[bg000002_jp2][bg000001_jpg]■", 1 + 51 + 1 + 1},
        {"[bg000001_jp3]■", 255 + 1 + 54 + 1},
        {"[bg000002_jp2][bg000001_jp3]■", 1 + 255 + 1 + 1},
        {"[bg000001_jp1]■", 34 + 54 + 1},
        {"[bg000002_jp2][bg000001_jp1]■", 1 + 34 + 1},
        {"[bg000001_jp2]■", 1 + 1},
    };
    for (const frames_case& c : cases) {
        SCOPED_TRACE(c.story);
        game_run run = play(c.story);
        EXPECT_EQ(run.frames(), c.frames);
        EXPECT_EQ(json_string(run.result.state, "background_path"), "data/bg000001.jpg");
    }
}

TEST(commands, transition_pacing)
{
    const double period = 1000.0 / 60;
    struct pacing_case {
        const char* story;
        int first, last;      // the transition's frames, from 1
        double gap_ms;        // between two of its frames
    };
    const pacing_case cases[] = {
        {"[bg000001_jpg]■", 1, 52, period},         // no waits at all
        {"[bg000001_jp1]■", 1, 34, period},         // 10 ms waits, within one refresh
        {"[bg000001_jp3]■", 1, 256, 2 * period},    // 20 ms waits: each frame one refresh later
    };
    for (const pacing_case& c : cases) {
        SCOPED_TRACE(c.story);
        std::vector<double> frames = play(c.story).frame_times();
        ASSERT_GE((int)frames.size(), c.last);
        for (int k = c.first; k < c.last; k++) EXPECT_NEAR(frames[k] - frames[k - 1], c.gap_ms, 0.01) << "frame " << k;
    }
}

// The colour of a pixel of a dumped frame.
rgb_value frame_pixel(const std::string& dir, long frame, int x, int y)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
    int image = load_image((dir + name).c_str(), 0);
    surface* s = find_surface(image);
    if (!s) return {-1, -1, -1};
    uint32_t p = s->pixels[y * s->stride + x];
    delete_handle(image);
    return {(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255)};
}

void expect_colour(rgb_value seen, rgb_value expected, int tolerance = 3)
{
    EXPECT_NEAR(seen.r, expected.r, tolerance);
    EXPECT_NEAR(seen.g, expected.g, tolerance);
    EXPECT_NEAR(seen.b, expected.b, tolerance);
}

rgb_value dimmed(rgb_value c) { return {c.r * 150 / 255, c.g * 150 / 255, c.b * 150 / 255}; }

TEST(commands, pictures_on_screen)
{
    ASSERT_EQ(start_headless_platform(), 0);
    // Dimmed: the bright picture at the end of the fade, then the dimmed scene faded over it.
    game_run dim = play("[bg000001_jpg]■", "idle terminate\n", "8,52,106");
    // Eight steps of 1 … 36 build up a little over half the picture over black.
    rgb_value building = frame_pixel(dim.dir, 8, 400, 300);
    EXPECT_GT(building.r, first_colour.r * 3 / 10);
    EXPECT_LT(building.r, first_colour.r * 7 / 10);
    expect_colour(frame_pixel(dim.dir, 52, 400, 300), first_colour);
    expect_colour(frame_pixel(dim.dir, 106, 400, 300), dimmed(first_colour));

    // "jp2" cuts to the bare picture; the next "jpg" builds up over it and stays bright.
    game_run bare = play("[bg000002_jp2][bg000001_jpg]■", "idle terminate\n", "1,2,53");
    expect_colour(frame_pixel(bare.dir, 1, 400, 300), second_colour);
    rgb_value first_step = frame_pixel(bare.dir, 2, 400, 300);
    EXPECT_NEAR(first_step.b, second_colour.b + (first_colour.b - second_colour.b) / 255.0, 3);
    expect_colour(frame_pixel(bare.dir, 53, 400, 300), first_colour);

    // A picture that does not decode: named, while the screen keeps the picture before it.
    game_run broken = play("[bg000002_jp2][broken01_jpg]■", "idle terminate\n", "54");
    EXPECT_EQ(broken.frames(), 1 + 52 + 1);
    EXPECT_EQ(json_string(broken.result.state, "background_path"), "data/broken01.jpg");
    expect_colour(frame_pixel(broken.dir, 54, 400, 300), second_colour);
}

TEST(commands, missing_files)
{
    const std::string words = "ファイルがありません";
    struct missing_case {
        const char* type;
        std::string message;   // the text drawn at (0, 30), or empty
        bool on_screen;        // drawn on the back buffer and shown
        bool waits_for_a_key;
    };
    const missing_case cases[] = {
        {"jpg", "", false, false},
        {"jp3", "", false, false},
        {"jp1", words + "data/nofile01.jpg", true, true},
        {"jp2", words + "data/nofile01.jpg", true, true},
        {"wav", words + "nofile01.", false, false},
        {"wa2", words + "nofile01.", false, false},
        {"wa3", words + "nofile01.", false, false},
        {"wa4", words + "nofile01.", false, false},
        {"mp3", words + "nofile01.", false, false},
        {"mp2", words + "nofile01.", false, false},
        {"txt", "ファイルオープン失敗", false, false},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.type);
        game_run run = play(std::string("[nofile01_") + c.type + "]な■", "idle key 57\nidle terminate\n");
        EXPECT_EQ(run.result.exit_code, 0);
        std::vector<std::string> messages;
        for (const std::string& t : run.lines_of("text"))
            if (t.find(" 0 30 ") != std::string::npos && t.find("ファイルオープン成功") == std::string::npos)
                messages.push_back(t);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].substr(messages[0].find(" 0 30 ") + 6), c.message);
            EXPECT_EQ(messages[0].rfind("-2 ", 0) == 0, c.on_screen);
        }
        EXPECT_TRUE(run.lines_of("load_sound").empty());
        EXPECT_TRUE(run.lines_of("load_image").size() <= 4u); // the fixed pictures of start-up only
        // The story goes on at once, or after the key.
        double glyph = run.first_time("frame");
        double key = run.first_time("input", "key");
        ASSERT_GE(glyph, 0);
        ASSERT_GE(key, 0);
        if (c.on_screen) glyph = run.frame_times().at(1);   // the first frame shows the message
        EXPECT_EQ(glyph > key, c.waits_for_a_key);
        EXPECT_EQ(run.layer_texts(), std::vector<std::string>{"740 30 な"});
        EXPECT_EQ(json_string(run.result.state, "script_path"), "data/000_0001.txt");
    }
}

TEST(commands, script_switch)
{
    const std::vector<std::pair<std::string, std::string>> scripts = {{"second01.txt", "う■"}};
    // The new script starts at its first cell at the top right of a new page
    // laid over the old one; the picture and its settings stay.
    game_run run = play_in(make_game("[bg000001_jp2]あ[second01_txt]い■", scripts), "idle terminate\n");
    EXPECT_EQ(run.layer_texts(), (std::vector<std::string>{"740 30 あ", "740 30 う"}));
    EXPECT_EQ(json_string(run.result.state, "script_path"), "data/second01.txt");
    EXPECT_EQ(json_number(run.result.state, "script_end"), 3);
    EXPECT_EQ(json_number(run.result.state, "script_pos"), 2);
    EXPECT_NE(run.result.state.find("\"page_starts\": [1]"), std::string::npos) << run.result.state;
    EXPECT_EQ(json_string(run.result.state, "background_path"), "data/bg000001.jpg");
    EXPECT_EQ(json_number(run.result.state, "frame_visible"), 0);

    // A script that is not there leaves everything as it was.
    game_run missing = play_in(make_game("[bg000001_jp2]あ[second02_txt]い■", scripts), "idle terminate\n");
    EXPECT_EQ(missing.layer_texts(), (std::vector<std::string>{"740 30 あ", "740 58 い"}));
    EXPECT_EQ(json_string(missing.result.state, "script_path"), "data/000_0001.txt");
    EXPECT_EQ(json_number(missing.result.state, "script_end"), 32);
    EXPECT_NE(missing.result.state.find("\"page_starts\": [15]"), std::string::npos) << missing.result.state;
}

TEST(commands, a_command_or_group_cut_off_by_the_end_of_the_script_ends_the_story)
{
    // Each new script ends inside a command or a ruby group; the cells it lacks
    // would come from the longer first script still in the store, where they
    // complete it ("jpg]" at cells 12 to 15, "い" at cell 6).
    struct cut_case {
        const char* name;
        std::string first, second;
        int stop_pos;
    };
    const cut_case cases[] = {
        {"command", "●●●●●●●●●●●jpg]●[second01_txt]■", "あ[bg000001", 2},
        {"ruby group", "●●●●●い[second01_txt]■", "あ{るび", 2},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play_in(make_game(c.first, {{"second01.txt", c.second}}), "idle terminate\n");
        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_EQ(opened_assets(run), std::vector<std::string>{"data/second01.txt"});
        EXPECT_EQ(json_string(run.result.state, "script_path"), "data/second01.txt");
        EXPECT_EQ(json_number(run.result.state, "script_pos"), c.stop_pos);
        std::vector<std::string> texts = run.layer_texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "740 30 あ");
        for (const std::string& t : run.lines_of("text")) EXPECT_EQ(t.find("る"), std::string::npos);
    }
}

// compose_scene on the headless platform, for each setting of the frame and the dimming.
TEST(commands, compose_scene_with_and_without_frame_and_dimming)
{
    std::string dir = make_temp_dir("compose");
    write_file(dir + "/data/000_0001.txt", sjis("あ■", true));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(headless_select(headless_options{}), 0);
    ASSERT_EQ(start_game(), 1);

    // The background is one colour; the frame a white plate at (100, 100)-(199, 199), transparent elsewhere.
    set_blend(0, 255);
    set_draw_target(background_screen);
    draw_box(0, 0, 800, 600, rgb(first_colour.r, first_colour.g, first_colour.b), 1);
    select_and_clear(frame_screen);
    draw_box(100, 100, 200, 200, rgb(255, 255, 255), 1);

    auto pixel = [](int handle, int x, int y) {
        uint32_t p = find_surface(handle)->pixels[y * find_surface(handle)->stride + x];
        return rgb_value{(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255)};
    };
    struct compose_case {
        int frame, dim;
        rgb_value outside, on_plate;
        int frames;   // presented while composing
    };
    const rgb_value white = {255, 255, 255};
    const compose_case cases[] = {
        {0, 0, first_colour, first_colour, 0},
        {1, 0, first_colour, white, 0},
        {0, 1, dimmed(first_colour), dimmed(first_colour), 54},
        {1, 1, dimmed(first_colour), white, 54},   // the frame is drawn at full brightness
    };
    for (const compose_case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " dim " + std::to_string(c.dim));
        frame_visible = c.frame;
        dim_background = c.dim;
        set_bright(255, 255, 255);
        select_and_clear(scene_screen);
        select_and_clear(back_buffer);
        long frames_before = headless_frame_count();
        compose_scene();
        EXPECT_EQ(headless_frame_count() - frames_before, c.frames);
        expect_colour(pixel(scene_screen, 50, 50), c.outside, 1);
        expect_colour(pixel(scene_screen, 150, 150), c.on_plate, 1);
        // Dimmed, the scene is faded onto the screen at once; otherwise the screen is left alone.
        expect_colour(pixel(back_buffer, 150, 150), c.dim ? c.on_plate : rgb_value{0, 0, 0}, 1);
    }
}

} // namespace
