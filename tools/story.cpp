// fennrow-story: an author's story folder outside the source tree. "new DIR"
// makes a ready folder (the game's fixed pictures, a starter first script in
// UTF-8, a short README); "build DIR" turns DIR/story/*.txt (UTF-8, LF or
// CR LF, a byte-order mark allowed) into DIR/data/*.txt (Shift-JIS, CR LF),
// rewriting only what changed and nothing for a script with errors;
// "convert SOURCE SCRIPT" does the same for one file (the demo's build uses it).
// Exit code 0, 1 with errors in a script, 2 when a folder cannot be used.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/story_text.h"

namespace fs = std::filesystem;

// The pictures the game loads by fixed names, copied into every new story.
constexpr const char* fixed_pictures[] = {
    "frame_nomal.png", "fademask.png", "fill_black.png", "system_left.png",
    "yes_no_dialog.png", "save_menu.png", "load_menu.png", "history.jpg",
};
// The background the starter script shows.
constexpr char starter_picture[] = "bg_river.jpg";

// Becomes story/000_0001.txt as it stands: UTF-8 with LF, which the build turns into Shift-JIS
// with CR LF. Its first command names starter_picture by the 8 characters before the dot, so the
// two must be changed together.
constexpr char starter_script[] =
    "[bg_river:jpg]{かわ}川の音で目が覚めた。▲\n"
    "窓の外は、まだ薄暗い。★\n"
    "●ここから先は、あなたの物語です。\n"
    "■\n";

// Written by make_new_story when the folder has no README.txt yet; an author's own file of that
// name is kept.
constexpr char starter_readme[] =
    "A story for the Fennrow player.\n"
    "\n"
    "  story/      the scripts, in UTF-8: 000_0001.txt is the first; [NAME____:txt] goes on with another\n"
    "  data/       what the game reads: the scripts in Shift-JIS (made by fennrow-story build),\n"
    "              pictures (NAME.jpg) and sounds (NAME.wav, NAME.mp3) named by 8 characters,\n"
    "              and the game's fixed pictures: frame_nomal.png (the plate behind the text),\n"
    "              fademask.png (the \"jp1\" wipe), fill_black.png (the \"curtain1\" and \"fill_blk\" curtains),\n"
    "              system_left.png (the system menu), yes_no_dialog.png, save_menu.png, load_menu.png,\n"
    "              history.jpg (the dialog, the save and load screens, the history view)\n"
    "\n"
    "  fennrow-story build .          story/*.txt into data/\n"
    "  fennrow-check .                every mistake the game would not tell you about\n"
    "  fennrow-proof . proof.png      every page on one sheet\n"
    "  fennrow .                      play it\n"
    "\n"
    "A line ends a column of 19 characters; 16 columns make a page. Markers: ▲ wait for\n"
    "the reader, ★ pause, ● nothing, ■ the end. A command is [ + a name of exactly 8\n"
    "characters + a separator + a type code + ]: [bg_river:jpg]. Ruby: {かわ}川.\n";

// Ends the program with the given code and does not return. main relies on this: the code after a
// call assumes the arguments were good, and main's last line has no return after it.
static void usage(FILE* to, int code)
{
    std::fprintf(to, "usage: fennrow-story new DIR [--data DATA]\n"
                     "       fennrow-story build DIR\n"
                     "       fennrow-story convert SOURCE.txt SCRIPT.txt\n"
                     "  new    makes the story folder DIR: the game's fixed pictures and a starter script\n"
                     "         (DATA: the game's data folder, taken from the install or FENNROW_DATA_DIR)\n"
                     "  build  converts DIR/story/*.txt (UTF-8) into DIR/data/*.txt (Shift-JIS, CR LF)\n"
                     "  convert  converts one such file\n"
                     "  --help, --version\n");
    std::exit(code);
}

// Reads in binary, so that line ends and bytes above 0x7F arrive unchanged. An empty file gives
// empty bytes and true; false means the file could not be opened, which build_story also takes as
// "no such script yet".
static bool read_bytes(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Writes bytes to path through a file beside it, so that a failed write
// leaves the old file whole; false when it could not be written.
static bool write_bytes(const fs::path& path, const std::string& bytes)
{
    // The suffix is added to the whole name, 000_0001.txt becoming 000_0001.txt.part, so the file
    // lies in the target's own folder and the rename below stays within one file system.
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
        // Closed by hand because the last buffered bytes are written here: a full disk may show
        // only now, and it must be seen before the rename replaces the old file.
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}

// The installed game's data folder: the option, FENNROW_DATA_DIR, or the
// path from the tools' folder to the shared data next to this program.
static fs::path game_data_dir(const std::string& option)
{
    // The first source that is given wins, and an empty FENNROW_DATA_DIR counts as not set.
    if (!option.empty()) return option;
    if (const char* env = std::getenv("FENNROW_DATA_DIR"); env && *env) return env;
    std::error_code ec;
    // The link leads to the running program itself, so the result does not depend on the current
    // folder or on how the command was typed.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Folds the ".." parts by text alone, without looking at the disk: /usr/bin with ../share/x
    // gives /usr/share/x.
    return (self.parent_path() / FENNROW_TOOLS_TO_DATA).lexically_normal();
}

// Looks for the fixed pictures and for an existing first script before it makes or writes
// anything, so either refusal leaves the disk as it was. Returns 0, or 2 for every failure.
static int make_new_story(const fs::path& dir, const std::string& data_option)
{
    fs::path data = game_data_dir(data_option);
    std::error_code ec;
    for (const char* name : fixed_pictures)
        if (!fs::is_regular_file(data / name, ec)) {
            std::fprintf(stderr, "fennrow-story: the game's %s is not in %s (use --data DIR or FENNROW_DATA_DIR)\n",
                         name, data.string().c_str());
            return 2;
        }
    // The first script alone marks a folder as a story; a folder that holds other files is
    // accepted and filled in.
    if (fs::exists(dir / "story" / "000_0001.txt", ec)) {
        std::fprintf(stderr, "fennrow-story: %s already holds a story (story/000_0001.txt): nothing was changed\n",
                     dir.string().c_str());
        return 2;
    }
    fs::create_directories(dir / "story", ec);
    fs::create_directories(dir / "data", ec);
    if (ec) {
        std::fprintf(stderr, "fennrow-story: cannot make %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return 2;
    }
    std::vector<std::string> copied(std::begin(fixed_pictures), std::end(fixed_pictures));
    copied.push_back(starter_picture);
    for (const std::string& name : copied) {
        if (fs::exists(dir / "data" / name, ec)) continue;   // the author's own stays
        fs::copy_file(data / name, dir / "data" / name, ec);
        if (ec) {
            std::fprintf(stderr, "fennrow-story: cannot copy %s into %s: %s\n", name.c_str(), (dir / "data").string().c_str(),
                         ec.message().c_str());
            return 2;
        }
        // A copy can take over the read-only mode of an installed picture; with the owner's write
        // bit the author can edit it in place.
        fs::permissions(dir / "data" / name, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    // The script comes after the pictures: a run that stopped while copying leaves no
    // 000_0001.txt, so the same command can be run again and passes the check above, skipping the
    // pictures already there.
    if (!write_bytes(dir / "story" / "000_0001.txt", starter_script) ||
        (!fs::exists(dir / "README.txt", ec) && !write_bytes(dir / "README.txt", starter_readme))) {
        std::fprintf(stderr, "fennrow-story: cannot write into %s\n", dir.string().c_str());
        return 2;
    }
    std::printf("made %s: story/000_0001.txt, README.txt and the game's pictures in data/\n"
                "next: fennrow-story build %s && fennrow-check %s\n",
                dir.string().c_str(), dir.string().c_str(), dir.string().c_str());
    return 0;
}

// One script from UTF-8 to Shift-JIS with CR LF; each character that cannot
// be converted is reported at its line and column (in characters, from 1).
// Returns the number of errors.
static int convert_script(const std::string& shown_name, const std::string& utf8, std::string& sjis)
{
    // Goes on after an error, so one run reports every bad character. The text in sjis then lacks
    // those characters, and a caller must drop it unless the result is 0. Output is appended to
    // sjis, which has to come in empty.
    int errors = 0;
    int line = 1, column = 1;
    // A byte-order mark is stepped over without counting as a column, so the first real character
    // is still reported at 1:1. A text shorter than three bytes simply compares unequal.
    size_t at = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < utf8.size()) {
        unsigned char b = static_cast<unsigned char>(utf8[at]);
        if (b == '\r' || b == '\n') {
            // CR LF, a lone CR and a lone LF each count as one line end. The bound check keeps a
            // CR that is the last byte from looking past the text.
            at += b == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n' ? 2 : 1;
            sjis += "\r\n";
            line++;
            column = 1;
            continue;
        }
        int length = 0;
        char32_t c = next_utf8(utf8, at, &length);
        // The length tells failure, not the code: a zero byte decodes to code 0 with length 1 and
        // is valid.
        if (!length) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            std::printf("%s:%d:%d: error: byte %s is not UTF-8: save the script as UTF-8\n", shown_name.c_str(), line,
                        column, hex);
            errors++;
            // Steps over one byte and tries again at the next; with length 0 the loop would never
            // end. A Shift-JIS あ (0x82 0xA0) in the source therefore gives two errors, at
            // neighbouring columns.
            length = 1;
        } else if (!unicode_to_sjis(c, sjis)) {
            // Reached when the test above appended nothing to sjis; on success that same call has
            // already added the bytes. For ♥ the message reads: "♥" (U+2665 BLACK HEART SUIT) has
            // no Shift-JIS form; use "♪".
            std::string message = "\"";
            message += utf8_of(c);
            message += "\" (" + unicode_name(c) + ") has no Shift-JIS form";
            std::string instead = usual_replacement(c);
            if (!instead.empty()) message += "; use \"" + instead + "\"";
            std::printf("%s:%d:%d: error: %s\n", shown_name.c_str(), line, column, message.c_str());
            errors++;
        }
        at += static_cast<size_t>(length);
        column++;
    }
    return errors;
}

// Each script stands alone: one that fails is counted, its old file in data/ stays, and the rest
// are still built. Returns 2 without a story folder, 1 if any script failed, else 0, also when
// there are no scripts.
static int build_story(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir / "story", ec)) {
        std::fprintf(stderr, "fennrow-story: cannot read %s/story\n", dir.string().c_str());
        return 2;
    }
    fs::create_directories(dir / "data", ec);
    std::vector<fs::path> sources;
    // Subfolders are not entered, and the extension must be .txt in lower case.
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "story", ec))
        if (e.path().extension() == ".txt" && e.is_regular_file(ec)) sources.push_back(e.path());
    // A directory is listed in no fixed order; sorting makes the messages come in the same order
    // on every run.
    std::sort(sources.begin(), sources.end());
    int errors = 0, written = 0, failed = 0;
    for (const fs::path& source : sources) {
        std::string name = source.filename().string();
        // Declared inside the loop so that each script starts with an empty sjis, since
        // convert_script appends.
        std::string utf8, sjis, old;
        if (!read_bytes(source, utf8)) {
            std::printf("story/%s: error: the file cannot be read\n", name.c_str());
            failed++;
            continue;
        }
        int e = convert_script("story/" + name, utf8, sjis);
        if (e) {
            errors += e;
            failed++;
            continue;
        }
        fs::path target = dir / "data" / name;
        // Compares the converted bytes, not file times: a source changed from LF to CR LF gives
        // the same script and is not rewritten. A missing target makes read_bytes false and so is
        // written.
        if (read_bytes(target, old) && old == sjis) continue;
        if (!write_bytes(target, sjis)) {
            std::printf("data/%s: error: cannot be written\n", name.c_str());
            failed++;
            continue;
        }
        std::printf("wrote data/%s\n", name.c_str());
        written++;
    }
    // Unchanged scripts appear in the total alone: of 5 scripts with 2 changed and 1 bad, it
    // prints "5 scripts, 2 written, 1 with errors". The last number also counts files that could
    // not be read or written.
    std::printf("%zu %s, %d written, %d with errors\n", sources.size(), sources.size() == 1 ? "script" : "scripts",
                written, failed);
    return failed ? 1 : 0;
}

// One source into one script, written whole or not at all.
static int convert_one(const std::string& source, const fs::path& target)
{
    // The whole script is converted in memory first, so an error leaves the target untouched.
    // Unlike build_story, it writes even when the bytes are the same.
    std::string utf8, sjis;
    if (!read_bytes(source, utf8)) {
        std::printf("%s: error: the file cannot be read\n", source.c_str());
        return 1;
    }
    if (convert_script(source, utf8, sjis)) return 1;
    std::error_code ec;
    // A bare file name has no parent to make. The error code is not looked at, because a folder
    // that could not be made shows as a failed write below.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (!write_bytes(target, sjis)) {
        std::printf("%s: error: cannot be written\n", target.string().c_str());
        return 1;
    }
    return 0;
}

// Collects the plain words and the options first, so --data may stand before or after the command,
// and then picks the command by the number of words.
int main(int argc, char** argv)
{
    std::vector<std::string> words;
    std::string data_option;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help") usage(stdout, 0);
        if (arg == "--version") {
            std::printf("fennrow-story %s\n", FENNROW_VERSION);
            return 0;
        }
        if (arg == "--data") {
            if (i + 1 >= argc) usage(stderr, 2);
            // Taken as it is, even when it begins with "-".
            data_option = argv[++i];
        } else if (arg.rfind("-", 0) == 0) {
            // Any other word beginning with "-" ends here, so a folder with such a name has to be
            // given as ./-name.
            usage(stderr, 2);
        } else {
            words.push_back(arg);
        }
    }
    // The one command with three words, so it is tried before the count of two is enforced. With
    // --data it falls through to the usage message, as build does, since only "new" takes that
    // option.
    if (words.size() == 3 && words[0] == "convert" && data_option.empty()) return convert_one(words[1], words[2]);
    if (words.size() != 2) usage(stderr, 2);
    if (words[0] == "new") return make_new_story(words[1], data_option);
    if (words[0] == "build" && data_option.empty()) return build_story(words[1]);
    usage(stderr, 2);
}
