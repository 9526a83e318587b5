// fennrow-story: a new story folder that checks clean and reads through, and
// the build of UTF-8 scripts into the game's Shift-JIS with its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Runs the fennrow-story program through the shell and judges it by its exit code, its printed
// messages and the files it leaves behind. Both tests go through run_story, which points the tool
// at the built demo's data folder held here. One test takes a single folder through new, build,
// the checker and the proof sheet, each step using what the earlier ones left. The other feeds
// small UTF-8 scripts to build and convert and compares the resulting bytes with sjis().
const std::string game_data = std::string(FENNROW_BINARY_DIR) + "/game/data";

// Runs fennrow-story with the demo's data as the game's; its exit code and output.
int run_story(const std::string& args, std::string* out = nullptr)
{
    // The capture goes to a separate directory, so it never lands in the story folder under test.
    std::string scratch = make_temp_dir("story-out");
    int code = run_command("FENNROW_DATA_DIR='" + game_data + "' '" FENNROW_STORY "' " + args + " > '" + scratch +
                           "/out' 2>&1");
    if (out) *out = read_file(scratch + "/out");
    return code;
}

TEST(story, new_folder_builds_checks_clean_and_reads_through)
{
    // The space in the name checks that the path survives quoting, and the folder itself is left
    // for new to create.
    std::string dir = make_temp_dir("story-new") + "/my story";
    std::string out;
    ASSERT_EQ(run_story("new '" + dir + "'", &out), 0) << out;
    for (const char* name : {"frame_nomal.png", "fademask.png", "fill_black.png", "system_left.png", "yes_no_dialog.png",
                             "save_menu.png", "load_menu.png", "history.jpg", "bg_river.jpg"})
        EXPECT_EQ(read_file(dir + "/data/" + name), read_file(game_data + "/" + name)) << name;
    std::string starter = read_file(dir + "/story/000_0001.txt");
    for (const char* part : {"[bg_river:jpg]", "{かわ}", "▲", "★", "●", "■"})
        EXPECT_NE(starter.find(part), std::string::npos) << part;
    EXPECT_FALSE(read_file(dir + "/README.txt").empty());

    ASSERT_EQ(run_story("build '" + dir + "'", &out), 0) << out;
    EXPECT_EQ(read_file(dir + "/data/000_0001.txt"), sjis(starter, true));
    // The checker gets no folder argument, so it has to start inside the story folder; check.out
    // lands there too.
    EXPECT_EQ(run_command("cd '" + dir + "' && '" FENNROW_CHECK "' --werror > check.out"), 0)
        << read_file(dir + "/check.out");
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' '" + dir + "' '" + dir + "/proof.png' > '" + dir + "/proof.out'"), 0);
    EXPECT_NE(read_file(dir + "/proof.out").find("1 pages"), std::string::npos) << read_file(dir + "/proof.out");

    // A second new on the same folder changes nothing; without the game's data it cannot begin.
    write_file(dir + "/story/000_0001.txt", "mine");
    EXPECT_EQ(run_story("new '" + dir + "'"), 2);
    EXPECT_EQ(read_file(dir + "/story/000_0001.txt"), "mine");
    std::string elsewhere = make_temp_dir("story-nodata");
    // run_story still sets FENNROW_DATA_DIR to good data here, so exit code 2 also shows that
    // --data takes precedence over it.
    EXPECT_EQ(run_story("new '" + elsewhere + "/s' --data '" + elsewhere + "'"), 2);
}

TEST(story, build_converts_each_script_or_names_each_character)
{
    struct conversion {
        const char* name;
        std::string source;      // UTF-8 bytes
        std::string output;      // what data/ gets; "" = nothing written
        std::string messages;    // the lines before the summary
    };
    // Positions in the messages are line:column, counted from 1 in characters, not bytes: in the
    // second line of the last case, ❤ is the sixth character, hence 2:6, though its first byte is
    // the tenth. That case also shows that one run reports every bad character instead of stopping
    // at the first.
    const conversion cases[] = {
        {"LF line ends", "あ\nい■\n", sjis("あ\nい■\n", true), "wrote data/s.txt\n"},
        {"CR LF line ends", "あ\r\nい■", sjis("あ\nい■", true), "wrote data/s.txt\n"},
        {"CR line ends", "あ\rい■", sjis("あ\nい■", true), "wrote data/s.txt\n"},
        {"byte-order mark", "\xEF\xBB\xBF[bg_river:jpg]あ", sjis("[bg_river:jpg]あ"), "wrote data/s.txt\n"},
        {"dashes and a wave dash", "あ—〜", sjis("あ―～"), "wrote data/s.txt\n"},
        {"every character without a Shift-JIS form", "あ–い\n“ok” ❤ 😀\n\xFF",
         "",
         "story/s.txt:1:2: error: \"–\" (U+2013 EN DASH) has no Shift-JIS form; use \"―\"\n"
         "story/s.txt:2:6: error: \"❤\" (U+2764 HEAVY BLACK HEART) has no Shift-JIS form; use \"♪\"\n"
         "story/s.txt:2:8: error: \"😀\" (U+1F600) has no Shift-JIS form\n"
         "story/s.txt:3:1: error: byte 0xFF is not UTF-8: save the script as UTF-8\n"},
    };
    for (const conversion& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = make_temp_dir("story-build");
        write_file(dir + "/story/s.txt", c.source);
        // An earlier output is planted so that a failed build can be seen to leave it alone and a
        // good one to replace it.
        write_file(dir + "/data/s.txt", "old");
        std::string out;
        int code = run_story("build '" + dir + "'", &out);
        EXPECT_EQ(code, c.output.empty() ? 1 : 0);
        // Cuts off the summary: the search starts before the final newline, finds the one ending
        // the previous line, and keeps everything up to it.
        EXPECT_EQ(out.substr(0, out.rfind('\n', out.size() - 2) + 1), c.messages);
        EXPECT_EQ(read_file(dir + "/data/s.txt"), c.output.empty() ? "old" : c.output);
    }

    // Only what changed is written again.
    std::string dir = make_temp_dir("story-again");
    write_file(dir + "/story/000_0001.txt", "あ■");
    write_file(dir + "/story/scene_02.txt", "い■");
    std::string out;
    ASSERT_EQ(run_story("build '" + dir + "'", &out), 0);
    EXPECT_EQ(out, "wrote data/000_0001.txt\nwrote data/scene_02.txt\n2 scripts, 2 written, 0 with errors\n");
    write_file(dir + "/story/scene_02.txt", "う■");
    ASSERT_EQ(run_story("build '" + dir + "'", &out), 0);
    // The whole output is compared, so the unchanged script must get no line, though it still
    // counts among the 2 scripts.
    EXPECT_EQ(out, "wrote data/scene_02.txt\n2 scripts, 1 written, 0 with errors\n");

    // One file, as the demo's build converts its story.
    write_file(dir + "/one.txt", "あ\nい■");
    // The out folder does not exist yet; convert has to make it.
    ASSERT_EQ(run_story("convert '" + dir + "/one.txt' '" + dir + "/out/one.txt'", &out), 0) << out;
    EXPECT_EQ(read_file(dir + "/out/one.txt"), sjis("あ\nい■", true));
    write_file(dir + "/one.txt", "あ\n–");
    EXPECT_EQ(run_story("convert '" + dir + "/one.txt' '" + dir + "/out/one.txt'", &out), 1);
    EXPECT_EQ(out, dir + "/one.txt:2:1: error: \"–\" (U+2013 EN DASH) has no Shift-JIS form; use \"―\"\n");
    // The failed conversion leaves the result of the earlier good one in place.
    EXPECT_EQ(read_file(dir + "/out/one.txt"), sjis("あ\nい■", true));

    // Exit code 2 marks a command that could not start, such as a missing folder or an unknown
    // verb, while 1 marks errors in the script's text.
    EXPECT_EQ(run_story("build '" + dir + "/nowhere'"), 2);
    EXPECT_EQ(run_story("make '" + dir + "'"), 2);
    EXPECT_EQ(run_story("--version", &out), 0);
    EXPECT_EQ(out.rfind("fennrow-story ", 0), 0u);
}

}  // namespace
