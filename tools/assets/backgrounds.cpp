// The six 800 x 600 backgrounds the story shows behind its text: the river
// at dawn, the cape's lighthouse on a fair afternoon, the stair inside the
// lighthouse by lamplight, the lighthouse lit again at night, the ferry
// landing at dusk and a night street of the town, each painted in layers from
// fixed seeds and written as a JPEG.
#include "assets.h"

#include <cmath>
#include <tuple>

namespace {

// A river at dawn: mist over the water, the town and the cape's lighthouse on
// the far shore, the sun just up, a moored boat and the landing in front.
void river_at_dawn()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 334;
    std::vector<gradient_stop> sky = {{0.0, {34, 42, 92}},   {0.38, {96, 86, 150}},  {0.66, {214, 140, 150}},
                                      {0.86, {250, 184, 150}}, {1.0, {255, 214, 160}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    glow(p, 540, 316, 140, colour{255, 170, 120}, 0.35);
    glow(p, 540, 316, 48, colour{255, 220, 170}, 0.6);
    disc(p, 540, 316, 24, colour{255, 246, 222}, 1);
    // Long clouds lit from below.
    layer(p, 0, 30, screen_w, 270, [&](double x, double y) {
        double n = fbm(x / 300.0, y / 22.0, 5, 11);
        double band = smoothstep(30, 90, y) * (1 - smoothstep(200, 270, y));
        colour lit = mix(colour{120, 90, 150}, colour{255, 196, 170}, clamp01((y - 40) / 200));
        return paint{lit, 0.75 * band * smoothstep(0.52, 0.72, n)};
    });
    // The far hills, then the cape with its lighthouse and the town, in haze.
    silhouette(p, [](double x) { return 300 - 22 * fbm(x / 180.0, 0.5, 3, 21) - 10 * std::sin(x / 130); }, horizon,
               colour{150, 112, 150}, 0.7);
    silhouette(p, [](double x) { return x < 96 ? 258 + 0.0008 * (96 - x) * (96 - x) : 258 + 0.0019 * (x - 96) * (x - 96); }, horizon,
               colour{104, 82, 124}, 1);
    polygon(p, {{104, 258}, {117, 258}, {114.5, 196}, {106.5, 196}}, colour{196, 170, 190}, 1);
    rect(p, 104, 188, 117, 197, colour{70, 56, 90}, 1);
    polygon(p, {{103, 189}, {118, 189}, {110.5, 178}}, colour{70, 56, 90}, 1);
    std::vector<double> town = skyline(screen_w, horizon, 360, 800, 8, 30, 5);
    for (int c = 600; c < 612; c++) town[size_t(c)] = std::min(town[size_t(c)], horizon - 64.0 - (6 - std::fabs(c - 605.5)) * 3);
    silhouette(p, [&](double x) { return column_top(town, x); }, horizon, colour{86, 68, 108}, 1);
    random_source windows(9);
    for (int i = 0; i < 22; i++) {
        double x = windows.range(380, 790), y = windows.range(horizon - 20, horizon - 6);
        if (y > column_top(town, x) + 3) rect(p, x, y, x + 2, y + 2, colour{255, 200, 130}, 0.8);
    }
    water(p, horizon, colour{70, 70, 120}, 0.18, 0.82, 31);
    glitter(p, 540, horizon, 50, colour{255, 220, 170}, 0.75, 41);
    // Mist lying on the river.
    layer(p, 0, 240, screen_w, 460, [&](double x, double y) {
        double n = fbm(x / 160.0, y / 18.0, 4, 51);
        double band = std::exp(-(y - 338) * (y - 338) / (2 * 34.0 * 34.0));
        return paint{colour{255, 226, 222}, 0.55 * band * smoothstep(0.35, 0.8, n)};
    });
    // A moored boat with the dawn on its rim, and the landing's planks.
    polygon(p, {{330, 492}, {520, 492}, {500, 516}, {470, 526}, {370, 526}, {346, 514}}, colour{46, 34, 52}, 1);
    polygon(p, {{330, 492}, {520, 492}, {518, 495}, {332, 495}}, colour{255, 190, 150}, 0.7);
    for (int i = 0; i < 5; i++)
        rect(p, 640 + i * 34, 440 + i * 4, 648 + i * 34, 600, colour{40, 28, 40}, 1);
    polygon(p, {{600, 470}, {800, 446}, {800, 494}, {560, 512}}, colour{74, 52, 60}, 1);
    for (int i = 1; i < 9; i++) {
        double t = i / 9.0;
        polygon(p, {{600 + t * 200, 470 - t * 24}, {602 + t * 200, 470 - t * 24},
                    {562 + t * 238, 512 - t * 18}, {560 + t * 238, 512 - t * 18}},
                colour{40, 28, 36}, 0.8);
    }
    polygon(p, {{600, 470}, {800, 446}, {800, 449}, {600, 473}}, colour{255, 196, 160}, 0.5);
    vignette(p, 0.35);
    grain(p, 5, 61);
    write_jpeg("bg_river.jpg", p);
}

void lighthouse(picture& p, double x, double base, double height, colour body, colour band, colour lamp,
                double lamp_alpha)
{
    double top = base - height, half_base = height * 0.11, half_top = height * 0.075;
    polygon(p, {{x - half_base, base}, {x + half_base, base}, {x + half_top, top}, {x - half_top, top}}, body, 1);
    for (int i = 0; i < 2; i++) {
        double y0 = top + height * (0.25 + 0.3 * i), y1 = y0 + height * 0.12;
        double w0 = half_top + (half_base - half_top) * (y0 - top) / height;
        double w1 = half_top + (half_base - half_top) * (y1 - top) / height;
        polygon(p, {{x - w0, y0}, {x + w0, y0}, {x + w1, y1}, {x - w1, y1}}, band, 1);
    }
    rect(p, x - half_top * 1.5, top - 3, x + half_top * 1.5, top + 1, colour{40, 40, 48}, 1);
    rect(p, x - half_top * 0.8, top - height * 0.12, x + half_top * 0.8, top - 3, lamp, lamp_alpha);
    polygon(p, {{x - half_top * 1.1, top - height * 0.12}, {x + half_top * 1.1, top - height * 0.12},
                {x, top - height * 0.2}},
            colour{44, 40, 50}, 1);
}

// The lighthouse on the cape on a fair afternoon, the sea beyond.
void cape_in_afternoon()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 300;
    std::vector<gradient_stop> sky = {{0.0, {58, 112, 190}}, {0.6, {120, 172, 222}}, {1.0, {206, 226, 240}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    layer(p, 0, 0, screen_w, horizon, [&](double x, double y) {
        double n = fbm(x / 170.0, y / 70.0, 5, 71);
        double shade = fbm(x / 90.0, y / 40.0 + 3, 3, 72);
        return paint{mix(colour{255, 255, 255}, colour{190, 200, 222}, shade * smoothstep(0.5, 0.9, n)),
                     smoothstep(0.5, 0.68, n) * (1 - smoothstep(150, 300, y) * 0.7)};
    });
    layer(p, 0, horizon, screen_w, screen_h, [&](double x, double y) {
        double d = (y - horizon) / (screen_h - horizon);
        colour sea = mix(colour{70, 120, 170}, colour{30, 70, 120}, d);
        double n = fbm(x / 60.0, (y - horizon) / (2 + 10 * d), 3, 73);
        return paint{sea * (0.9 + 0.25 * smoothstep(0.6, 0.85, n)), 1};
    });
    glitter(p, 180, horizon, 90, colour{255, 250, 230}, 0.35, 74);
    // The cape: a grassy slope rising to the right with a path.
    auto ground = [](double x) { return 560 - 0.42 * x + 18 * std::sin(x / 70) + 12 * fbm(x / 50.0, 1, 3, 75); };
    layer(p, [&](double x, double y) {
        double t = ground(x);
        if (y < t - 1) return paint{{0, 0, 0}, 0};
        double n = fbm(x / 14.0, y / 9.0, 4, 76);
        double depth = clamp01((y - t) / 200);
        colour grass = mix(colour{120, 170, 80}, colour{60, 110, 50}, depth);
        return paint{grass * (0.8 + 0.35 * n), clamp01(y - t + 0.5)};
    });
    layer(p, [&](double x, double y) {
        double centre = 340 + 0.6 * (600 - y) + 30 * std::sin(y / 40);
        double width = 6 + (y - 300) * 0.12;
        double d = std::fabs(x - centre) - width;
        if (y < ground(x) + 4) return paint{{0, 0, 0}, 0};
        return paint{colour{222, 204, 160} * (0.85 + 0.2 * fbm(x / 6.0, y / 6.0, 2, 77)), coverage(d)};
    });
    random_source flowers(78);
    for (int i = 0; i < 260; i++) {
        double x = flowers.range(0, screen_w), y = flowers.range(300, screen_h);
        if (y < ground(x) + 6) continue;
        colour c = flowers.uniform() < 0.5 ? colour{255, 255, 240} : colour{255, 220, 90};
        disc(p, x, y, 1.2 + 1.2 * (y - 300) / 300, c, 0.9);
    }
    double base = ground(600);
    lighthouse(p, 600, base + 6, 190, colour{246, 244, 236}, colour{200, 60, 50}, colour{255, 236, 170}, 0.9);
    rect(p, 622, base - 26, 668, base + 8, colour{236, 230, 220}, 1);
    polygon(p, {{618, base - 26}, {672, base - 26}, {645, base - 44}}, colour{170, 70, 60}, 1);
    rect(p, 640, base - 14, 650, base + 8, colour{90, 70, 60}, 1);
    // Shade on the tower's right side.
    polygon(p, {{600, base + 6}, {600 + 190 * 0.11, base + 6}, {600 + 190 * 0.075, base + 6 - 190}, {600, base - 184}},
            colour{120, 120, 140}, 0.25);
    vignette(p, 0.25);
    grain(p, 4, 79);
    write_jpeg("bg_cape_.jpg", p);
}

// Inside the lighthouse, at the foot of the spiral stair: a round room of
// whitewashed stone, the iron stair winding up the wall into the dark, a
// small desk with the open log book, and an oil lamp on it whose warm light
// falls on the desk, the steps and the curved wall.
void stair_by_lamplight()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const double lamp_x = 560, lamp_y = 372;
    // The curved wall: lit near the lamp, falling away into the dark above.
    layer(p, [&](double x, double y) {
        double u = (x - 400) / 400;
        double curve = 0.55 + 0.45 * std::sqrt(std::max(0.0, 1 - u * u * 0.8));
        double stones = fbm(x / 38.0, y / 18.0, 4, 111);
        double course = smoothstep(0.0, 0.12, std::fabs(std::fmod(y + 600, 34.0) / 34 - 0.5) - 0.38);
        double d = std::hypot(x - lamp_x, (y - lamp_y) * 1.2);
        double light = 0.12 + 1.05 * std::exp(-d / 230) + 0.1 * (1 - y / 600);
        colour wall = mix(colour{120, 104, 92}, colour{150, 134, 118}, stones) * (1 - 0.25 * course);
        return paint{wall * (light * curve), 1};
    });
    // A small arched window high on the wall, the last of the dusk in it.
    layer(p, 170, 90, 236, 200, [&](double x, double y) {
        double d = box_distance(x, y, 176, 110, 230, 200, 0);
        double arch = std::hypot(x - 203, y - 110) - 27;
        double inside = y < 110 ? arch : d;
        colour sky = mix(colour{70, 80, 130}, colour{150, 110, 120}, clamp01((y - 90) / 110));
        return paint{sky, coverage(inside)};
    });
    glow(p, 203, 150, 40, colour{90, 90, 140}, 0.18);
    // The spiral stair: steps climbing the wall from the lower left towards
    // the top right, each a wedge with a lit tread and a dark riser.
    for (int k = 0; k < 15; k++) {
        double t = k / 14.0;
        double x0 = 40 + t * 520, y0 = 560 - t * 540;
        double w = 130 - 60 * t, rise = 34;
        double d = std::hypot(x0 + w / 2 - lamp_x, y0 - lamp_y);
        double light = 0.18 + 0.95 * std::exp(-d / 260);
        polygon(p, {{x0, y0}, {x0 + w, y0 - 8}, {x0 + w, y0 - 8 + rise}, {x0, y0 + rise}}, colour{40, 30, 28} * (0.6 + light), 1);
        polygon(p, {{x0, y0}, {x0 + w, y0 - 8}, {x0 + w + 6, y0 - 14}, {x0 + 6, y0 - 6}},
                colour{170, 140, 110} * (0.25 + 0.9 * light), 1);
    }
    // The iron rail above the steps, and its posts.
    for (int k = 0; k < 15; k++) {
        double t = k / 14.0, x = 60 + t * 520, y = 520 - t * 540;
        rect(p, x, y - 70, x + 3, y, colour{20, 16, 16}, 1);
    }
    layer(p, [&](double x, double y) {
        double t = (x - 60) / 520;
        if (t < 0 || t > 1) return paint{{0, 0, 0}, 0};
        double rail = 450 - t * 540;
        return paint{colour{24, 18, 16}, coverage(std::fabs(y - rail) - 2)};
    });
    // The desk by the wall, the log book open on it, and the lamp.
    rect(p, 430, 420, 720, 436, colour{86, 56, 36}, 1, 2);
    rect(p, 444, 436, 456, 600, colour{52, 34, 24}, 1);
    rect(p, 694, 436, 706, 600, colour{52, 34, 24}, 1);
    rect(p, 430, 420, 720, 423, colour{200, 150, 100}, 0.7);
    polygon(p, {{470, 418}, {540, 410}, {545, 420}, {468, 424}}, colour{236, 222, 190}, 1);
    polygon(p, {{540, 410}, {608, 414}, {610, 422}, {545, 420}}, colour{226, 210, 176}, 1);
    for (int line = 0; line < 3; line++) {
        double y = 414 + line * 2.4;
        rect(p, 480, y, 530, y + 0.6, colour{90, 80, 70}, 0.6);
        rect(p, 552, y + 1, 600, y + 1.6, colour{90, 80, 70}, 0.6);
    }
    rect(p, lamp_x - 16, 402, lamp_x + 16, 420, colour{120, 90, 50}, 1, 3);
    layer(p, int(lamp_x - 20), 330, int(lamp_x + 21), 404, [&](double x, double y) {
        double r = 16 - std::fabs(y - 370) * 0.28;
        return paint{colour{255, 236, 190}, 0.35 * coverage(std::fabs(x - lamp_x) - r)};
    });
    rect(p, lamp_x - 12, 326, lamp_x + 12, 332, colour{60, 44, 30}, 1, 2);
    glow(p, lamp_x, lamp_y, 120, colour{255, 150, 60}, 0.35);
    glow(p, lamp_x, lamp_y, 26, colour{255, 200, 120}, 0.9);
    glow(p, lamp_x, lamp_y + 4, 6, colour{255, 248, 220}, 1.6);
    // The floor boards, and the lamp's pool of light on them.
    layer(p, 0, 520, screen_w, screen_h, [&](double x, double y) {
        double plank = std::fmod(x + (y - 520) * 0.6, 90.0) < 2 ? 0.6 : 1;
        double d = std::hypot(x - lamp_x, (y - 560) * 2.5);
        double light = 0.15 + 0.6 * std::exp(-d / 200);
        colour wood = mix(colour{70, 48, 34}, colour{96, 68, 46}, fbm(x / 80.0, y / 6.0, 3, 112));
        return paint{wood * (light * plank), smoothstep(520, 530, y)};
    });
    vignette(p, 0.5);
    grain(p, 4, 113);
    write_jpeg("bg_stair.jpg", p);
}

// The lighthouse lit again at night: the beam sweeps over a starry sky.
void lighthouse_at_night()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 380;
    std::vector<gradient_stop> sky = {{0.0, {6, 10, 30}}, {0.6, {20, 30, 70}}, {1.0, {60, 60, 110}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    stars(p, 700, horizon, 81);
    layer(p, 0, 0, screen_w, horizon, [&](double x, double y) {
        double n = fbm(x / 240.0 + 4, y / 50.0, 5, 82);
        return paint{colour{50, 60, 100}, 0.5 * smoothstep(0.55, 0.8, n)};
    });
    // The beams: two soft cones from the lamp.
    const double lx = 250, ly = 84; // the lamp room at the top of the tower
    for (auto [angle, length, strength] : {std::tuple{0.09, 700.0, 0.34}, std::tuple{3.05, 260.0, 0.16}}) {
        for (int y = 0; y < screen_h; y++)
            for (int x = 0; x < screen_w; x++) {
                double dx = x - lx, dy = y - ly;
                double along = dx * std::cos(angle) + dy * std::sin(angle);
                if (along <= 0) continue;
                double across = -dx * std::sin(angle) + dy * std::cos(angle);
                double spread = 6 + along * 0.16;
                double k = std::exp(-across * across / (2 * spread * spread)) * std::exp(-along / length);
                p.add(x, y, colour{255, 236, 180} * (strength * k));
            }
    }
    water(p, horizon, colour{10, 16, 40}, 0.3, 0.6, 83);
    glitter(p, 560, horizon, 120, colour{255, 230, 170}, 0.3, 84);
    auto cliff = [](double x) {
        if (x >= 520) return 1e9;
        if (x >= 420) return 380 + (x - 420) * 2.4; // the cliff's foot in the water
        return 240 + 0.004 * (x - 230) * (x - 230) * (x > 230) + 8 * fbm(x / 40.0, 2, 3, 85);
    };
    layer(p, [&](double x, double y) {
        double t = cliff(x);
        if (y < t - 1) return paint{{0, 0, 0}, 0};
        double n = fbm(x / 30.0, y / 12.0, 4, 87);
        colour c = mix(colour{26, 28, 48}, colour{10, 12, 24}, clamp01((y - t) / 40)) * (0.8 + 0.4 * n);
        return paint{c, clamp01(y - t + 0.5)};
    });
    random_source lights(88);
    for (int i = 0; i < 26; i++) {
        double x = lights.range(470, 790), y = horizon - lights.range(1, 4);
        glow(p, x, y, 1.2, colour{255, 200, 130}, 0.8);
    }
    lighthouse(p, lx, 244, 150, colour{28, 30, 46}, colour{36, 30, 46}, colour{255, 244, 200}, 1);
    glow(p, lx, ly, 26, colour{255, 220, 150}, 1.1);
    glow(p, lx, ly, 8, colour{255, 250, 230}, 1.6);
    vignette(p, 0.3);
    grain(p, 4, 86);
    write_jpeg("bg_light.jpg", p);
}

// A low sun that reads as light: a white-hot core with a soft rim, a warm
// halo that widens into the sky, and a faint horizontal flare.
void sun(picture& p, double cx, double cy, double radius)
{
    glow(p, cx, cy, radius * 9, colour{255, 120, 50}, 0.35);
    glow(p, cx, cy, radius * 3.5, colour{255, 170, 80}, 0.55);
    glow(p, cx, cy, radius * 1.6, colour{255, 220, 150}, 0.8);
    layer(p, int(cx - radius * 12), int(cy - 6), int(cx + radius * 12), int(cy + 7), [&](double x, double y) {
        double k = std::exp(-std::pow((x - cx) / (radius * 6), 2)) * std::exp(-std::pow((y - cy) / 2.2, 2));
        return paint{colour{255, 226, 170}, 0.35 * k};
    });
    // The disc adds its light over the halo, so that its rim is never darker than the sky around it.
    for (int y = int(cy - radius - 3); y <= int(cy + radius + 3); y++)
        for (int x = int(cx - radius - 3); x <= int(cx + radius + 3); x++) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
            p.add(x, y, colour{255, 235, 200} * smoothstep(1.5, -1.5, d));
        }
}

// The sun's path on the water: bright dashes of light in a column that
// widens towards the shore, broken by dark troughs between the ripples.
void sun_path(picture& p, double cx, int horizon, int seed)
{
    for (int y = horizon; y < p.h; y++) {
        double depth = double(y - horizon) / (p.h - horizon);
        double width = 10 + 90 * depth;
        double row = std::sin(y * (1.9 - 1.2 * depth) + 2 * fbm(y / 7.0, 0.5, 2, seed));
        for (int x = int(cx - width * 2.5); x < int(cx + width * 2.5); x++) {
            double across = std::exp(-std::pow((x - cx) / width, 2));
            double ripple = fbm(x / (4 + 14 * depth), y / (0.8 + 2.5 * depth), 3, seed + 1);
            double dash = smoothstep(0.5, 0.7, ripple) * smoothstep(-0.3, 0.6, row);
            double sheen = 0.22 * across;
            colour c = mix(colour{255, 170, 90}, colour{255, 240, 200}, dash * across);
            p.add(x, y, c * ((sheen + 1.1 * dash * across) * (1 - 0.45 * depth)));
        }
    }
}

// The ferry landing at dusk: the sun going down over the river, the jetty,
// its lantern, the boat tied up for the night.
void ferry_landing_at_dusk()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const int horizon = 318;
    std::vector<gradient_stop> sky = {{0.0, {40, 34, 90}},    {0.35, {120, 60, 120}}, {0.65, {222, 100, 90}},
                                      {0.85, {250, 160, 80}}, {1.0, {255, 210, 120}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / horizon), 1}; });
    layer(p, 0, 20, screen_w, 280, [&](double x, double y) {
        double n = fbm(x / 260.0, y / 30.0, 5, 91);
        colour lit = mix(colour{90, 50, 100}, colour{255, 150, 110}, clamp01((y - 40) / 220));
        return paint{lit, 0.8 * smoothstep(0.5, 0.7, n) * smoothstep(20, 80, y)};
    });
    silhouette(p, [](double x) { return 304 - 16 * fbm(x / 120.0, 3, 3, 92) - 10 * smoothstep(520, 640, x); }, horizon,
               colour{60, 30, 66}, 1);
    water(p, horizon, colour{60, 30, 70}, 0.2, 0.8, 93);
    // The sun after the water, so that the river shows its broken path rather
    // than a mirrored disc.
    sun(p, 300, 258, 20);
    sun_path(p, 300, horizon, 94);
    // The jetty, seen from the bank, running out to the left.
    colour wood{38, 22, 34};
    polygon(p, {{0, 430}, {430, 404}, {430, 414}, {0, 462}}, wood, 1);
    for (int i = 0; i < 7; i++) {
        double x = 20 + i * 66, y = 430 - i * 3.7;
        rect(p, x, y - 24, x + 9, 600 - i * 30, wood, 1);
        rect(p, x, y - 24, x + 9, y - 21, colour{255, 170, 110}, 0.5);
    }
    polygon(p, {{0, 430}, {430, 404}, {430, 406}, {0, 433}}, colour{255, 170, 110}, 0.55);
    // The lantern on its post.
    rect(p, 404, 300, 410, 410, wood, 1);
    rect(p, 398, 292, 416, 304, colour{255, 210, 130}, 1, 2);
    glow(p, 407, 298, 22, colour{255, 190, 100}, 1.0);
    glow(p, 407, 298, 6, colour{255, 240, 200}, 1.4);
    // The boat tied up by the jetty.
    polygon(p, {{470, 450}, {680, 444}, {660, 470}, {630, 480}, {510, 482}, {484, 468}}, colour{30, 16, 28}, 1);
    polygon(p, {{470, 450}, {680, 444}, {679, 447}, {472, 453}}, colour{255, 160, 100}, 0.6);
    layer(p, 420, 404, 480, 456, [&](double x, double y) {
        double t = (x - 420) / 60, cy = 410 + 40 * t * t;
        return paint{colour{90, 70, 60}, coverage(std::fabs(y - cy) - 0.6)};
    });
    // Reeds in the front.
    random_source reeds(95);
    for (int i = 0; i < 60; i++) {
        double x = 560 + reeds.range(0, 240), h = reeds.range(60, 170), lean = reeds.range(-14, 14);
        polygon(p, {{x, 600}, {x + 3, 600}, {x + lean + 1.5, 600 - h}}, colour{20, 12, 22}, 1);
    }
    vignette(p, 0.35);
    grain(p, 5, 96);
    write_jpeg("bg_ferry.jpg", p);
}

// A night street of the town: houses on both sides running towards the
// harbour, lamps and lit windows, the wet stones reflecting them.
void night_street()
{
    picture p(screen_w, screen_h, colour{0, 0, 0}, 1);
    const double vx = 430, vy = 300;
    std::vector<gradient_stop> sky = {{0.0, {4, 8, 24}}, {1.0, {30, 36, 70}}};
    layer(p, [&](double, double y) { return paint{gradient(sky, y / 320), 1}; });
    stars(p, 260, 240, 101);
    // The moon left of the last column the story writes on this page (x 168):
    // the columns run right to left from x 740.
    layer(p, 100, 34, 150, 84, [](double x, double y) {
        double lit = coverage(std::hypot(x - 124, y - 58) - 15), shadow = coverage(std::hypot(x - 130, y - 53) - 14);
        return paint{colour{240, 236, 210}, lit * (1 - shadow)};
    });
    glow(p, 124, 58, 30, colour{110, 120, 160}, 0.22);
    // The road: wet cobbles under the lamps.
    layer(p, 0, int(vy), screen_w, screen_h, [&](double x, double y) {
        double depth = (y - vy) / (screen_h - vy);
        double z = 1 / std::max(depth, 0.02);
        double lateral = (x - vx) / std::max(y - vy, 1.0);
        double stones = fbm(lateral * 9, z * 4, 2, 102);
        double seam = smoothstep(0.08, 0.0, std::fabs(std::fmod(z * 4, 1.0) - 0.5) - 0.42);
        colour c = mix(colour{22, 22, 34}, colour{44, 42, 56}, stones) * (1 - 0.4 * seam);
        return paint{c, 1};
    });
    // House fronts on both sides, in perspective: u runs along the street, v up the wall.
    auto facade = [&](bool left) {
        double edge_x = left ? 0 : screen_w;
        double near_top = 20, near_bottom = 600;
        layer(p, [&](double x, double y) {
            if (left ? x > vx - 28 : x < vx + 28) return paint{{0, 0, 0}, 0};
            double t = (x - edge_x) / (vx - edge_x);            // 0 at the near edge, 1 at the far end
            double top = near_top + (vy - 30 - near_top) * t;
            double bottom = near_bottom + (vy + 8 - near_bottom) * t;
            if (y < top - 1 || y > bottom) return paint{{0, 0, 0}, 0};
            double z = 1 / (1 - t * 0.93);                      // distance along the street
            double v = (bottom - y) / (bottom - top);          // height up the wall
            int house = int(std::floor(z * 1.6));
            double in_house = z * 1.6 - house;
            double house_height = 0.82 + 0.18 * lattice(house, left, 103);
            if (v > house_height) return paint{{0, 0, 0}, 0};
            colour wall = mix(colour{40, 34, 44}, colour{58, 46, 48}, lattice(house, left, 104));
            double shade = 0.75 + 0.25 * fbm(in_house * 6, v * 10, 2, 105);
            colour c = wall * shade;
            // Windows: two storeys of two, lit or dark.
            for (int floor = 0; floor < 2; floor++)
                for (int col = 0; col < 2; col++) {
                    double u0 = 0.2 + col * 0.4, v0 = 0.32 + floor * 0.32;
                    if (std::fabs(in_house - u0 - 0.09) < 0.09 && std::fabs(v - v0 - 0.08) < 0.08) {
                        bool lit = lattice(house * 4 + floor * 2 + col, left, 106) < 0.55;
                        c = lit ? colour{255, 196, 110} * (0.8 + 0.2 * v) : colour{20, 22, 36};
                    }
                }
            if (in_house < 0.03) c = c * 0.5;
            double roof_edge = clamp01((house_height - v) * (bottom - top) + 0.5);
            return paint{c * (1 - 0.55 * t), clamp01(y - top + 1) * roof_edge};
        });
    };
    facade(true);
    facade(false);
    // Street lamps on both sides, with their light on the stones.
    for (int i = 0; i < 4; i++)
        for (int side = 0; side < 2; side++) {
            double t = 0.22 + i * 0.2, edge_x = side ? screen_w : 0;
            double x = edge_x + (vx - edge_x) * t + (side ? -30 : 30) * (1 - t);
            double foot = 590 + (vy + 10 - 590) * t, height = 250 * (1 - t * 0.9);
            double width = std::max(1.5, 5 * (1 - t));
            rect(p, x - width / 2, foot - height, x + width / 2, foot, colour{16, 16, 24}, 1);
            glow(p, x, foot - height, 40 * (1 - t * 0.8), colour{255, 190, 110}, 0.7);
            glow(p, x, foot - height, 6 * (1 - t * 0.7), colour{255, 240, 210}, 1.6);
            for (int y = int(foot); y < screen_h; y++) {
                double reach = (y - foot) + 1;
                for (int dx = -16; dx <= 16; dx++)
                    p.add(int(x) + dx, y, colour{255, 170, 90} * (0.5 * std::exp(-dx * dx / 40.0) / (1 + reach * 0.05)));
            }
        }
    glow(p, vx, vy, 60, colour{255, 170, 100}, 0.25);
    vignette(p, 0.4);
    grain(p, 5, 107);
    write_jpeg("bg_night.jpg", p);
}

} // namespace

void make_backgrounds()
{
    river_at_dawn();
    cape_in_afternoon();
    stair_by_lamplight();
    lighthouse_at_night();
    ferry_landing_at_dusk();
    night_street();
}
