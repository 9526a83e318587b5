// The yes/no confirmation dialog: its art with the question, centred over a
// blurred copy of the screen; answered with the mouse or the keyboard.
#include "menu/menu.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

constexpr int dialog_x = 136, dialog_y = 225;          // top-left of the dialog on the screen
constexpr int question_x = 100, question_y = 30;       // inside the dialog picture
constexpr int yes_rect[4] = {210, 315, 370, 350};
constexpr int no_rect[4] = {410, 315, 570, 350};


static void draw_dialog_over(int blurred, int dialog)
{
    draw_image(0, 0, blurred, 1);
    draw_image(dialog_x, dialog_y, dialog, 1);
}

// The dialog with the focus mark on yes (0) or no (1), at once.
static void show_answer_focus(int blurred, int dialog, int focus)
{
    set_draw_target(back_buffer);
    set_blend(1, 255);
    draw_dialog_over(blurred, dialog);
    draw_focus_mark(focus == 0 ? yes_rect : no_rect);
    present_frame();
}

int confirm_dialog(const char* question)
{
    int dialog = make_screen(530, 150, 1);
    int art = load_image("data/yes_no_dialog.png", 0);
    set_draw_target(dialog);
    draw_image(0, 0, art, 1);
    set_default_font_size(24);
    set_default_font_type(35);
    draw_text_edged(question_x, question_y, question, rgb(255, 255, 255), rgb(80, 80, 80));

    int blurred = make_screen(800, 600, 0);
    set_draw_target(back_buffer);
    present_frame();
    int restore = make_screen(800, 600, 0);
    set_draw_target(front_buffer);
    grab_target(0, 0, 800, 600, restore);
    grab_target(0, 0, 800, 600, blurred);
    set_draw_target(back_buffer);
    present_frame();
    filter_image(blurred, 1, 32, 1500);

    for (int a = 0; a < 150; a += 15) {
        pump_messages();
        set_blend(1, a);
        draw_dialog_over(blurred, dialog);
        present_frame();
    }
    set_blend(1, 255);
    draw_dialog_over(blurred, dialog);
    present_frame();

    // The click that opened the dialog is not an answer.
    while (mouse_buttons() & 1) pump_messages();

    // From the keyboard: the mark starts on yes; the right button or Escape answers no.
    int focus = 0;
    if (keyboard_focus) show_answer_focus(blurred, dialog, focus);
    int answer = -1;
    while (answer < 0) {
        pump_messages();
        if (take_back_press()) {
            answer = 0;
            break;
        }
        focus_key key = take_focus_key();
        if (key == focus_choose) {
            answer = focus == 0 ? 1 : 0;
            break;
        }
        if (key != no_focus_key) {
            if (key != focus_shown) focus = 1 - focus;
            show_answer_focus(blurred, dialog, focus);
        }
        if (!(mouse_buttons() & 1)) continue;
        if (mouse_in_rect(yes_rect[0], yes_rect[1], yes_rect[2], yes_rect[3])) answer = 1;
        else if (mouse_in_rect(no_rect[0], no_rect[1], no_rect[2], no_rect[3])) answer = 0;
    }

    for (int a = 0; a < 200; a += 25) {
        set_blend(1, a);
        draw_image(0, 0, restore, 0);
        present_frame();
    }
    set_blend(1, 255);
    draw_image(0, 0, restore, 0);
    present_frame();

    delete_handle(dialog);
    delete_handle(art);
    delete_handle(restore);
    delete_handle(blurred);
    set_default_font_type(35);
    return answer;
}
