// The art of the game's own screens: the translucent plate behind the text,
// the wipe's band and the black curtain the transitions slide, and the menu
// art (the system menu's side panel, the yes/no dialog, the save and load
// screens and the history sheet), whose labels are set inside the click
// rectangles the game reacts to. All are PNGs but the history sheet, a JPEG.
#include "assets.h"

#include <cmath>

namespace {

// ---- the text frame and the transition masks -----------------------------------

// A translucent plate behind the text area (columns x 80 to 767, rows y 30 to
// 590), clear all around it.
void text_frame()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 0);
    const double x0 = 66, y0 = 16, x1 = 782, y1 = 598;
    layer(p, [&](double x, double y) {
        double d = box_distance(x, y, x0, y0, x1, y1, 16);
        double t = (y - y0) / (y1 - y0);
        return paint{mix(colour{14, 20, 44}, colour{8, 10, 26}, t), (0.46 + 0.08 * t) * smoothstep(2, -2, d)};
    });
    outline(p, x0 + 6, y0 + 6, x1 - 6, y1 - 6, colour{210, 220, 255}, 0.3, 11);
    for (auto [cx, cy] : {std::pair{x0 + 6.0, y0 + 6.0}, {x1 - 6, y0 + 6}, {x0 + 6, y1 - 6}, {x1 - 6, y1 - 6}})
        polygon(p, {{cx, cy - 5}, {cx + 5, cy}, {cx, cy + 5}, {cx - 5, cy}}, colour{230, 210, 160}, 0.7);
    write_png("frame_nomal.png", p);
}

// The wipe's band image: black, its alpha falling from columns 100 and up
// (opaque) to columns 50 and below (clear) along a slanted soft edge, so that
// as the wipe slides the band from column 100 down to 1 each strip opens from
// the left.
void wipe_mask()
{
    picture p(150, screen_h, colour{0, 0, 0}, 0);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            double edge = 75 + 12 * (y / double(p.h - 1) - 0.5) * 2;
            p.at(x, y)[3] = float(255 * smoothstep(edge - 12, edge + 12, x + 0.5));
        }
    write_png("fademask.png", p);
}

// The black curtain: opaque from column 150 on, with a soft, gently waving
// leading edge in columns 0 to 149 (the bands the strip fill lays down).
void black_curtain()
{
    picture p(960, screen_h, colour{0, 0, 0}, 0);
    for (int y = 0; y < p.h; y++) {
        double edge = 20 + 14 * std::sin(y * 0.021) + 6 * std::sin(y * 0.057 + 1);
        for (int x = 0; x < p.w; x++) p.at(x, y)[3] = float(255 * smoothstep(edge, edge + 100, x + 0.5));
    }
    write_png("fill_black.png", p);
}

// ---- interface art ----------------------------------------------------------------

const colour ink_white{236, 240, 255};
const colour ink_gold{236, 214, 160};

// A little lighthouse under a crescent moon, for the empty parts of the panels.
void emblem(picture& p, double x, double y, double scale, double alpha)
{
    glow(p, x, y - 60 * scale, 14 * scale, colour{255, 220, 150}, 0.5 * alpha);
    polygon(p, {{x - 8 * scale, y}, {x + 8 * scale, y}, {x + 5 * scale, y - 52 * scale}, {x - 5 * scale, y - 52 * scale}},
            colour{220, 224, 240}, alpha);
    rect(p, x - 4 * scale, y - 62 * scale, x + 4 * scale, y - 53 * scale, colour{255, 226, 160}, alpha);
    polygon(p, {{x - 6 * scale, y - 62 * scale}, {x + 6 * scale, y - 62 * scale}, {x, y - 70 * scale}},
            colour{220, 224, 240}, alpha);
    layer(p, int(x - 60 * scale), int(y - 4 * scale), int(x + 60 * scale), int(y + 2 * scale),
          [&](double px, double py) {
              return paint{colour{200, 210, 240}, alpha * coverage(std::fabs(py - y) - 0.5) *
                                                      (1 - smoothstep(20 * scale, 60 * scale, std::fabs(px - x)))};
          });
    layer(p, int(x + 20 * scale), int(y - 100 * scale), int(x + 50 * scale), int(y - 74 * scale),
          [&](double px, double py) {
              double in_moon = coverage(std::hypot(px - x - 34 * scale, py - y + 86 * scale) - 9 * scale);
              double bite = coverage(std::hypot(px - x - 38 * scale, py - y + 89 * scale) - 8 * scale);
              return paint{colour{240, 232, 200}, alpha * in_moon * (1 - bite)};
          });
}

// The system menu's side panel: its items' labels stand in the click rectangles
// of the menu; a click right of x 229 closes the menu.
void system_panel()
{
    picture p(300, screen_h, colour{0, 0, 0}, 0);
    layer(p, [&](double x, double y) {
        double t = y / screen_h;
        colour c = mix(colour{16, 22, 50}, colour{8, 10, 28}, t);
        return paint{c, 0.86 * (1 - smoothstep(206, 222, x))};
    });
    layer(p, 212, 20, 214, 580, [&](double, double y) {
        return paint{colour{200, 210, 255}, 0.45 * smoothstep(20, 80, y) * (1 - smoothstep(520, 580, y))};
    });
    text(p, "メニュー", 20, 23, 62, ink_gold);
    layer(p, 23, 74, 190, 75, [](double x, double) { return paint{colour{236, 214, 160}, 0.6 * (1 - x / 200)}; });
    colour fill{60, 76, 130}, edge{170, 186, 240};
    button(p, {23, 96, 93, 126}, "ロード", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 140, 93, 161}, "セーブ", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 175, 144, 196}, "履歴を読む", 16, fill, 0.55, edge, ink_white);
    button(p, {23, 209, 155, 240}, "絵だけを見る", 16, fill, 0.55, edge, ink_white);
    emblem(p, 90, 370, 1.0, 0.55);
    layer(p, 23, 400, 190, 401, [](double x, double) { return paint{colour{236, 214, 160}, 0.4 * (1 - x / 200)}; });
    button(p, {23, 415, 85, 442}, "タイトル", 14, fill, 0.55, edge, ink_white);
    button(p, {23, 455, 70, 485}, "終了", 16, fill, 0.55, edge, ink_white);
    text(p, "右側をクリックで", 12, 23, 548, colour{170, 180, 220});
    text(p, "もとの画面に戻ります", 12, 23, 566, colour{170, 180, 220});
    write_png("system_left.png", p);
}

// The yes/no dialog; the question is written at (100, 30) by the game.
void yes_no_dialog()
{
    picture p(530, 150, colour{0, 0, 0}, 0);
    layer(p, [&](double x, double y) {
        double d = box_distance(x, y, 0, 0, 530, 150, 16);
        return paint{mix(colour{24, 30, 66}, colour{10, 12, 32}, y / 150), 0.9 * coverage(d)};
    });
    outline(p, 4, 4, 526, 146, colour{200, 210, 255}, 0.45, 13);
    glow(p, 52, 44, 16, colour{255, 210, 140}, 0.6);
    disc(p, 52, 44, 6, colour{255, 236, 190}, 1);
    layer(p, 74, 74, 456, 75, [](double x, double) {
        return paint{colour{236, 214, 160}, 0.5 * smoothstep(74, 120, x) * (1 - smoothstep(410, 456, x))};
    });
    colour edge{170, 186, 240};
    button(p, {74, 90, 234, 125}, "はい", 20, colour{70, 96, 160}, 0.7, edge, ink_white);
    button(p, {274, 90, 434, 125}, "いいえ", 20, colour{70, 70, 110}, 0.7, edge, ink_white);
    write_png("yes_no_dialog.png", p);
}

// The save or load screen: three slot frames at the click rows, the date's
// place, the thumbnail's place and the back button. The game writes the dates,
// "NO DATA" and "Delete" over it.
void slot_screen(bool save)
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    colour top = save ? colour{22, 34, 70} : colour{64, 24, 46};
    colour bottom = save ? colour{6, 10, 26} : colour{24, 8, 18};
    colour accent = save ? colour{170, 190, 255} : colour{255, 180, 190};
    layer(p, [&](double x, double y) {
        double n = fbm(x / 120.0, y / 120.0, 4, save ? 111 : 112);
        return paint{mix(top, bottom, y / screen_h) * (0.85 + 0.3 * n), 1};
    });
    emblem(p, 115, 330, 1.4, 0.45);
    text(p, save ? "セーブ" : "ロード", 34, 40, 84, ink_gold);
    text(p, save ? "データを保存します" : "データを読み込みます", 15, 42, 112, colour{210, 214, 235});
    const click_rect rows[3] = {{230, 70, 750, 190}, {230, 230, 750, 350}, {230, 370, 750, 490}};
    const int date_y[3] = {134, 291, 439};
    const int thumb_y[3] = {84, 237, 380};
    for (int i = 0; i < 3; i++) {
        const click_rect& r = rows[i];
        rect(p, r.x1, r.y1, r.x2 + 1, r.y2 + 1, mix(top, colour{255, 255, 255}, 0.12), 0.55, 8);
        outline(p, r.x1, r.y1, r.x2 + 1, r.y2 + 1, accent, 0.55, 8);
        std::string name = std::string("データ") + char('1' + i);
        text(p, name, 18, 265, date_y[i] - 14, ink_gold);
        layer(p, 265, date_y[i] - 8, 500, date_y[i] - 7,
              [&](double x, double) { return paint{accent, 0.45 * (1 - smoothstep(300, 500, x))}; });
        // The thumbnail's place, 133 x 100, with a frame around it.
        rect(p, 569, thumb_y[i], 702, thumb_y[i] + 100, colour{4, 6, 14}, 0.75);
        outline(p, 566, thumb_y[i] - 3, 705, thumb_y[i] + 103, accent, 0.7, 2);
        text(p, "画像なし", 11, 614, thumb_y[i] + 55, colour{120, 126, 150});
    }
    // The help stays above y 532: the game writes a failed save's notice at (265, 540).
    text(p, save ? "枠をクリックすると、その枠に保存します。" : "枠をクリックすると、その枠から読み込みます。", 13, 232,
         508, colour{200, 206, 230});
    text(p, "「Delete」で、その枠のデータを消去します。", 13, 232, 526, colour{200, 206, 230});
    button(p, {565, 530, 713, 573}, "戻る", 20, save ? colour{60, 80, 140} : colour{130, 60, 84}, 0.8, accent,
           ink_white);
    write_png(save ? "save_menu.png" : "load_menu.png", p);
}

// The history view's background: a manuscript sheet of sixteen columns and the
// five page buttons along the bottom.
void history_sheet()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    layer(p, [&](double x, double y) {
        double n = fbm(x / 90.0, y / 90.0, 5, 121);
        return paint{mix(colour{20, 24, 44}, colour{10, 12, 26}, y / screen_h) * (0.85 + 0.3 * n), 1};
    });
    rect(p, 70, 4, 784, 576, colour{30, 36, 64}, 0.35, 10);
    outline(p, 70, 4, 784, 576, colour{150, 160, 210}, 0.35, 10);
    // Faint rules between the columns (text columns stand at x 80 + 44k to 107 + 44k).
    for (int k = 0; k < 15; k++) {
        double x = 80 + 44 * k + 35.5;
        layer(p, int(x), 12, int(x) + 1, 570, [](double, double) { return paint{colour{150, 160, 210}, 0.16}; });
    }
    text_run(&p, "履", 26, 22, 60, ink_gold, 1);
    text_run(&p, "歴", 26, 22, 92, ink_gold, 1);
    emblem(p, 36, 540, 0.55, 0.5);
    colour fill{60, 76, 130}, edge{170, 186, 240};
    button(p, {236, 570, 254, 593}, "≪", 14, fill, 0.7, edge, ink_white, true);
    button(p, {270, 568, 365, 588}, "← 次へ", 14, fill, 0.7, edge, ink_white);
    button(p, {385, 568, 441, 591}, "前へ →", 13, fill, 0.7, edge, ink_white);
    button(p, {462, 572, 483, 595}, "≫", 14, fill, 0.7, edge, ink_white, true);
    button(p, {532, 568, 620, 595}, "閉じる", 16, colour{90, 70, 110}, 0.7, edge, ink_white);
    text(p, "5ページ", 10, 170, 586, colour{160, 170, 210});
    text(p, "5ページ", 10, 490, 588, colour{160, 170, 210});
    write_jpeg("history.jpg", p);
}

} // namespace

void make_interface_art()
{
    text_frame();
    wipe_mask();
    black_curtain();
    system_panel();
    yes_no_dialog();
    slot_screen(true);
    slot_screen(false);
    history_sheet();
}
