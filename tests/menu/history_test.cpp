// The history view on the headless twin: where the walk sets each character
// (20 pixels higher than the story), what it walks over, the five buttons and
// the screen given back.
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "tests/menu/menu_session.h"

namespace {

struct place {
    int x, y;
    const char* text;
};

constexpr int page_fade_frames = 8, close_fade_frames = 41;

// Button centres.
constexpr const char* five_later = "idle click 245 580\n";
constexpr const char* one_later = "idle click 300 578\n";
constexpr const char* one_earlier = "idle click 410 580\n";
constexpr const char* five_earlier = "idle click 470 583\n";
constexpr const char* close_view = "idle click 570 580\n";

// Texts the view drew on its page, empty ones (cell 0) left out.
std::vector<drawn_text> page_texts(const menu_session& session)
{
    std::vector<drawn_text> out;
    for (const drawn_text& t : session.texts_on(history_screen))
        if (!t.text.empty()) out.push_back(t);
    return out;
}

const char* const nineteen = "あいうえおかきくけこさしすせそたちつて";

std::vector<place> first_column()
{
    static const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ",
                                 "さ", "し", "す", "せ", "そ", "た", "ち", "つ", "て"};
    std::vector<place> places;
    for (int row = 0; row < 19; row++) places.push_back({740, 10 + 28 * row, kana[row]});
    return places;
}

TEST(history, walk_sets_one_page_twenty_pixels_higher)
{
    struct walk_case {
        const char* name;
        std::string story;
        int story_pos;                 // script_pos: where the story stands
        bool after_first_column;       // the places below follow a full first column
        std::vector<place> places;
    };
    const walk_case cases[] = {
        {"upright, small kana and stops with the view's own offsets; turned marks go through the glyph screen",
         "あぁ、ー。", 5, false, {{740, 10, "あ"}, {746, 35, "ぁ"}, {755, 51, "、"}, {755, 107, "。"}}},
        {"a closing mark hangs at row 542", std::string(nineteen) + "。な", 21, true, {{755, 527, "。"}, {696, 10, "な"}}},
        {"any other character at row 542 starts the next column", std::string(nineteen) + "な", 20, true,
         {{696, 10, "な"}}},
        {"a line break ends the column", "あ\nい", 3, false, {{740, 10, "あ"}, {696, 10, "い"}}},
        {"ruby groups are skipped", "{るび}字", 5, false, {{740, 10, "字"}}},
        // Even a closing mark that could hang there goes with its group.
        {"a ruby group at row 542 moves to the next column", std::string(nineteen) + "{るび}。", 24, true,
         {{696 + 15, 10 - 15, "。"}}},
        {"markers and commands take no place", "あ▲●★[abcdefghijkl]い", 19, false, {{740, 10, "あ"}, {740, 38, "い"}}},
        {"the walk stops past the story's position", "あいう", 2, false, {{740, 10, "あ"}, {740, 38, "い"}}},
        {"at a marker the character after it is already drawn", "あ▲い", 2, false, {{740, 10, "あ"}, {740, 38, "い"}}},
        {"at a marker a line break after it ends the walk", "あ▲\nい", 2, false, {{740, 10, "あ"}}},
        {"the story's end mark is drawn like any character", "あ■", 2, false, {{740, 10, "あ"}, {740, 38, "■"}}},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        menu_session session;
        ASSERT_TRUE(session.start(c.story, close_view));
        script_pos = c.story_pos;
        page_starts[1] = 1;
        page_count = 2;
        show_test_picture();
        show_history();
        std::vector<place> expected = c.after_first_column ? first_column() : std::vector<place>{};
        expected.insert(expected.end(), c.places.begin(), c.places.end());
        std::vector<drawn_text> texts = page_texts(session);
        ASSERT_EQ(texts.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(texts[i].text, expected[i].text) << i;
            EXPECT_EQ(texts[i].x, expected[i].x) << i << " " << expected[i].text;
            EXPECT_EQ(texts[i].y, expected[i].y) << i << " " << expected[i].text;
        }
    }
}

TEST(history, five_buttons_page_through_the_record)
{
    // Seven pages of 17 cells each: one numeral, then 16 line ends, so that
    // every page rebuilt shows exactly its numeral.
    const char* numerals[] = {"一", "二", "三", "四", "五", "六", "七"};
    std::string story;
    for (const char* n : numerals) story += std::string(n) + std::string(16, '\n');

    struct paging_case {
        const char* name;
        std::vector<const char*> buttons;
        int page_count;
        std::vector<place> pages;   // the page shown by each pass, by its first character
    };
    const place p1{740, 10, "一"}, p2{740, 10, "二"}, p5{740, 10, "五"}, p6{740, 10, "六"}, p7{740, 10, "七"};
    // With nothing recorded the walk starts at the empty cell 0 and runs on from cell 1.
    const place from_cell_0{740, 38, "一"};
    const paging_case cases[] = {
        {"opens on the last page", {}, 8, {p7}},
        {"one page earlier, twice", {one_earlier, one_earlier}, 8, {p7, {740, 10, "六"}, p5}},
        {"five earlier stops at page 1, which a further earlier rebuilds",
         {five_earlier, five_earlier, one_earlier}, 8, {p7, p2, p1, p1}},
        {"later at the last page rebuilds it", {one_later, five_later}, 8, {p7, p7, p7}},
        {"five later from page 1 goes to 6, then to the last", {five_earlier, five_earlier, five_later, five_later},
         8, {p7, p2, p1, p6, p7}},
        {"nothing recorded: every button leads to the same walk", {five_later, one_earlier, five_earlier}, 1,
         {from_cell_0, from_cell_0, from_cell_0, from_cell_0}},
    };
    for (const paging_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input;
        for (const char* b : c.buttons) input += b;
        input += close_view;
        menu_session session;
        ASSERT_TRUE(session.start(story, input));
        for (int k = 1; k < c.page_count; k++) page_starts[k] = 1 + 17 * (k - 1);
        page_count = c.page_count;
        script_pos = 17 * 7;
        show_test_picture();
        long before = headless_frame_count();
        show_history();
        EXPECT_EQ(headless_frame_count() - before, page_fade_frames * (long)c.pages.size() + close_fade_frames);
        std::vector<drawn_text> texts = page_texts(session);
        ASSERT_EQ(texts.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); i++) {
            EXPECT_EQ(texts[i].text, c.pages[i].text) << "pass " << i;
            EXPECT_EQ(texts[i].y, c.pages[i].y) << "pass " << i;
        }
    }
}

TEST(history, without_its_picture_each_page_is_shown_alone)
{
    // No data/history.jpg. Page 1 holds "一" in its first column, page 2 "二"
    // in its second; the view opens on page 2, then goes to page 1, whose
    // last frame (17: the test picture, then two passes of 8) keeps nothing of page 2.
    std::string story = "一" + std::string(16, '\n') + "\n二" + std::string(15, '\n');
    menu_session session;
    ASSERT_TRUE(session.start(story, std::string(one_earlier) + close_view, {17}));
    page_starts[1] = 1;
    page_starts[2] = 18;
    page_count = 3;
    script_pos = 34;
    show_test_picture();
    show_history();
    int shown = load_image((session.dir + "/frame_000017.png").c_str(), 0);
    ASSERT_NE(shown, -1);
    auto ink = [&](int x1, int y1) {
        int n = 0;
        for (int y = y1; y < y1 + 28; y++)
            for (int x = x1; x < x1 + 28; x++)
                if ((pixel_at(shown, x, y) & 0xFF) > 200 && (pixel_at(shown, x, y) >> 16) > 200) n++;
        return n;
    };
    EXPECT_GT(ink(740, 10), 20);   // "一" of page 1
    EXPECT_EQ(ink(696, 10), 0);    // nothing left of page 2's "二"
}

TEST(history, closing_gives_back_the_screen)
{
    menu_session session;
    ASSERT_TRUE(session.start("あいう", "idle click 410 580\nidle move 570 580\nidle press\nidle release\n"));
    script_pos = 3;
    page_starts[1] = 1;
    page_count = 2;
    show_test_picture();
    std::vector<uint32_t> before = pixels_of(front_buffer);
    show_history();
    EXPECT_EQ(pixels_of(front_buffer), before);
    EXPECT_EQ(current_draw.target, back_buffer);
    EXPECT_EQ(current_draw.blend_mode, 1);
    EXPECT_EQ(current_draw.blend_strength, 255);
    EXPECT_EQ(mouse_buttons() & 1, 0);
    // The view waited for the release of the close button before fading out.
    double released = -1;
    for (const trace_event& e : session.events())
        if (e.kind == "input" && e.rest == "release") released = e.ms;
    EXPECT_EQ(session.count_between("frame", released, 1e12), close_fade_frames);
    // Nothing of the story moved.
    EXPECT_EQ(script_pos, 3);
    EXPECT_EQ(page_count, 2);
}

TEST(history, close_box_during_the_walk_ends_the_game)
{
    // The menu ignores the close box; the walk acts on it at once.
    std::string dir = make_temp_dir("history-close");
    write_file(dir + "/data/000_0001.txt", sjis("あ▲い■", true));
    replay_result r = run_replay(dir, "idle move 5 300\nidle close\nidle click 30 185\n");
    EXPECT_EQ(r.exit_code, 0);
    std::string trace = r.trace;
    size_t history = trace.find("load_image data/history.jpg");
    ASSERT_NE(history, std::string::npos);
    EXPECT_NE(trace.find("platform_end", history), std::string::npos);
    EXPECT_EQ(trace.find(" frame ", history), std::string::npos);
}

} // namespace
