// fennrow-check on small stories of one mistake each: the exact line, column
// and words of each finding, the summary, the exit codes and --werror.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct check_result {
    int exit_code = -1;
    std::vector<std::string> lines;   // what it printed, the summary last
    std::vector<std::string> findings() const { return {lines.begin(), lines.empty() ? lines.end() : lines.end() - 1}; }
    std::string summary() const { return lines.empty() ? "" : lines.back(); }
};

check_result run_check(const std::string& dir, const std::string& args = "")
{
    std::string out = dir + "/check.out";
    check_result result;
    result.exit_code = run_command("cd '" + dir + "' && '" FENNROW_CHECK "' " + args + " > check.out 2>&1");
    std::istringstream in(read_file(out));
    for (std::string line; std::getline(in, line);) result.lines.push_back(line);
    return result;
}

// A story folder: the first script (UTF-8, "\n" ends a line) and other files as raw bytes.
std::string story_dir(const std::string& first_script_bytes, const std::map<std::string, std::string>& files = {})
{
    std::string dir = make_temp_dir("check");
    write_file(dir + "/data/000_0001.txt", first_script_bytes);
    for (const auto& [name, bytes] : files) write_file(dir + "/data/" + name, bytes);
    return dir;
}

std::string lines(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; i++) out += text;
    return out;
}

const std::string nineteen = "あいうえおかきくけこさしすせそたちつて";

TEST(check, each_mistake_at_its_line_and_column)
{
    struct mistake {
        const char* name;
        std::string script;                       // Shift-JIS bytes
        std::map<std::string, std::string> files;
        std::vector<std::string> findings;
    };
    const std::string story_file = "data/000_0001.txt:";
    const mistake cases[] = {
        {"misspelled type code", sjis("あ[bg_cape_:jgp]い\n■", true), {},
         {story_file + "1:2: error: unknown type code \"jgp\" in \"[bg_cape_:jgp]\""}},
        {"name one character short", sjis("[bg_cape:jpg]あい\n■", true), {},
         {story_file + "1:1: error: unknown type code \"pg]\" in \"[bg_cape:jpg]あ\": the name must have exactly 8 characters"}},
        {"command cut short by a line end", sjis("あ\n[bg_cape:jpg]\nいう■", true), {},
         {story_file + "2:1: error: command cut short by a line end: \"[bg_cape:jpg]\""}},
        {"command cut short by the end of the script", sjis("あ[bg_cape_:jp"), {},
         {story_file + "1:2: error: command cut short by the end of the script: \"[bg_cape_:jp\"",
          story_file + "1:2: warning: the story ends here without \"■\": the reader is left on empty pages"}},
        {"missing picture", sjis("[bg_cape_:jpg]あ\n■", true), {},
         {story_file + "1:1: error: missing file data/bg_cape_.jpg named by \"[bg_cape_:jpg]\""}},
        {"names are case-sensitive", sjis("[bg_cape_:jpg]あ\n■", true), {{"BG_Cape_.jpg", "x"}},
         {story_file + "1:1: error: missing file data/bg_cape_.jpg named by \"[bg_cape_:jpg]\""
                       " (there is data/BG_Cape_.jpg: names are case-sensitive)"}},
        {"picture that does not decode", sjis("あ\n[bg_cape_:jp1]い■", true), {{"bg_cape_.jpg", "no picture"}},
         {story_file + "2:1: error: data/bg_cape_.jpg is no picture the game can decode"}},
        {"sound that does not decode", sjis("[se_bells:wav]あ■", true), {{"se_bells.wav", "RIFF"}},
         {story_file + "1:1: error: data/se_bells.wav is no sound the game can decode"}},
        {"missing script", sjis("あ[scene_02:txt]い■", true), {},
         {story_file + "1:2: error: missing file data/scene_02.txt named by \"[scene_02:txt]\""}},
        {"unknown effect", sjis("[txtwrte_:com]あ■", true), {},
         {story_file + "1:1: error: unknown effect \"txtwrte_\" in \"[txtwrte_:com]\""}},
        {"lead byte without a trail", sjis("あ") + "\x82\x20" + sjis("い\n■", true), {},
         {story_file + "1:2: error: bytes 0x82 0x20 are not Shift-JIS"}},
        {"byte that is no character", sjis("あい") + "\x80" + sjis("\n■", true), {},
         {story_file + "1:3: error: byte 0x80 is not Shift-JIS"}},
        {"line end without CR", sjis("あ") + "\n" + sjis("い\n■", true), {},
         {story_file + "1:2: error: an LF without CR: line ends must be CR LF"}},
        {"tab", sjis("あ\tい\n■", true), {},
         {story_file + "1:2: error: control character 0x09 would be drawn as a character"}},
        {"ruby group cut short by a line end", sjis("あ{みお\n}澪■", true), {},
         {story_file + "1:2: error: ruby group cut short by a line end: \"{みお\""}},
        {"ruby group of one character", sjis("{み}澪です\n■", true), {},
         {story_file + "1:1: error: ruby group \"{み}澪で\" has one character: a group is \"{\", two characters and a closing one"}},
        {"wrap leaving a remnant", sjis(nineteen + "とな\n■", true), {},
         {story_file + "1:20: warning: the column wraps here and leaves \"とな\" (2 characters) alone at the top of the next column"}},
        {"wrap", sjis(nineteen + "なにぬねの\n■", true), {},
         {story_file + "1:20: warning: the column wraps here after 19 characters: \"なにぬねの\" goes on in the next column"}},
        {"wrap after a hanging stop", sjis(nineteen + "。なにぬねの\n■", true), {},
         {story_file + "1:21: warning: the column wraps here after 20 characters: \"なにぬねの\" goes on in the next column"}},
        {"hanging stop and a line end leave an empty column", sjis(nineteen + "。\nな■", true), {},
         {story_file + "1:21: warning: the line fills its column to the last row, so this line end leaves the next column empty"}},
        {"click right before a page end", sjis(lines("あ\n", 15) + "い▲\nう■", true), {},
         {story_file + "16:2: warning: \"▲\" right before the end of page 1: its click changes nothing, the page waits again"}},
        {"pages numbered through the story's scripts", sjis(lines("あ\n", 16) + "[scene_02:txt]", true),
         {{"scene_02.txt", sjis(lines("い\n", 15) + "う▲\nえ■", true)}},
         {"data/scene_02.txt:16:2: warning: \"▲\" right before the end of page 2: its click changes nothing, the page waits again"}},
        {"click right after a page end", sjis(lines("あ\n", 16) + "★▲う■", true), {},
         {story_file + "17:2: warning: \"▲\" right after the end of page 1: its click changes nothing, the page waits again"}},
        {"click right before the story's end", sjis("あ▲■", true), {},
         {story_file + "1:2: warning: \"▲\" right before the end of the story: its click changes nothing"}},
        {"page overflowing sixteen columns", sjis(lines("あ\n", 15) + nineteen + "かき\n■", true), {},
         {story_file + "16:20: warning: page 1 overflows sixteen columns: it breaks here and \"かき\" goes on at the top of page 2"}},
        {"text after the story's end", sjis("あ■\n\n[bg_cape_:jgp]いう\n", true), {},
         {story_file + "3:1: error: unknown type code \"jgp\" in \"[bg_cape_:jgp]\"",
          story_file + "3:15: warning: never shown: the story ends at \"■\" on line 1 before it: \"いう\""}},
        {"text after a switch", sjis("あ\n[scene_02:txt]い", true), {{"scene_02.txt", sjis("う■")}},
         {story_file + "2:15: warning: never shown: the story goes on with data/scene_02.txt on line 2 before it: \"い\""}},
        {"no story end", sjis("あ\n", true), {},
         {story_file + "2:1: warning: the story ends here without \"■\": the reader is left on empty pages"}},
        {"story going round in a circle", sjis("あ\n[000_0001:txt]", true), {},
         {story_file + "2:1: warning: the story goes back to data/000_0001.txt and never reaches \"■\""}},
        {"music played as an effect", sjis("[BGM_0001:wa3]あ■", true), {{"BGM_0001.wav", tiny_wav()}},
         {story_file + "1:1: warning: music \"BGM_0001\" under \"wa3\" plays once as a sound effect, not as looping music"}},
        {"music name in small letters", sjis("[bgm_0001:wav]あ■", true), {{"bgm_0001.wav", tiny_wav()}},
         {story_file + "1:1: warning: \"bgm_0001\" plays as a sound effect: only a name beginning \"BGM_\" in capitals plays as music"}},
        {"script larger than the store", sjis(lines(nineteen + "\n", 5001), true), {},
         {story_file + "5000:20: error: the script is larger than the store: the game reads 99999 characters and ignores the rest from here",
          story_file + "5000:20: warning: the story ends here without \"■\": the reader is left on empty pages"}},
    };
    for (const mistake& m : cases) {
        SCOPED_TRACE(m.name);
        check_result r = run_check(story_dir(m.script, m.files));
        EXPECT_EQ(r.findings(), m.findings);
        bool errors = false;
        for (const std::string& f : m.findings) errors |= f.find(": error: ") != std::string::npos;
        EXPECT_EQ(r.exit_code, errors ? 1 : 0);
    }
}

TEST(check, clean_story_prints_only_the_summary)
{
    std::string dir = story_dir(sjis("[BGM_0001:wav][bg_river:jpg]{みお}澪は▲川を見た。\n[scene_02:txt]", true),
                                {{"BGM_0001.wav", tiny_wav()}, {"scene_02.txt", sjis(lines("い\n", 16) + "[bgm_stop:com]う■", true)}});
    std::string picture = read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/bg_river.jpg");
    ASSERT_FALSE(picture.empty());
    write_file(dir + "/data/bg_river.jpg", picture);
    check_result r = run_check(dir);
    EXPECT_EQ(r.exit_code, 0);
    // The first page is left by the switch, after the reader stopped on it at "▲": it counts.
    EXPECT_EQ(r.lines, std::vector<std::string>{"2 scripts, 3 pages, 4 commands, 0 errors, 0 warnings"});

    // The story ends with its last full page: no empty page after it counts.
    r = run_check(story_dir(sjis(lines("あ\n", 16) + "■", true)));
    EXPECT_EQ(r.lines, std::vector<std::string>{"1 script, 1 page, 0 commands, 0 errors, 0 warnings"});
}

TEST(check, werror_and_folder_paths)
{
    std::string dir = story_dir(sjis(nineteen + "とな\n■", true));
    check_result r = run_check(dir, "--werror");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].rfind("data/000_0001.txt:1:20: error: the column wraps here", 0), 0u) << r.lines[0];
    EXPECT_EQ(r.summary(), "1 script, 1 page, 0 commands, 1 error, 0 warnings");

    // Given a folder, the findings name the files under it, so that an editor finds them.
    r = run_check(dir + "/..", "'" + dir + "'");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].rfind(dir + "/data/000_0001.txt:1:20: warning: ", 0), 0u) << r.lines[0];

    EXPECT_EQ(run_check(dir, "'" + dir + "/no such folder'").exit_code, 2);
    EXPECT_EQ(run_check(make_temp_dir("check-empty")).exit_code, 2);   // no data/ in it
    EXPECT_EQ(run_check(dir, "--no-such-option").exit_code, 2);

    // A folder whose first script is missing has nothing to play: an error.
    std::string no_story = make_temp_dir("check-nostory");
    write_file(no_story + "/data/other.txt", "x");
    r = run_check(no_story);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.findings(), std::vector<std::string>{"data/000_0001.txt: error: the script cannot be opened"});
}

}  // namespace
