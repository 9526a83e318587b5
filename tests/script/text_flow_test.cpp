// The text flow through the replay tool: page layout, the waits, page-start
// records, frame counts in virtual time and every way the game ends.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/test_support.h"

namespace {

// One line of the replay trace, cut in three by play(): the virtual time, the kind, and the
// remaining words left unparsed because their layout depends on the kind.
struct trace_event {
    double ms = 0;
    std::string kind;   // "frame", "text", "input", ...
    std::string rest;   // the words after the kind
};

struct placed_text {
    double ms;
    int target, x, y;
    std::string text;
};

struct game_run {
    replay_result result;
    std::vector<trace_event> events;
    int frames() const { return (int)json_number(result.state, "frames"); }
    // Texts drawn on the page's text layer, where every glyph is kept at its place.
    std::vector<placed_text> layer_texts() const;
    std::vector<double> frame_times() const;
    double first_time(const std::string& kind, const std::string& rest_prefix = "") const;
};

// Picks the text events out of the trace and splits each rest into target, x, y and text, so "-2 0
// 30 abc" becomes target -2 at (0, 30). Only draws on the text layer count; the same glyph drawn
// on another target would otherwise add to the totals. The layer's handle is read from the run's
// final state, so no test depends on its number.
std::vector<placed_text> game_run::layer_texts() const
{
    int layer = (int)json_number(result.state, "text_layer");
    std::vector<placed_text> texts;
    for (const trace_event& e : events) {
        if (e.kind != "text") continue;
        std::istringstream in(e.rest);
        placed_text t{e.ms, 0, 0, 0, ""};
        in >> t.target >> t.x >> t.y;
        // Drops just the one separating space, so a text that itself begins with a space keeps it.
        in.get();
        std::getline(in, t.text);
        if (t.target == layer) texts.push_back(t);
    }
    return texts;
}

// Keeps trace order, so an index into the result is the number of frames shown before that one.
std::vector<double> game_run::frame_times() const
{
    std::vector<double> times;
    for (const trace_event& e : events)
        if (e.kind == "frame") times.push_back(e.ms);
    return times;
}

// Matches on the start of the rest; the empty default prefix accepts the first event of that kind.
// The result is -1 if there is none, which cannot be mistaken for an event at time 0.
double game_run::first_time(const std::string& kind, const std::string& rest_prefix) const
{
    for (const trace_event& e : events)
        if (e.kind == kind && e.rest.rfind(rest_prefix, 0) == 0) return e.ms;
    return -1;
}

// Runs the game on a one-file story (UTF-8, "\n" line ends) with an input script.
game_run play(const std::string& story, const std::string& input, const std::string& args = "")
{
    std::string dir = make_temp_dir("flow");
    write_file(dir + "/data/000_0001.txt", sjis(story, true));
    game_run run;
    run.result = run_replay(dir, input, args);
    for (const std::string& line : run.result.trace_lines()) {
        std::istringstream in(line);
        trace_event e;
        in >> e.ms >> e.kind;
        // Skips the space after the kind. An event without further words leaves the rest empty.
        in.get();
        std::getline(in, e.rest);
        run.events.push_back(e);
    }
    return run;
}

struct place {
    int x, y;
    const char* text;
};

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper, so the calling test still runs its remaining checks.
void expect_places(const std::vector<placed_text>& texts, const std::vector<place>& expected)
{
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(texts[i].text, expected[i].text) << "glyph " << i;
        EXPECT_EQ(texts[i].x, expected[i].x) << "glyph " << i << " " << expected[i].text;
        EXPECT_EQ(texts[i].y, expected[i].y) << "glyph " << i << " " << expected[i].text;
    }
}

const char* const nineteen = "あいうえおかきくけこさしすせそたちつて";

// Must list the same characters as nineteen, in the same order. Rows are 28 apart, from y = 30 to
// 30 + 28 * 18 = 534; row 562 below them is left to a hanging mark.
std::vector<place> first_column()
{
    static const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ",
                                 "さ", "し", "す", "せ", "そ", "た", "ち", "つ", "て"};
    std::vector<place> places;
    for (int row = 0; row < 19; row++) places.push_back({740, 30 + 28 * row, kana[row]});
    return places;
}

TEST(text_flow, column_layout)
{
    struct layout_case {
        const char* name;
        std::string story;
        std::vector<place> after_first_column;
    };
    // Columns are 44 apart, so the second stands at 740 - 44 = 696. A stop is drawn 17 right and
    // 15 up of its cell: hanging in row 562 it lands at (757, 547), and as the first of the second
    // column at (713, 15), with the next character in row 58. In the last case the line end after
    // a full column moves on by one column in all, not two, or "な" would be at 652.
    const layout_case cases[] = {
        {"twentieth character starts the next column", std::string(nineteen) + "と■", {{696, 30, "と"}}},
        {"a stop hangs in the last row, moved up and right", std::string(nineteen) + "。な■",
         {{740 + 17, 562 - 15, "。"}, {696, 30, "な"}}},
        // "」" hangs (turned, so it leaves no text on the layer); "。" moves on.
        {"only one closing mark hangs", std::string(nineteen) + "」。な■", {{696 + 17, 30 - 15, "。"}, {696, 58, "な"}}},
        {"markers and line ends take no place", std::string(nineteen) + "\n●★な■", {{696, 30, "な"}}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(c.story, "idle terminate\n");
        EXPECT_EQ(run.result.exit_code, 0);
        std::vector<place> expected = first_column();
        expected.insert(expected.end(), c.after_first_column.begin(), c.after_first_column.end());
        expect_places(run.layer_texts(), expected);
    }
}

TEST(text_flow, small_kana_and_stops_are_shifted)
{
    // "ぁ" moves 6 right and 3 up, "、" 17 right and 15 up; "ー" is turned and leaves no text on the layer.
    game_run run = play("ぁ、ーあ■", "idle terminate\n");
    // The stop sits in the second row, 30 + 28 = 58. The turned mark still uses up the third row,
    // 86, which puts "あ" in the fourth at 114.
    expect_places(run.layer_texts(), {{746, 27, "ぁ"}, {757, 58 - 15, "、"}, {740, 114, "あ"}});
}

TEST(text_flow, line_break_in_the_last_column_ends_the_page)
{
    // Each line end starts a column, so fifteen of them lead to the sixteenth and last column, at
    // 740 - 15 * 44 = 80. Positions count from 1 and a line end takes one: sixteen characters with
    // their line ends fill 1 to 32, and the second page starts at 33.
    std::string story;
    for (int i = 0; i < 15; i++) story += "あ\n";
    story += "い\nう■";
    game_run run = play(story, "idle click 400 300\nidle terminate\n");
    std::vector<placed_text> texts = run.layer_texts();
    ASSERT_EQ(texts.size(), 17u);
    EXPECT_EQ(texts[15].text, "い");
    EXPECT_EQ(texts[15].x, 80);
    EXPECT_EQ(texts[16].text, "う");
    EXPECT_EQ(texts[16].x, 740);
    EXPECT_EQ(texts[16].y, 30);
    // The page waited for the click, then faded before the next page began.
    EXPECT_GT(texts[16].ms, run.first_time("input", "click"));
    EXPECT_EQ(run.result.state.find("\"page_starts\": [1, 33]") != std::string::npos, true) << run.result.state;
}

TEST(text_flow, story_end_stops_the_story_for_good)
{
    // "■" is at position 3. The position must still be there after both clicks, and "う" must never
    // be drawn.
    game_run run = play("あい■う", "idle click 400 300\nidle click 400 300\nidle terminate\n");
    expect_places(run.layer_texts(), {{740, 30, "あ"}, {740, 58, "い"}});
    EXPECT_EQ(json_number(run.result.state, "script_pos"), 3);
    // Two page turns: each empty page still fades in 54 frames.
    EXPECT_GE(run.frames(), 8 + 54 + 1 + 54 + 1);
}

TEST(text_flow, end_of_file_ends_the_story_like_the_end_marker)
{
    game_run run = play("あい", "idle click 400 300\nidle terminate\n");
    expect_places(run.layer_texts(), {{740, 30, "あ"}, {740, 58, "い"}});
    EXPECT_EQ(run.result.exit_code, 0);
}

TEST(text_flow, page_start_records)
{
    EXPECT_NE(play("あ■", "idle terminate\n").result.state.find("\"page_starts\": [1]"), std::string::npos);
    // A leading line end uses up a column but does not open a page of its own.
    game_run blank_first_column = play("\nあ■", "idle terminate\n");
    EXPECT_EQ(json_number(blank_first_column.result.state, "page_count"), 1);
    expect_places(blank_first_column.layer_texts(), {{696, 30, "あ"}});
}

TEST(text_flow, waits_at_markers)
{
    struct wait_case {
        const char* name;
        std::string input;
        int glyphs;             // glyphs drawn before the game was told to end
    };
    // The glyph count is one more than the number of markers passed. The input ends the game in
    // every case, including those still held at a marker.
    const wait_case cases[] = {
        {"no input: the marker holds the story", "idle terminate\n", 1},
        {"a click passes one marker", "idle click 400 300\nidle terminate\n", 2},
        {"Space passes one marker", "idle key 57\nidle terminate\n", 2},
        {"held Return passes every marker", "at 0 keydown 28\nidle terminate\n", 3},
        {"held left Shift skips every marker", "at 0 keydown 42\nat 3000 terminate\n", 3},
        {"a click while the window is inactive is ignored", "idle focus off\nidle click 400 300\nidle terminate\n", 1},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play("あ▲い▲う■", c.input);
        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_EQ(run.layer_texts().size(), (size_t)c.glyphs);
    }
}

TEST(text_flow, held_left_button_passes_a_marker_every_half_second)
{
    // The button stays down from the start, and 5000 ms leaves ample time for both markers. The
    // limit of 540 allows about two 60 Hz frames beyond the half second.
    game_run run = play("あ▲い▲う■", "at 0 press\nat 5000 terminate\n");
    std::vector<placed_text> texts = run.layer_texts();
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 1; i < 3; i++) {
        double gap = texts[i].ms - texts[i - 1].ms;
        EXPECT_GT(gap, 500);
        EXPECT_LT(gap, 540);
    }
}

TEST(text_flow, left_shift_does_not_skip_the_page_end)
{
    // If Shift also skipped the page end, the 54 fade frames would break the frame limit; the
    // final time shows that the game was still waiting when it was terminated.
    game_run run = play("あ■", "at 0 keydown 42\nat 3000 terminate\n");
    // The glyph is drawn without its fade frames; the page end only flips once and waits.
    EXPECT_EQ(run.layer_texts().size(), 1u);
    EXPECT_LE(run.frames(), 2);
    EXPECT_GE(json_number(run.result.state, "time_ms"), 3000);
}

TEST(text_flow, page_turns_on_the_second_change_of_held_inputs)
{
    // Return is already down when the page end is reached, so its release at 1000 is the first
    // change and the press at 2000 the second. No frame may appear between them, and the page fade
    // must follow the press.
    game_run run = play("あ■", "at 0 keydown 28\nat 1000 keyup 28\nat 2000 keydown 28\nat 2100 keyup 28\nidle terminate\n");
    std::vector<double> frames = run.frame_times();
    int between_release_and_press = 0, after_press = 0;
    for (double t : frames) {
        if (t > 1000 && t < 2000) between_release_and_press++;
        if (t > 2000) after_press++;
    }
    EXPECT_EQ(between_release_and_press, 0);
    EXPECT_GE(after_press, 54);
}

TEST(text_flow, frames_per_glyph_class)
{
    struct frames_case {
        const char* story;
        int frames; // the glyph's frames plus the page end's one flip
    };
    // Full-size characters fade in over 7 frames, while turned marks, small kana and stops take
    // one. Exact counts work because waiting at the page end adds no frames.
    const frames_case cases[] = {
        {"あ■", 7 + 1},
        {"A■", 7 + 1},
        {"ー■", 1 + 1},
        {"ぁ■", 1 + 1},
        {"、■", 1 + 1},
    };
    for (const frames_case& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(play(c.story, "idle terminate\n").frames(), c.frames);
    }
}

TEST(text_flow, page_fade_lasts_54_frames)
{
    // Frames 0 to 6 are the glyph, 7 the page end's flip, 8 to 61 the fade and 62 the flip of the
    // empty page after it. From the first fade frame to the last there are 53 intervals, about 883
    // ms.
    game_run run = play("あ■", "idle click 400 300\nidle terminate\n");
    std::vector<double> frames = run.frame_times();
    ASSERT_EQ(frames.size(), 8u + 54u + 1u);
    // The fade's frames follow one another at 60 Hz: 54 frames in 900 ms.
    EXPECT_NEAR(frames[8 + 53] - frames[8], 53 * 1000.0 / 60, 1.0);
}

TEST(text_flow, exit_paths)
{
    struct exit_case {
        const char* name;
        std::string story, input, args;
        int exit_code;
        bool ended_platform;
    };
    // Both ways of ending are tried at both kinds of wait. When the platform fails to start there
    // is nothing to shut down, so no platform_end event may appear.
    const exit_case cases[] = {
        {"close box at a marker", "あ▲い■", "idle close\n", "", 0, true},
        {"close box at a page end", "あ■", "idle close\n", "", 0, true},
        {"terminated at a marker", "あ▲い■", "idle terminate\n", "", 0, true},
        {"terminated at a page end", "あ■", "idle terminate\n", "", 0, true},
        {"platform cannot start", "あ■", "", "--fail-init", 255, false},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run run = play(c.story, c.input, c.args);
        EXPECT_EQ(run.result.exit_code, c.exit_code);
        EXPECT_EQ(run.first_time("platform_end") >= 0, c.ended_platform);
    }
}

TEST(text_flow, missing_first_script_says_so_and_waits_for_the_close_box)
{
    // Calls run_replay directly because play() would write the story file that has to be absent
    // here. The raw trace is searched, since the message is not drawn on the text layer.
    std::string dir = make_temp_dir("nostory");
    replay_result r = run_replay(dir, "idle close\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.trace.find("text -2 0 30 ファイルオープン失敗data/000_0001.txt"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("frame 1"), std::string::npos);
}

} // namespace
