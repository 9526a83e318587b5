// The headless twin's input script: one action per line, applied at a virtual
// millisecond ("at MS ACTION") or once the game sits waiting ("idle ACTION").
#pragma once
#include <string>
#include <vector>

enum class action_kind { move, press, release, click, keydown, keyup, key, wheel, focus_on, focus_off, close, terminate };

struct script_action {
    bool idle = false;       // true: once the game waits; false: at at_ms
    long at_ms = 0;
    action_kind kind = action_kind::move;
    int x = 0, y = 0;        // move, click
    int code = 0;            // keydown, keyup, key: DirectInput scan code
    int button = 1;          // press, release, click: bit 1 left, 2 right, 4 middle
    int steps = 0;           // wheel: steps, positive away from the reader
    int line = 0;            // line number in the script, from 1
    std::string text;        // the action as written, for the trace
};

// How long a scripted click or key stays down.
constexpr long script_release_ms = 50;

// Parses a whole script; 0, or -1 with error set to "input script line N: ...".
int parse_input_script(const std::string& text, std::vector<script_action>& out, std::string& error);
