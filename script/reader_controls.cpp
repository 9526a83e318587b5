// The reader controls beside the click, Return, Space and left Shift: a
// press that finishes the text at once, Ctrl as a second skip key, auto mode
// and its mark. The platform counts every press; the game takes each once.
#include "platform/platform.h"
#include "script/script.h"

// Auto mode's pause: a fixed part and a part for each character shown since
// the last wait, so that a long stretch stays on screen longer.
constexpr int auto_pause_base_ms = 1500;
constexpr int auto_pause_per_char_ms = 50;

// The mark that shows auto mode: a small dark box with "AUTO" in the top-left
// corner, left of the text's last column and clear of every picture the game grabs.
constexpr int auto_mark[4] = {6, 6, 52, 24};
constexpr char auto_mark_text[] = "AUTO";

static int auto_mark_patch = -1;   // what the mark covers on the back buffer while it is shown

static int presses_so_far(int input)
{
    switch (input) {
    case input_left_button: return mouse_presses(0);
    case input_right_button: return mouse_presses(1);
    case input_wheel_up: return wheel_steps(1);
    case input_wheel_down: return wheel_steps(0);
    default: return key_presses(input);
    }
}

int presses_waiting(int input)
{
    if (input < 1 || input >= reader_input_count) return 0;
    int waiting = presses_so_far(input) - taken_presses[input];
    return waiting > 0 ? waiting : 0;
}

int take_press(int input)
{
    int waiting = presses_waiting(input);
    if (waiting > 0) taken_presses[input] += waiting;
    return waiting;
}

void forget_presses()
{
    for (int input = 1; input < reader_input_count; input++) taken_presses[input] = presses_so_far(input);
}

int take_back_press()
{
    if (!window_active()) return 0;
    int right = take_press(input_right_button);
    int escape = take_press(key_escape);
    if (escape) keyboard_focus = 1;
    return right + escape > 0;
}

int skip_held() { return key_down(key_left_shift) || key_down(key_left_ctrl) || key_down(key_right_ctrl); }

int text_fades_skipped() { return finish_text || skip_held(); }

void watch_text_inputs()
{
    if (!window_active()) return;
    if (take_press(key_a)) toggle_auto_mode();
    // A click is a press and its release: a button still held keeps its own
    // rule (the text goes on, a "▲" passes after half a second).
    bool click = presses_waiting(input_left_button) > 0 && !(mouse_buttons() & 1);
    if (click) take_press(input_left_button);
    int keys = take_press(key_return) + take_press(key_keypad_enter) + take_press(key_space);
    if (click || keys > 0) {
        finish_text = 1;
        auto_mode = 0;
    }
}

int auto_pause_ms() { return auto_pause_base_ms + auto_pause_per_char_ms * auto_text_count; }

void toggle_auto_mode() { auto_mode = !auto_mode; }

void show_auto_mark()
{
    if (!auto_mode || auto_mark_patch != -1) return;
    int w = auto_mark[2] - auto_mark[0], h = auto_mark[3] - auto_mark[1];
    auto_mark_patch = make_image(w, h, 0);
    set_draw_target(back_buffer);
    grab_target(auto_mark[0], auto_mark[1], auto_mark[2], auto_mark[3], auto_mark_patch);
    set_blend(1, 160);
    draw_box(auto_mark[0], auto_mark[1], auto_mark[2], auto_mark[3], rgb(20, 24, 40), 1);
    set_blend(1, 255);
    draw_box(auto_mark[0], auto_mark[1], auto_mark[2], auto_mark[3], rgb(210, 210, 255), 0);
    draw_text_font(auto_mark[0] + 7, auto_mark[1] + 3, rgb(240, 240, 255), list_font_small, "%s", auto_mark_text);
    present_frame();
}

void hide_auto_mark()
{
    if (auto_mark_patch == -1) return;
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_image(auto_mark[0], auto_mark[1], auto_mark_patch, 0);
    delete_handle(auto_mark_patch);
    auto_mark_patch = -1;
    present_frame();
}

void reader_wait_ended()
{
    hide_auto_mark();
    forget_presses();
    auto_text_count = 0;
}
