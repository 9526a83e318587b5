// Reads the headless input script into a list of timed actions.
#include "platform/backend/headless/input_script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

// Turns script text into script_action entries that the headless pump applies in order.
// parse_input_script strips comments, splits each line into words and reads the "at MS" or "idle"
// prefix, then hands the remaining words to parse_action, which looks them up in the tables below
// and checks numbers with read_number. Problems travel back as text, an empty string meaning
// success, and the first one rejects the whole script.
struct action_word {
    const char* word;
    action_kind kind;
    int numbers;             // arguments that follow the word
};

// "focus" is missing here because its argument is a word; parse_action handles it apart. No entry
// may take more than two numbers, the size of the array they are read into.
constexpr action_word action_words[] = {
    {"move", action_kind::move, 2},       {"press", action_kind::press, 0},
    {"release", action_kind::release, 0}, {"click", action_kind::click, 2},
    {"keydown", action_kind::keydown, 1}, {"keyup", action_kind::keyup, 1},
    {"key", action_kind::key, 1},         {"wheel", action_kind::wheel, 1},
    {"close", action_kind::close, 0},     {"terminate", action_kind::terminate, 0},
};

// Buttons named after press, release and click (the left one when none is).
struct button_word {
    const char* word;
    int bit;
};
// The values are masks as input_button expects them: bit 0, 1 and 2.
constexpr button_word button_words[] = {{"left", 1}, {"right", 2}, {"middle", 4}};

// Keys that may be named instead of given by scan code.
struct key_word {
    const char* word;
    int code;
};
constexpr key_word key_words[] = {
    {"escape", 1}, {"tab", 15},   {"return", 28}, {"ctrl", 29},   {"a", 30},     {"shift", 42},
    {"space", 57}, {"f12", 88},   {"enter", 156}, {"rctrl", 157}, {"up", 200},   {"left", 203},
    {"right", 205}, {"down", 208},
};

// A whole-word decimal integer in lo..hi.
static bool read_number(const std::string& word, long lo, long hi, long& value)
{
    // strtol sets errno on overflow but does not clear it on success, hence the reset. The *end
    // test refuses trailing characters, so "12x" fails. value may be overwritten even when the
    // result is false.
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return errno == 0 && *end == 0 && value >= lo && value <= hi;
}

static std::string parse_action(const std::vector<std::string>& words, size_t first, script_action& a)
{
    // Also keeps the subtraction below from wrapping: a lone "idle" has one word and first is 1.
    if (first >= words.size()) return "an action is missing";
    const std::string& word = words[first];
    size_t given = words.size() - first - 1;
    if (word == "focus") {
        if (given != 1 || (words[first + 1] != "on" && words[first + 1] != "off")) return "focus takes on or off";
        a.kind = words[first + 1] == "on" ? action_kind::focus_on : action_kind::focus_off;
    } else {
        const action_word* found = nullptr;
        for (const action_word& w : action_words)
            if (word == w.word) found = &w;
        if (!found) return "unknown action '" + word + "'";
        a.kind = found->kind;
        bool takes_button = a.kind == action_kind::press || a.kind == action_kind::release || a.kind == action_kind::click;
        // A button name is the one optional extra word. "click 10 20 right" gives 3 words after
        // the action against 2 numbers, so "right" is taken and given drops to 2; an unknown name
        // leaves 3 and fails the count check below.
        if (takes_button && given == static_cast<size_t>(found->numbers) + 1) {
            for (const button_word& b : button_words)
                if (words.back() == b.word) {
                    a.button = b.bit;
                    --given;
                }
        }
        if (given != static_cast<size_t>(found->numbers))
            return word + " takes " + std::to_string(found->numbers) + " number(s)";
        long n[2] = {};
        for (int i = 0; i < found->numbers; ++i) {
            const std::string& arg = words[first + 1 + i];
            if (a.kind == action_kind::wheel) {
                if (!read_number(arg, -100, 100, n[i]) || n[i] == 0) return "wheel steps must be -100..100, not 0";
                continue;
            }
            // Wheel has already left the loop, so a single number here means a key, given by name
            // or scan code.
            bool is_code = found->numbers == 1;
            if (is_code) {
                bool named = false;
                for (const key_word& k : key_words)
                    if (arg == k.word) {
                        n[i] = k.code;
                        named = true;
                    }
                if (named) continue;
            }
            long lo = is_code ? 1 : -100000, hi = is_code ? 255 : 100000;
            if (!read_number(arg, lo, hi, n[i]))
                return is_code ? "scan code must be 1..255" : "bad coordinate '" + arg + "'";
        }
        if (a.kind == action_kind::wheel) {
            a.steps = static_cast<int>(n[0]);
        } else if (found->numbers == 2) {
            a.x = static_cast<int>(n[0]);
            a.y = static_cast<int>(n[1]);
        } else if (found->numbers == 1) {
            a.code = static_cast<int>(n[0]);
        }
    }
    // The text kept for the trace omits the time prefix and joins the words with single spaces.
    for (size_t i = first; i < words.size(); ++i) a.text += (i > first ? " " : "") + words[i];
    return "";
}

int parse_input_script(const std::string& text, std::vector<script_action>& out, std::string& error)
{
    out.clear();
    std::istringstream in(text);
    // Only "at" lines move this on; equal times are allowed. The pump stops at the first action
    // not yet due, so an earlier time further down would be held up.
    long last_at = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue;
        script_action a;
        a.line = number;
        std::string problem;
        size_t first = 1;
        if (words[0] == "idle") {
            a.idle = true;
        } else if (words[0] == "at") {
            first = 2;
            // The upper bound keeps at_ms * 1000 from overflowing when the pump converts it to
            // microseconds.
            if (words.size() < 2 || !read_number(words[1], 0, LONG_MAX / 1000, a.at_ms))
                problem = "'at' needs a time in milliseconds";
            else if (a.at_ms < last_at)
                problem = "time " + words[1] + " is before the previous 'at' line";
            else
                last_at = a.at_ms;
        } else {
            problem = "a line starts with 'at MS' or 'idle', not '" + words[0] + "'";
        }
        if (problem.empty()) problem = parse_action(words, first, a);
        if (!problem.empty()) {
            error = "input script line " + std::to_string(number) + ": " + problem;
            // Actions already parsed are dropped, so a caller gets the whole script or none of it.
            out.clear();
            return -1;
        }
        out.push_back(a);
    }
    return 0;
}
