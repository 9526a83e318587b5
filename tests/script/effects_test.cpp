// The screen effects on the headless platform: frames and waits of every
// transition in virtual time, the colour each leaves in scene_screen and on
// screen, the flag switches, and the shadow of the text redraw against the
// blur's weights.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/surfaces/surface.h"
#include "script/script.h"
#include "shell/shell.h"
#include "tests/test_support.h"

namespace {

constexpr double frame_ms = 1000.0 / 60;
constexpr int snapshot_level = 100;   // grey of the screen before each effect
constexpr int scene_level = 77;       // grey of scene_screen before each effect
constexpr int background_level = 33;  // grey of background_screen, which no effect touches

uint32_t grey(int level) { return 0xFF000000u | uint32_t(level) * 0x010101u; }

uint32_t pixel(int handle, int x, int y)
{
    surface* s = find_surface(handle);
    return s ? s->pixels[y * s->stride + x] : 0;
}

int green(uint32_t p) { return int((p >> 8) & 0xFF); }

void fill(int surface_handle, int x1, int y1, int x2, int y2, uint32_t colour)
{
    set_blend(1, 255);
    set_draw_target(surface_handle);
    draw_box(x1, y1, x2, y2, colour & 0xFFFFFFu, 1);
}

// A curtain picture 950 x 600: black, its first 50 columns a ramp of alpha, opaque beyond.
int make_curtain()
{
    int image = make_image(950, 600, 1);
    surface* s = find_surface(image);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 950; x++) s->pixels[y * s->stride + x] = uint32_t(x < 50 ? x * 255 / 49 : 255) << 24;
    return image;
}

class effects_test : public ::testing::Test {
protected:
    static std::string trace_path;
    static int test_curtain;

    static void SetUpTestSuite()
    {
        std::string dir = make_temp_dir("effects");
        write_file(dir + "/data/000_0001.txt", sjis("あ■", true));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        headless_options o;
        o.trace_path = trace_path = dir + "/trace.txt";
        ASSERT_EQ(headless_select(o), 0);
        ASSERT_EQ(start_game(), 1);
        test_curtain = make_curtain();
    }

    // The screen a grey picture with no text, scene_screen and background_screen
    // in their own greys, both flags on and the drawing state a glyph leaves.
    void SetUp() override
    {
        curtain_image = test_curtain;
        select_and_clear(text_layer);
        select_and_clear(text_dark_layer);
        fill(scene_screen, 0, 0, 800, 600, grey(scene_level));
        fill(background_screen, 0, 0, 800, 600, grey(background_level));
        fill(back_buffer, 0, 0, 800, 600, grey(snapshot_level));
        flip();
        frame_visible = dim_background = 1;
        std::strcpy(background_path, "data/bg000001.jpg");
        set_blend(17, 255);
        set_bright(255, 255, 255);
    }

    // Times (ms) of the frames presented while run() ran, with its start and end.
    struct timing {
        double start = 0, end = 0;
        std::vector<double> frames;
    };

    timing timed(void (*run)())
    {
        size_t seen = read_file(trace_path).size();
        timing t;
        t.start = headless_time_us() / 1000.0;
        run();
        t.end = headless_time_us() / 1000.0;
        std::istringstream in(read_file(trace_path).substr(seen));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            double ms;
            std::string kind;
            words >> ms >> kind;
            if (kind == "frame") t.frames.push_back(ms);
        }
        return t;
    }
};

std::string effects_test::trace_path;
int effects_test::test_curtain = -1;

const char* effect_name = nullptr;
void run_named_effect() { EXPECT_EQ(run_screen_effect(effect_name), 1) << effect_name; }

struct transition_case {
    const char* name;        // "com" name, or null for fade_to_black
    bool with_curtain;
    int frames;
    int before_ms;           // from the start to the first frame (less one frame period)
    int frame_wait_ms;       // between frames (less one frame period)
    int after_ms;            // from the last frame to the end
    int scene_after;         // grey of scene_screen afterwards
    int screen_after;        // grey on screen afterwards
};

// White at 251 over the snapshot, as the last frame of "white_02" leaves it.
constexpr int white_251_over_snapshot = (255 * 251 + snapshot_level * 4 + 127) / 255;

const transition_case transitions[] = {
    {"white_01", true, 255, 0, 0, 500, 255, 255},
    {"white_02", true, 26, 0, 0, 0, 251, white_251_over_snapshot},
    {"black_01", true, 51 + 1, 0, 0, 0, 0, 0},
    {"black_02", true, 17 + 1, 0, 0, 0, 0, 0},
    {"curtain1", true, 96 + 1, 500, 0, 500, 0, 0},
    {"fill_blk", true, 101, 0, 20, 20 + 500, 0, 0},
    {nullptr, true, 51 + 1, 0, 0, 0, 0, 0},
    // Without the curtain picture the curtain shows the snapshot until the
    // black frame, and the strips leave the snapshot on screen.
    {"curtain1", false, 96 + 1, 500, 0, 500, 0, 0},
    {"fill_blk", false, 101, 0, 20, 20 + 500, 0, snapshot_level},
};

TEST_F(effects_test, transitions_frames_waits_and_end_colours)
{
    for (const transition_case& c : transitions) {
        SCOPED_TRACE(std::string(c.name ? c.name : "fade_to_black") + (c.with_curtain ? "" : " without curtain"));
        SetUp();
        if (!c.with_curtain) curtain_image = -1;
        effect_name = c.name;
        timing t = timed(c.name ? run_named_effect : fade_to_black);

        ASSERT_EQ(int(t.frames.size()), c.frames);
        EXPECT_GE(t.frames.front() - t.start, c.before_ms);
        EXPECT_LE(t.frames.front() - t.start, c.before_ms + frame_ms + 0.01);
        for (size_t i = 1; i < t.frames.size(); i++) {
            double gap = t.frames[i] - t.frames[i - 1];
            ASSERT_GE(gap, c.frame_wait_ms + (c.frame_wait_ms ? 0 : frame_ms - 0.01)) << "frame " << i;
            ASSERT_LE(gap, c.frame_wait_ms + frame_ms + 0.01) << "frame " << i;
        }
        // Waits count whole milliseconds of the clock, so they may end up to 1 ms short of a frame's time.
        EXPECT_GT(t.end - t.frames.back(), c.after_ms - 1);
        EXPECT_LT(t.end - t.frames.back(), c.after_ms + 1);

        for (int x : {0, 399, 799}) {
            EXPECT_EQ(pixel(scene_screen, x, 300), grey(c.scene_after)) << "x " << x;
            EXPECT_EQ(pixel(front_buffer, x, 300), grey(c.screen_after)) << "x " << x;
        }
        // What the next picture command and a save need is left alone.
        EXPECT_EQ(pixel(background_screen, 400, 300), grey(background_level));
        EXPECT_STREQ(background_path, "data/bg000001.jpg");
        EXPECT_EQ(frame_visible, 1);
        EXPECT_EQ(dim_background, 1);
    }
}

TEST_F(effects_test, switches_set_their_flag_and_show_nothing)
{
    struct switch_case {
        const char* name;
        int* flag;
        int value;
    };
    const switch_case cases[] = {
        {"frame_on", &frame_visible, 1},
        {"frame_of", &frame_visible, 0},
        {"bright_d", &dim_background, 1},
        {"bright_u", &dim_background, 0},
    };
    for (const switch_case& c : cases) {
        SCOPED_TRACE(c.name);
        int* other = c.flag == &frame_visible ? &dim_background : &frame_visible;
        for (int before : {0, 1}) {
            frame_visible = dim_background = before;
            long frames = headless_frame_count();
            EXPECT_EQ(run_screen_effect(c.name), 1);
            EXPECT_EQ(*c.flag, c.value);
            EXPECT_EQ(*other, before);
            EXPECT_EQ(headless_frame_count(), frames);
        }
    }
    EXPECT_EQ(pixel(scene_screen, 400, 300), grey(scene_level));
}

TEST_F(effects_test, other_names_do_nothing)
{
    long frames = headless_frame_count();
    for (const char* name : {"TXTWRITE", "black_03", "bgm_stop", "sou_fade", "white_0", "", "black_02 "}) {
        EXPECT_EQ(run_screen_effect(name), 0) << name;
    }
    EXPECT_EQ(run_screen_effect(nullptr), 0);
    EXPECT_EQ(headless_frame_count(), frames);
    EXPECT_EQ(frame_visible, 1);
    EXPECT_EQ(dim_background, 1);
}

// The shadow's alpha across the left edge of a black half-plane x >= 400:
// 255 times the blur weights that fall on it, the centre taking w0 and the
// pixels at 2j - 1 and 2j on each side wj / 2 each, with wj as exp(-j^2 / 2)
// normalised so that w0 + 2 (w1 + w2 + w3) = 1.
double shadow_alpha(int x)
{
    double w[4], total = 0;
    for (int j = 0; j < 4; j++) {
        w[j] = std::exp(-j * j / 2.0);
        total += j ? 2 * w[j] : w[j];
    }
    double covered = 0;
    for (int d = -6; d <= 6; d++) {
        if (x + d < 400) continue;
        int j = (std::abs(d) + 1) / 2;
        covered += (d == 0 ? w[0] : w[j] / 2) / total;
    }
    return 255 * covered;
}

TEST_F(effects_test, text_redraw_lays_the_text_over_a_blurred_shadow)
{
    fill(text_dark_layer, 400, 0, 800, 600, 0);              // black annotation ink
    fill(text_layer, 100, 100, 110, 110, 0xFFFFFF);          // white glyph ink
    fill(back_buffer, 0, 0, 800, 600, grey(200));
    flip();
    effect_name = "txtwrite";
    timing t = timed(run_named_effect);

    ASSERT_EQ(t.frames.size(), 6u);
    for (size_t i = 1; i < t.frames.size(); i++) EXPECT_LE(t.frames[i] - t.frames[i - 1], frame_ms + 0.01);
    EXPECT_LT(t.end - t.frames.back(), 1);

    for (int x = 392; x <= 408; x++) {
        SCOPED_TRACE("x " + std::to_string(x));
        double alpha = shadow_alpha(x);
        EXPECT_NEAR(pixel(effect_screen, x, 300) >> 24, alpha, 1.0);
        // On screen the shadow darkens the picture at 70/255 of its alpha.
        EXPECT_NEAR(green(pixel(front_buffer, x, 300)), 200 * (1 - alpha * 70 / 255 / 255), 1.5);
    }
    EXPECT_EQ(pixel(front_buffer, 105, 105), grey(255)) << "the text at full strength";
    EXPECT_EQ(pixel(front_buffer, 300, 300), grey(200)) << "no shadow, no change";
    EXPECT_EQ(pixel(scene_screen, 400, 300), grey(scene_level));
}

TEST_F(effects_test, text_redraw_of_an_empty_page_leaves_the_screen_as_it_was)
{
    effect_name = "txtwrite";
    timing t = timed(run_named_effect);
    EXPECT_EQ(t.frames.size(), 6u);
    for (int x : {0, 400, 799}) EXPECT_EQ(pixel(front_buffer, x, 300), grey(snapshot_level));
}

} // namespace
