// fennrow-check on small stories of one mistake each: the exact line, column
// and words of each finding, the summary, the exit codes and --werror.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// What one run of the tool left behind. The exit code starts at -1, the value run_command also
// gives for a command that did not exit, so a run that never got going matches none of the
// expected codes 0, 1 and 2.
struct check_result {
    int exit_code = -1;
    std::vector<std::string> lines;   // what it printed, the summary last
    // Everything but the last line, which is taken to be the summary. The empty test comes first
    // because stepping back from the end of an empty vector is undefined. With a single printed
    // line the list is empty, whatever that line says, so the tests compare the exit code or the
    // summary as well.
    std::vector<std::string> findings() const { return {lines.begin(), lines.empty() ? lines.end() : lines.end() - 1}; }
    std::string summary() const { return lines.empty() ? "" : lines.back(); }
};

// Runs the tool with dir as the working folder, so that without a folder argument it looks for
// data/ there and its findings read "data/...". The arguments go to the shell as they are: a
// caller passing a path has to put it in single quotes itself, and no path may contain such a
// quote.
check_result run_check(const std::string& dir, const std::string& args = "")
{
    // The output lands beside data/, not inside it, where it would be one more file in the story's
    // folder. Each run truncates it, so one folder can serve several runs in a row.
    std::string out = dir + "/check.out";
    check_result result;
    // FENNROW_CHECK is a string literal joined to its neighbours by the compiler. The error stream
    // is merged into the same file, so messages written there count as printed lines too.
    result.exit_code = run_command("cd '" + dir + "' && '" FENNROW_CHECK "' " + args + " > check.out 2>&1");
    std::istringstream in(read_file(out));
    // getline yields no extra empty line after a final newline, so the summary stays the last
    // element.
    for (std::string line; std::getline(in, line);) result.lines.push_back(line);
    return result;
}

// The game's fixed pictures, from the demo's data, into dir/data.
const char* const fixed_pictures[] = {"frame_nomal.png", "fademask.png",  "fill_black.png", "system_left.png",
                                      "yes_no_dialog.png", "save_menu.png", "load_menu.png",  "history.jpg"};
// The tool reports each of these pictures as an error when it is missing, so a story folder
// without them would show extra findings in every exact comparison. Nothing here creates data/
// first: write_file has to make the folders on the way.
void add_fixed_pictures(const std::string& dir)
{
    for (const char* name : fixed_pictures)
        write_file(dir + "/data/" + name, read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/" + name));
}

// A story folder with the game's fixed pictures: the first script and other files as raw bytes.
std::string story_dir(const std::string& first_script_bytes, const std::map<std::string, std::string>& files = {})
{
    // Every call gets a folder of its own, so no case sees another's files. The extra files are
    // written last, their names counted from data/, and one with the name of a fixed picture or of
    // the first script would replace it.
    std::string dir = make_temp_dir("check");
    add_fixed_pictures(dir);
    write_file(dir + "/data/000_0001.txt", first_script_bytes);
    for (const auto& [name, bytes] : files) write_file(dir + "/data/" + name, bytes);
    return dir;
}

// Repeats a piece of script, mostly to fill pages. A page has sixteen columns and each line end
// closes one, so 16 times "あ\n" fills a page exactly, while 15 times leaves the last column for
// the text under test.
std::string lines(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; i++) out += text;
    return out;
}

// As many characters as one column holds. The next character is the 20th of its line, which is why
// the wrap findings stand at column 20; a "。" in that place hangs below the column instead, and
// the wrap moves to column 21.
const std::string nineteen = "あいうえおかきくけこさしすせそたちつて";

// Each case is compared as a complete, ordered list, so an unexpected extra finding fails it just
// as a missing one does. Columns count characters, not bytes: in "あ[bg_cape_:jgp]" the command is
// at column 2, although "あ" takes two bytes in Shift-JIS. A CR LF pair counts as one place at the
// end of its line.
TEST(check, each_mistake_at_its_line_and_column)
{
    struct mistake {
        const char* name;
        // sjis(..., true) turns each "\n" into CR LF. Cases about bad bytes or line ends splice
        // raw bytes between converted pieces, since the conversion would not produce them.
        std::string script;                       // Shift-JIS bytes
        // File name under data/ to contents. A file left out here is how the "missing" cases come
        // about.
        std::map<std::string, std::string> files;
        // The printed lines in the order the tool gives them, without the summary.
        std::vector<std::string> findings;
    };
    // Ends in the colon, so that a case goes on directly with "line:column".
    const std::string story_file = "data/000_0001.txt:";
    const mistake cases[] = {
        {"misspelled type code", sjis("あ[bg_cape_:jgp]い\n■", true), {},
         {story_file + "1:2: error: unknown type code \"jgp\" in \"[bg_cape_:jgp]\""}},
        {"name one character short", sjis("[bg_cape:jpg]あい\n■", true), {},
         {story_file + "1:1: error: unknown type code \"pg]\" in \"[bg_cape:jpg]あ\": the name must have exactly 8 characters"
                       " (\"bg_cape\" has 7)"}},
        {"name one character short at a line end", sjis("あ\n[bg_cape:jpg]\nいう■", true), {},
         {story_file + "2:1: error: command \"[bg_cape:jpg]\" is not 14 characters: the name must have exactly 8 characters"
                       " (\"bg_cape\" has 7)"}},
        {"name one character long", sjis("[bg_cape__:jpg]あ\n■", true), {},
         {story_file + "1:1: error: unknown type code \":jp\" in \"[bg_cape__:jpg\": the name must have exactly 8 characters"
                       " (\"bg_cape__\" has 9)"}},
        {"command cut short by a line end", sjis("あ\n[bg_cape_:jp\ng]いう■", true), {},
         {story_file + "2:1: error: command cut short by a line end: \"[bg_cape_:jp\""}},
        {"command cut short by the end of the script", sjis("あ[bg_cape_:jp"), {},
         {story_file + "1:2: error: command cut short by the end of the script: \"[bg_cape_:jp\"",
          story_file + "1:2: warning: the story ends here without \"■\": the reader is left on empty pages"}},
        {"missing picture", sjis("[bg_cape_:jpg]あ\n■", true), {},
         {story_file + "1:1: error: missing file data/bg_cape_.jpg named by \"[bg_cape_:jpg]\""}},
        {"names are case-sensitive", sjis("[bg_cape_:jpg]あ\n■", true), {{"BG_Cape_.jpg", "x"}},
         {story_file + "1:1: error: missing file data/bg_cape_.jpg named by \"[bg_cape_:jpg]\""
                       " (did you mean data/BG_Cape_.jpg? names are case-sensitive)"}},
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
         {story_file + "2:1: warning: \"[scene_02:txt]\" in the middle of page 1: data/scene_02.txt begins on this page and"
                       " draws its text over the text before it",
          story_file + "2:15: warning: never shown: the story goes on with data/scene_02.txt on line 2 before it: \"い\""}},
        {"no story end", sjis("あ\n", true), {},
         {story_file + "2:1: warning: the story ends here without \"■\": the reader is left on empty pages"}},
        {"story going round in a circle", sjis("あ\n[000_0001:txt]", true), {},
         {story_file + "2:1: warning: \"[000_0001:txt]\" in the middle of page 1: data/000_0001.txt begins on this page and"
                       " draws its text over the text before it",
          story_file + "2:1: warning: the story goes back to data/000_0001.txt and never reaches \"■\""}},
        {"music played as an effect", sjis("[BGM_0001:wa3]あ■", true), {{"BGM_0001.wav", tiny_wav()}},
         {story_file + "1:1: warning: music \"BGM_0001\" under \"wa3\" plays once as a sound effect, not as looping music"}},
        {"music name in small letters", sjis("[bgm_0001:wav]あ■", true), {{"bgm_0001.wav", tiny_wav()}},
         {story_file + "1:1: warning: \"bgm_0001\" plays as a sound effect: only a name beginning \"BGM_\" in capitals plays as music"}},
        {"script larger than the store", sjis(lines(nineteen + "\n", 5001), true), {},
         {story_file + "5000:20: error: the script is larger than the store: the game reads 99999 characters and ignores the rest from here",
          story_file + "5000:20: warning: the story ends here without \"■\": the reader is left on empty pages"}},
    };
    // The tool runs without options here, so warnings stay warnings and leave the exit code at 0.
    for (const mistake& m : cases) {
        SCOPED_TRACE(m.name);
        check_result r = run_check(story_dir(m.script, m.files));
        EXPECT_EQ(r.findings(), m.findings);
        // The expected exit code follows from the expected findings, so a case cannot state the
        // two at odds: one error gives 1, warnings alone give 0.
        bool errors = false;
        // Both colons belong to the pattern, so the word "error" inside a message or a quoted name
        // does not count.
        for (const std::string& f : m.findings) errors |= f.find(": error: ") != std::string::npos;
        EXPECT_EQ(r.exit_code, errors ? 1 : 0);
    }
}

// Two summaries checked as whole lines, which also proves that nothing was printed before them.
TEST(check, clean_story_prints_only_the_summary)
{
    // The five commands are music, picture and switch in the first script, picture and bgm_stop in
    // the second; the ruby group is not counted. The second script's sixteen lines fill page 2 and
    // "う" opens page 3. Because that script begins with a picture, the switch in the middle of
    // page 1 brings no warning.
    std::string dir = story_dir(sjis("[BGM_0001:wav][bg_river:jpg]{みお}澪は▲川を見た。\n[scene_02:txt]", true),
                                {{"BGM_0001.wav", tiny_wav()},
                                 {"scene_02.txt", sjis("[bg_river:jpg]" + lines("い\n", 16) + "[bgm_stop:com]う■", true)}});
    std::string picture = read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/bg_river.jpg");
    // bg_river.jpg is not among the fixed pictures and comes from the demo's data. Empty contents
    // stop the test here, before they could show up as a puzzling finding about a picture that
    // does not decode.
    ASSERT_FALSE(picture.empty());
    write_file(dir + "/data/bg_river.jpg", picture);
    check_result r = run_check(dir);
    EXPECT_EQ(r.exit_code, 0);
    // The first page is left by the switch, after the reader stopped on it at "▲": it counts.
    EXPECT_EQ(r.lines, std::vector<std::string>{"2 scripts, 3 pages, 5 commands, 0 errors, 0 warnings"});

    // The story ends with its last full page: no empty page after it counts.
    r = run_check(story_dir(sjis(lines("あ\n", 16) + "■", true)));
    // The counts also pin the wording: "1 script" and "1 page" in the singular, but "0 commands"
    // in the plural.
    EXPECT_EQ(r.lines, std::vector<std::string>{"1 script, 1 page, 0 commands, 0 errors, 0 warnings"});
}

// With --werror a warning is printed as an error, counted as one in the summary and turned into
// exit code 1.
TEST(check, werror_and_folder_paths)
{
    // The same script as the "wrap leaving a remnant" case, which without the option gives one
    // warning and exit code 0.
    std::string dir = story_dir(sjis(nineteen + "とな\n■", true));
    check_result r = run_check(dir, "--werror");
    EXPECT_EQ(r.exit_code, 1);
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(r.lines.size(), 2u);
    // rfind with position 0 tries the match at the very start alone, so a result of 0 means
    // "begins with". The rest of the wording is checked by the table of mistakes.
    EXPECT_EQ(r.lines[0].rfind("data/000_0001.txt:1:20: error: the column wraps here", 0), 0u) << r.lines[0];
    EXPECT_EQ(r.summary(), "1 script, 1 page, 0 commands, 1 error, 0 warnings");

    // Given a folder, the findings name the files under it, so that an editor finds them.
    r = run_check(dir + "/..", "'" + dir + "'");
    // The working folder is now the parent of the story folder, so the tool finds data/ through
    // its argument alone. Without --werror the finding is a warning again.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].rfind(dir + "/data/000_0001.txt:1:20: warning: ", 0), 0u) << r.lines[0];

    // Exit code 2 stands for a run that could not check anything, a bad folder or an unknown
    // option, and keeps it apart from 1, a story with errors.
    EXPECT_EQ(run_check(dir, "'" + dir + "/no such folder'").exit_code, 2);
    EXPECT_EQ(run_check(make_temp_dir("check-empty")).exit_code, 2);   // no data/ in it
    EXPECT_EQ(run_check(dir, "--no-such-option").exit_code, 2);

    // A folder whose first script is missing has nothing to play: an error.
    std::string no_story = make_temp_dir("check-nostory");
    // With the pictures in place, the missing script is the sole finding left to report.
    add_fixed_pictures(no_story);
    // A script under another name does not stand in for the first one, and brings no finding of
    // its own.
    write_file(no_story + "/data/other.txt", "x");
    r = run_check(no_story);
    EXPECT_EQ(r.exit_code, 1);
    // The finding has no line or column, since there is no text to point into.
    EXPECT_EQ(r.findings(), std::vector<std::string>{"data/000_0001.txt: error: the script cannot be opened"});
}

// A grey PNG picture of the given size (the game decodes pictures by their contents).
std::string png_of_size(const std::string& dir, int width, int height)
{
    // The simplified libpng interface needs the structure zeroed and its version set before any
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<unsigned>(width);
    image.height = static_cast<unsigned>(height);
    image.format = PNG_FORMAT_RGB;
    // The cast makes the whole product a size_t. Three bytes a pixel match PNG_FORMAT_RGB.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3, 128);
    std::string path = dir + "/picture.png";
    // A row stride of 0 tells libpng that the rows follow each other without gaps.
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    // Returning bytes lets a case store the picture under any name, even "bg_river.jpg". The file
    // itself is overwritten by the next call, so one scratch folder is enough.
    return read_file(path);
}

// The mistakes a new author makes first, each in a small story of its own,
// and stories that look like them but are right (no finding).
TEST(check, first_mistakes_of_an_author)
{
    // Read as in the test above, except that an empty list of findings is common here: it marks a
    // story that must pass without a word.
    struct mistake {
        const char* name;
        std::string script;                       // the first script's bytes
        std::map<std::string, std::string> files;
        std::vector<std::string> findings;
    };
    const std::string story_file = "data/000_0001.txt:";
    // Shared by the three UTF-8 cases. Each expects this one finding alone, even where the script
    // also holds a wrong type code: a script in the wrong encoding is not searched for further
    // mistakes.
    const std::string utf8_hint = "convert it with \"mkdir -p ./story && mv ./data/000_0001.txt ./story/ && "
                                  "fennrow-story build .\"";
    std::string scratch = make_temp_dir("check-pictures");
    // One picture smaller than the 800 x 600 screen, to draw the size warning, and one that fits
    // it exactly, so that other cases stay free of that warning.
    const std::string small_picture = png_of_size(scratch, 400, 300);
    const std::string screen_picture = png_of_size(scratch, 800, 600);
    // Scripts not passed through sjis() keep the UTF-8 bytes of the literal. "あ■\n" is E3 81 82 E2
    // 96 A0 0A, which also splits into the Shift-JIS pairs E3 81, 82 E2 and 96 A0, so being
    // readable as Shift-JIS does not settle the encoding. In the LF case the second stray line end
    // is at column 16, after 14 characters of command and "い". A ruby group takes four places, so
    // in "{かわ川" the "川" falls where the closing bracket belongs.
    const mistake cases[] = {
        {"script saved as UTF-8", "あいう\n[bg_cape_:jgp]■\n", {},
         {story_file + "1:1: error: the script is UTF-8, but the game reads only Shift-JIS: " + utf8_hint}},
        {"short script saved as UTF-8, whose bytes are Shift-JIS too", "あ■\n", {},
         {story_file + "1:1: error: the script is UTF-8, but the game reads only Shift-JIS: " + utf8_hint}},
        {"script with a byte-order mark", "\xEF\xBB\xBF" "abc\r\n", {},
         {story_file + "1:1: error: the script is UTF-8 with a byte-order mark, but the game reads only Shift-JIS: " +
          utf8_hint}},
        {"LF line ends", sjis("あ\n[bg_cape_:jgp]い\n■"), {},
         {story_file + "1:2: error: an LF without CR: line ends must be CR LF (the file's lines all end so)",
          story_file + "2:1: error: unknown type code \"jgp\" in \"[bg_cape_:jgp]\"",
          story_file + "2:16: error: an LF without CR: line ends must be CR LF (the file's lines all end so)"}},
        {"CR line ends", sjis("あ\rい{かわ}\r{みお}■"), {},
         {story_file + "1:2: error: a CR without LF: line ends must be CR LF (the file's lines all end so)",
          story_file + "2:6: error: a CR without LF: line ends must be CR LF (the file's lines all end so)"}},
        {"a stray LF numbered as a line end and never quoted", sjis("あ■\n", true) + sjis("いう") + "\n" + sjis("え\n", true),
         {},
         {story_file + "2:1: warning: never shown: the story ends at \"■\" on line 1 before it: \"いう\"",
          story_file + "2:3: error: an LF without CR: line ends must be CR LF"}},
        {"ruby group without its closing bracket", sjis("{かわ川は流れる\n■", true), {},
         {story_file + "1:1: warning: ruby group \"{かわ川\" has no closing \"}\": \"川\" is taken as its closing "
                       "character and never drawn"}},
        {"reading right before a line end", sjis("あ{かわ}\nい■", true), {},
         {story_file + "1:2: warning: the reading \"かわ\" of \"{かわ}\" has no character after it: it is drawn beside "
                       "an empty place"}},
        {"full-width brackets", sjis("あ［ｂｇ］い｛か\n■", true), {},
         {story_file + "1:2: warning: full-width \"［\" is drawn as a character: a command begins with the half-width \"[\"",
          story_file + "1:5: warning: full-width \"］\" is drawn as a character: a command ends with the half-width \"]\"",
          story_file + "1:7: warning: full-width \"｛\" is drawn as a character: a ruby group begins with the half-width \"{\""}},
        {"ASCII letters", sjis("あabcい\nOK■", true), {},
         {story_file + "1:2: warning: \"abc\" is in ASCII letters: drawn narrow and upright in the column; write "
                       "full-width letters (\"ＡＢＣ\")",
          story_file + "2:1: warning: \"OK\" is in ASCII letters: drawn narrow and upright in the column; write "
                       "full-width letters (\"ＡＢＣ\")"}},
        {"half-width kana", sjis("あｱｲい\n■", true), {},
         {story_file + "1:2: warning: \"ｱｲ\" is half-width kana: drawn narrow and upright in the column; write "
                       "full-width katakana"}},
        {"switch in the middle of a page", sjis("あ▲\n[scene_02:txt]", true), {{"scene_02.txt", sjis("い■")}},
         {story_file + "2:1: warning: \"[scene_02:txt]\" in the middle of page 1: data/scene_02.txt begins on this page "
                       "and draws its text over the text before it"}},
        {"picture in the middle of a page", sjis("あ[bg_river:jpg]い\n■", true), {{"bg_river.jpg", screen_picture}},
         {story_file + "1:2: warning: \"[bg_river:jpg]\" in the middle of page 1 covers the text drawn since the last "
                       "wait for the reader: it is gone before it can be read (a \"▲\" before the command waits)"}},
        {"effect in the middle of a page", sjis("あ\nい[white_01:com]う\n■", true), {},
         {story_file + "2:2: warning: \"[white_01:com]\" in the middle of page 1 covers the text drawn since the last "
                       "wait for the reader: it is gone before it can be read (a \"▲\" before the command waits)"}},
        {"background smaller than the screen", sjis("[bg_small:jpg]あ\n■", true), {{"bg_small.jpg", small_picture}},
         {story_file + "1:1: warning: data/bg_small.jpg is 400 x 300, not 800 x 600: the picture before it stays in "
                       "sight to the right and below"}},
        {"picture under another extension", sjis("[bg_test3:jpg]あ\n■", true), {{"bg_test3.png", screen_picture}},
         {story_file + "1:1: error: missing file data/bg_test3.jpg named by \"[bg_test3:jpg]\" (did you mean "
                       "data/bg_test3.png? the game reads data/bg_test3.jpg: rename the file; its contents, not its name, "
                       "decide whether it is PNG, JPEG or BMP)"}},
        {"name in half-width kana", sjis("[ｾﾞﾝｹｲ01_:jpg]あ\n■", true), {},
         {story_file + "1:1: error: missing file data/ｾﾞﾝｹｲ01_.jpg named by \"[ｾﾞﾝｹｲ01_:jpg]\""}},
        {"name in full-width characters", sjis("[背景画像0001:jpg]あ\n■", true), {},
         {story_file + "1:1: error: the name in \"[背景画像0001:jpg]\" has characters beyond ASCII: the game keeps one "
                       "byte of each and looks for a file it cannot find: use ASCII letters, digits and \"_\" in names"}},
        // Right as written: nothing to say.
        {"picture after a wait", sjis("あ▲[bg_river:jpg]い\n■", true), {{"bg_river.jpg", screen_picture}}, {}},
        {"picture with the text drawn again", sjis("あ[bg_river:jpg][txtwrite:com]い\n■", true),
         {{"bg_river.jpg", screen_picture}}, {}},
        {"switch after a curtain", sjis("あ▲[curtain1:com][scene_02:txt]", true), {{"scene_02.txt", sjis("い■")}}, {}},
        {"switch to a script that begins with a picture", sjis("あ▲\n[scene_02:txt]", true),
         {{"scene_02.txt", sjis("▲[bg_river:jp1]い■")}, {"bg_river.jpg", screen_picture}}, {}},
        {"switch at a page end", sjis(lines("あ\n", 16) + "[scene_02:txt]", true), {{"scene_02.txt", sjis("い■")}}, {}},
        {"ruby closed by a full-width bracket", sjis("{かわ｝川\n■", true), {}, {}},
        {"full-width letters", sjis("ＯＫ\n■", true), {}, {}},
    };
    for (const mistake& m : cases) {
        SCOPED_TRACE(m.name);
        check_result r = run_check(story_dir(m.script, m.files));
        // For the stories that are right, this comparison with an empty list is the whole point: a
        // check made too eager fails here.
        EXPECT_EQ(r.findings(), m.findings);
        bool errors = false;
        for (const std::string& f : m.findings) errors |= f.find(": error: ") != std::string::npos;
        EXPECT_EQ(r.exit_code, errors ? 1 : 0);
    }
}

// Each of the game's fixed pictures that is missing or broken is one error
// of the folder, at no line, before the scripts' findings.
TEST(check, fixed_pictures_of_the_game)
{
    // The script has a mistake of its own, to show that findings about the folder come before
    // those about scripts.
    std::string dir = story_dir(sjis("あ[bg_cape_:jgp]\n■", true));
    std::remove((dir + "/data/frame_nomal.png").c_str());
    std::remove((dir + "/data/system_left.png").c_str());
    // Present but unreadable, which must be worded differently from missing.
    write_file(dir + "/data/history.jpg", "not a picture");
    check_result r = run_check(dir);
    EXPECT_EQ(r.exit_code, 1);
    // The extra parentheses keep the commas of the list from splitting the macro's arguments. The
    // pictures come in the order of fixed_pictures, not of the alphabet.
    EXPECT_EQ(r.findings(), (std::vector<std::string>{
                                "data/frame_nomal.png: error: missing: no frame behind the text: the text is drawn "
                                "straight on the picture",
                                "data/system_left.png: error: missing: the system menu opens as a blurred screen with "
                                "no items to see",
                                "data/history.jpg: error: no picture the game can decode: the history view shows its "
                                "pages with no picture and no buttons to see",
                                "data/000_0001.txt:1:2: error: unknown type code \"jgp\" in \"[bg_cape_:jgp]\""}));

    // The first script under another letter case.
    std::string other = make_temp_dir("check-case");
    add_fixed_pictures(other);
    // Built by hand because story_dir would write the first script under its proper name. The hint
    // needs a file system that tells the two spellings apart.
    write_file(other + "/data/000_0001.TXT", sjis("あ■"));
    r = run_check(other);
    EXPECT_EQ(r.findings(), std::vector<std::string>{"data/000_0001.txt: error: the script cannot be opened (did you mean "
                                                     "data/000_0001.TXT? names are case-sensitive)"});
}

}  // namespace
