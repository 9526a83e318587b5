// The save and load screens driven by the reader's clicks on the headless
// platform: what they show for used, empty and damaged slots, what a click
// on a row or a "Delete" asks, the files they leave, and the held-button
// rules of their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>

#include "tests/menu/slot_session.h"

namespace {

// Checks the save and load screens by running them to their end on scripted clicks, then comparing
// the texts drawn, the slot files left and, for loading, load_request. Slot files and paths are
// set up between start_slot_session and the screen: the session start makes a new folder and
// resets the game's paths, and the screen takes its input from a script fixed by then. The game's
// state is global to the process, so a loop over cases starts a new session for each case.
// date_text is the date shown for a game saved in these sessions.
const std::string date_text = "2026年 1月 2日  3時 4分";

// "X Y text" of every text drawn, in order.
std::vector<std::string> texts_drawn(const slot_session& s)
{
    // The line "text T 265 134 NO DATA" becomes "265 134 NO DATA": the first word after "text " is
    // the target drawn on, which is read and dropped.
    std::vector<std::string> texts;
    for (const std::string& line : s.trace_of("text ")) {
        std::istringstream in(line.substr(5));
        std::string target, x, y, text;
        in >> target >> x >> y;
        // Takes only the one space after y, so a text that itself starts with spaces keeps them.
        in.get();
        std::getline(in, text);
        texts.push_back(x + " " + y + " " + text);
    }
    return texts;
}

int count_of(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

void run_save_screen()
{
    // While this is true, an exit of the process ends with code 70 through the session's exit
    // handler, so a screen that never returns can't pass as a normal end. It must be false again
    // before the test program's own exit.
    inside_screen() = true;
    show_save_screen();
    inside_screen() = false;
}

void run_load_screen()
{
    inside_screen() = true;
    show_load_screen();
    inside_screen() = false;
}

std::string no_data_file()
{
    // The content of an empty or deleted slot's save file: nine lines, each ended by CR LF
    // whatever the platform.
    std::string text;
    for (int i = 0; i < 9; i++) text += "NO DATA\r\n";
    return text;
}

// Click places: rows, "Delete" boxes, the dialog's answers, the back button.
constexpr const char* row_1 = "300 100";
constexpr const char* row_2 = "300 300";
// Each "Delete" place lies 6 right of and 4 below the point where its text is drawn, as 514 134
// gives 520 138.
constexpr const char* delete_1 = "520 138";
constexpr const char* delete_2 = "520 295";
constexpr const char* delete_3 = "520 443";
constexpr const char* yes = "250 330";
// This point also lies on row 2 of the screen behind the dialog, which the held-button test
// depends on.
constexpr const char* no = "450 330";
constexpr const char* back = "600 550";

std::string clicks(std::initializer_list<const char*> places)
{
    // The places {row_1, yes} give "idle click 300 100" and "idle click 250 330", a line each, in
    // the order they are to happen.
    std::string input;
    for (const char* place : places) input += std::string("idle click ") + place + "\n";
    return input;
}

TEST(save_screen, first_visit_makes_the_slot_files_and_saves_into_a_row)
{
    slot_session s = start_slot_session(pages_story(2), clicks({row_1, yes, back}));
    run_save_screen();
    // Every slot got its text files; slot 1 holds the game and its thumbnail.
    EXPECT_EQ(s.file("save_02.txt"), no_data_file());
    EXPECT_EQ(s.file("save_list_03.txt"), "1\r\n");
    // The date opens the file and takes 23 bytes in Shift-JIS: 13 digits and spaces plus five
    // two-byte characters.
    EXPECT_EQ(s.file("save_01.txt").substr(0, 23), sjis(date_text));
    // A picture of 800 x 600 pixels at 3 bytes each, plus 54 bytes of BMP headers, is 1440054
    // bytes.
    EXPECT_EQ(s.file("save01.bmp").size(), 1440054u);
    // An unused slot gets its text files but no thumbnail.
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/save02.bmp"));
    std::vector<std::string> texts = texts_drawn(s);
    EXPECT_GE(count_of(texts, "265 134 NO DATA"), 1);
    EXPECT_EQ(count_of(texts, "100 30 データ1に保存しますか？"), 1);
    EXPECT_EQ(count_of(texts, "265 134 " + date_text), 1);
    EXPECT_EQ(count_of(texts, "514 134 Delete"), 1);
    // "Delete" is drawn only beside a used slot, and slot 2 is still empty.
    EXPECT_EQ(count_of(texts, "514 291 Delete"), 0);
    EXPECT_EQ(s.trace_of("load_image save01.bmp").size(), 1u);
}

TEST(save_screen, delete_and_the_questions_of_each_place)
{
    struct click_case {
        const char* name;
        std::string input;
        const char* question;      // asked once
        std::string slot_1;        // save_01.txt afterwards ("" = the saved game)
    };
    const click_case cases[] = {
        {"Delete of a used slot empties it", clicks({delete_1, yes, back}), "セーブ1を消去しますか？", no_data_file()},
        {"Delete answered no", clicks({delete_1, no, back}), "セーブ1を消去しますか？", ""},
        {"the Delete place of an empty slot asks to save", clicks({delete_2, no, back}), "データ2に保存しますか？", ""},
        {"a row of a used slot asks to save over it", clicks({row_1, no, back}), "データ1に保存しますか？", ""},
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.name);
        slot_session s = start_slot_session(pages_story(2), c.input);
        // Slot 1 is filled before the screen opens, so that it counts as used; slot 2 stays empty
        // for the case that clicks its "Delete" place.
        ASSERT_EQ(write_saved_game(1), 0);
        std::string saved = s.file("save_01.txt");
        std::string thumbnail = s.file("save01.bmp");
        run_save_screen();
        EXPECT_EQ(count_of(texts_drawn(s), std::string("100 30 ") + c.question), 1);
        EXPECT_EQ(s.file("save_01.txt"), c.slot_1.empty() ? saved : c.slot_1);
        // Holds for the deleted slot too: deleting resets the text file and leaves the thumbnail
        // on disk.
        EXPECT_EQ(s.file("save01.bmp"), thumbnail);
    }
}

TEST(save_screen, a_no_with_the_button_held_is_a_click_on_row_2)
{
    // The press answers the first question with no, and as the button is still down when the
    // dialog closes, the same point counts as a click on row 2 and brings up its question. The
    // later click on no answers that second one, and back ends the screen.
    std::string input = clicks({row_1}) + "idle move " + no + "\nidle press\nidle release\n" + clicks({no, back});
    slot_session s = start_slot_session(pages_story(2), input);
    run_save_screen();
    std::vector<std::string> texts = texts_drawn(s);
    EXPECT_EQ(count_of(texts, "100 30 データ1に保存しますか？"), 1);
    EXPECT_EQ(count_of(texts, "100 30 データ2に保存しますか？"), 1);
}

TEST(save_screen, a_save_that_cannot_be_written_is_reported_and_keeps_the_slot)
{
    slot_session s = start_slot_session(pages_story(2), clicks({row_1, yes, back}));
    ASSERT_EQ(write_saved_game(1), 0);
    std::string saved = s.file("save_01.txt");
    // A folder under the temporary file's name keeps the new page list from being written. It is
    // made after the first save, which needs that name free.
    std::filesystem::create_directory(s.dir + "/save_list_01.txt.new");
    run_save_screen();
    EXPECT_EQ(s.file("save_01.txt"), saved);
    EXPECT_EQ(count_of(texts_drawn(s), "265 540 保存できませんでした"), 1);
}

TEST(save_screen, slot_files_that_cannot_be_made_show_no_data_and_end)
{
    slot_session s = start_slot_session(pages_story(2), clicks({back}));
    // Here the blocked file belongs to slot 2, so the failure comes while the missing slot files
    // are being made and not from a click.
    std::filesystem::create_directory(s.dir + "/save_list_02.txt.new");
    run_save_screen();
    std::vector<std::string> texts = texts_drawn(s);
    EXPECT_GE(count_of(texts, "265 291 NO DATA"), 1);
    EXPECT_EQ(count_of(texts, "265 540 書き込めませんでした"), 1);
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/save_02.txt"));
}

TEST(save_screen, a_game_saved_with_any_path_the_game_composes_shows_its_date)
{
    // Paths a command composes from its 8 name characters: a picture in a
    // subfolder, and a name cut after the lead byte of a two-byte character.
    const char* paths[] = {"data/bg/river.jpg", "data/a\x82\xa0\x82\xa2\x82\xa4\x82.jpg"};
    // The second name has 1 + 3 x 2 + 1 = 8 bytes. Its last byte, 0x82, is followed by "." and so
    // forms no valid Shift-JIS character, yet the path must come back byte for byte.
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        slot_session s = start_slot_session(pages_story(2), clicks({row_1, yes, back}));
        // Set after the session start, which puts a single space into these paths.
        set_text(background_path, path);
        set_text(page_background_path, path);
        set_text(bgm_path, path);
        run_save_screen();
        EXPECT_EQ(count_of(texts_drawn(s), "265 134 " + date_text), 1);
        saved_game game;
        ASSERT_EQ(read_saved_game(1, &game), 1);
        EXPECT_STREQ(game.background_path, path);
        EXPECT_STREQ(game.bgm_path, path);
    }
}

TEST(save_screen, slot_files_that_exist_but_cannot_be_read_are_left_alone)
{
    namespace fs = std::filesystem;
    // Lies apart from the session folders, so that a link can lead out of the game's working
    // folder.
    const std::string outside = make_temp_dir("outside");
    struct blocked_case {
        const char* name;
        const char* file;
        fs::file_type type;          // what stands in the file's place
        std::string link_to = "";    // for a link: where it points ("@" + a slot file: a copy of it outside)
    };
    const blocked_case cases[] = {
        {"page list a pipe", "save_list_01.txt", fs::file_type::fifo},
        {"page list a link to /dev/zero", "save_list_01.txt", fs::file_type::symlink, "/dev/zero"},
        {"save file a folder", "save_01.txt", fs::file_type::directory},
        // Links are never followed, even to a saved game of the right form.
        {"save file a link to a game outside", "save_01.txt", fs::file_type::symlink, "@save_01.txt"},
        {"page list a link to a list outside", "save_list_01.txt", fs::file_type::symlink, "@save_list_01.txt"},
        {"thumbnail a link to a picture outside", "save01.bmp", fs::file_type::symlink, "@save01.bmp"},
        // A thumbnail that cannot be read makes the slot unreadable as well.
        {"thumbnail a folder", "save01.bmp", fs::file_type::directory},
        {"thumbnail a pipe", "save01.bmp", fs::file_type::fifo},
        {"thumbnail a link to /dev/zero", "save01.bmp", fs::file_type::symlink, "/dev/zero"},
        {"thumbnail a link loop", "save01.bmp", fs::file_type::symlink, "save01.bmp"},
        {"thumbnail a dangling link", "save01.bmp", fs::file_type::symlink, outside + "/none.bmp"},
    };
    for (const blocked_case& c : cases) {
        SCOPED_TRACE(c.name);
        slot_session s = start_slot_session(pages_story(2), clicks({row_1, yes, back}));
        ASSERT_EQ(write_saved_game(1), 0);
        std::string saved = s.file("save_01.txt");
        std::string path = s.dir + "/" + c.file;
        std::string target = c.link_to;
        // "@save01.bmp" becomes a copy of the slot's real thumbnail in the outside folder. The
        // copy has to be made before the slot file is removed below, and its valid content means
        // that only the link itself can be the reason for a refusal.
        if (!target.empty() && target[0] == '@') {
            target = outside + "/" + target.substr(1);
            fs::copy_file(s.dir + "/" + c.link_to.substr(1), target, fs::copy_options::overwrite_existing);
        }
        // True only when the path begins with the outside folder. It keeps /dev/zero, which never
        // ends, from being read here, and is false for the cases without a link.
        const bool outside_target = target.rfind(outside, 0) == 0;
        const bool target_existed = outside_target && fs::exists(target);
        const std::string target_bytes = target_existed ? read_file(target) : "";
        fs::remove(path);
        // Opening a pipe for reading normally blocks until something writes to it, so a screen
        // that simply opened this file would hang.
        if (c.type == fs::file_type::fifo) mkfifo(path.c_str(), 0644);
        // The target "save01.bmp" is relative to the link's own folder, so that link points to
        // itself and makes the loop.
        if (c.type == fs::file_type::symlink) fs::create_symlink(target, path);
        if (c.type == fs::file_type::directory) fs::create_directory(path);
        run_save_screen();
        std::vector<std::string> texts = texts_drawn(s);
        EXPECT_GE(count_of(texts, "265 134 NO DATA"), 1);
        EXPECT_EQ(count_of(texts, "265 134 " + date_text), 0);
        // The save into the slot is refused, and said.
        EXPECT_EQ(count_of(texts, "265 540 保存できませんでした"), 1);
        // symlink_status looks at the entry itself and not at what it points to, so a link or pipe
        // replaced by a normal file would show up here.
        EXPECT_EQ(fs::symlink_status(path).type(), c.type);
        if (c.file != std::string("save_01.txt")) {
            EXPECT_EQ(s.file("save_01.txt"), saved);
        }
        if (outside_target) {
            // What a link points to outside the folder is neither made nor changed.
            EXPECT_EQ(fs::exists(target), target_existed);
            EXPECT_EQ(target_existed ? read_file(target) : "", target_bytes);
        }
        // These checks also use symlink_status, as a plain exists would miss a leftover that is a
        // dangling link.
        for (const char* leftover : {"save_01.txt.new", "save_01.txt.part", "save_list_01.txt.new", "save01.bmp.new"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(s.dir + "/" + leftover))) << leftover;
        // Nothing was read through a link: a slot file named by a link opens nothing.
        if (c.type == fs::file_type::symlink) {
            // The result is the last word of the trace line, and 0 means not opened. The space
            // after the name in the prefix keeps save_01.txt.new from matching save_01.txt.
            for (const std::string& line : s.trace_of("file_open " + std::string(c.file) + " "))
                EXPECT_EQ(line.substr(line.rfind(' ')), " 0") << line;
        }
        for (const std::string& line : s.trace_of("load_image " + std::string(c.file) + " "))
            EXPECT_EQ(line.substr(line.rfind(' ')), " -1") << line;
    }
}

TEST(save_screen, leftovers_of_an_interrupted_save_go_when_the_slot_is_read)
{
    namespace fs = std::filesystem;
    slot_session s = start_slot_session(pages_story(2), clicks({back}));
    ASSERT_EQ(write_saved_game(1), 0);
    std::string saved = s.file("save_01.txt");
    const char* leftovers[] = {"save_01.txt.part", "save_list_01.txt.new", "save01.bmp.new", "save01.bmp.saving"};
    for (const char* leftover : leftovers) write_file(s.dir + "/" + leftover, "half");
    // The only click is back, so it is reading the slot, not a new save, that clears the
    // leftovers.
    run_save_screen();
    for (const char* leftover : leftovers) EXPECT_FALSE(fs::exists(s.dir + "/" + leftover)) << leftover;
    EXPECT_EQ(s.file("save_01.txt"), saved);
    EXPECT_GE(count_of(texts_drawn(s), "265 134 " + date_text), 1);
}

// Slot 1 damaged, slot 2 and slot 3 used.
void prepare_load_slots(const slot_session& s)
{
    // A failed ASSERT leaves only this helper; the calling test goes on. Slot 2 must be saved
    // first because the damaged file is cut from it.
    ASSERT_EQ(write_saved_game(2), 0);
    ASSERT_EQ(write_saved_game(3), 0);
    // Slot 1 keeps the first 60 bytes of a good save, its date included, so the screen has to
    // notice the broken rest to show NO DATA.
    write_file(s.dir + "/save_01.txt", s.file("save_02.txt").substr(0, 60) + "\r\n7\r\n");
    write_file(s.dir + "/save_list_01.txt", "0\r\n");
}

TEST(load_screen, used_empty_and_damaged_slots)
{
    // The click on damaged row 1 must open no dialog, so the next click reaches row 2. Answering
    // yes ends the screen, which is why there is no back.
    slot_session s = start_slot_session(pages_story(2), clicks({row_1, row_2, yes}));
    prepare_load_slots(s);
    std::string damaged = s.file("save_01.txt");
    run_load_screen();
    EXPECT_EQ(load_request, 2);
    // A damaged file is left as it was, not reset to an empty slot.
    EXPECT_EQ(s.file("save_01.txt"), damaged);
    std::vector<std::string> texts = texts_drawn(s);
    EXPECT_EQ(count_of(texts, "265 134 NO DATA"), 1);
    EXPECT_EQ(count_of(texts, "100 30 データ1を読み込みますか？"), 0);
    EXPECT_EQ(count_of(texts, "100 30 データ2を読み込みますか？"), 1);
    EXPECT_EQ(count_of(texts, "265 291 " + date_text), 1);
    EXPECT_EQ(count_of(texts, "265 439 " + date_text), 2);   // the third slot's date is drawn twice
    EXPECT_EQ(count_of(texts, "514 134 Delete"), 0);
    EXPECT_EQ(count_of(texts, "514 439 Delete"), 1);
}

TEST(load_screen, delete_and_back)
{
    slot_session s = start_slot_session(pages_story(2), clicks({delete_3, yes, back}));
    prepare_load_slots(s);
    run_load_screen();
    // Leaving by back requests no load; the value is still the 0 set at the session start.
    EXPECT_EQ(load_request, 0);
    EXPECT_EQ(s.file("save_03.txt"), no_data_file());
    std::vector<std::string> texts = texts_drawn(s);
    EXPECT_EQ(count_of(texts, "100 30 データ3を消去しますか？"), 1);
    EXPECT_EQ(count_of(texts, "265 439 NO DATA"), 1);
}

TEST(load_screen, only_row_2_waits_for_the_release_before_asking)
{
    const struct {
        int slot;
        const char* place;
        bool asks_before_release;
    } cases[] = {{2, row_2, false}, {3, "300 420", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Press and release are separate steps with an idle between them, which gives a frame the
        // chance to be drawn while the button is down.
        std::string input = std::string("idle move ") + c.place + "\nidle press\nidle release\n" + clicks({yes});
        slot_session s = start_slot_session(pages_story(2), input);
        prepare_load_slots(s);
        run_load_screen();
        EXPECT_EQ(load_request, c.slot);
        // Where the dialog's first frame falls: before or after the release.
        std::vector<std::string> lines = s.trace();
        // Index 0 stands for "not found", so the assertion after the loop fails if any of the
        // three lines is missing.
        size_t press = 0, release = 0, first_frame = 0;
        for (size_t i = 0; i < lines.size(); i++) {
            std::string rest = lines[i].substr(lines[i].find(' ') + 1);
            if (rest == "input press") press = i;
            else if (rest == "input release") release = i;
            else if (press && !first_frame && rest.rfind("frame ", 0) == 0) first_frame = i;
        }
        ASSERT_TRUE(press && release && first_frame);
        EXPECT_EQ(first_frame < release, c.asks_before_release);
    }
}

} // namespace
