// The player's icon: the cape's lighthouse lit at night, its beam across a
// dark sky over the sea, on a rounded square. Drawn anew at each size the
// desktop's icon themes ask for, so that the small ones stay sharp, and
// written as icons/fennrow-SIZE.png beside the demo's data.
#include "assets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr int icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon on a 64-unit square, scaled to size pixels.
void draw_icon(int size)
{
    picture p(size, size, colour{0, 0, 0}, 0);
    const double u = size / 64.0;
    const double corner = 11 * u, horizon = 46 * u;
    auto inside_square = [&](double x, double y) {
        return coverage(box_distance(x, y, 0.5 * u, 0.5 * u, size - 0.5 * u, size - 0.5 * u, corner));
    };

    // Night sky down to the horizon, then the sea.
    std::vector<gradient_stop> sky = {{0.0, {10, 16, 44}}, {0.7, {30, 44, 96}}, {1.0, {70, 76, 130}}};
    layer(p, [&](double x, double y) {
        colour sea = mix(colour{22, 34, 74}, colour{8, 14, 36}, (y - horizon) / (size - horizon));
        return paint{y < horizon ? gradient(sky, y / horizon) : sea, inside_square(x, y)};
    });

    // The beam: a soft wedge from the lamp towards the upper right.
    const double lamp_x = 22 * u, lamp_y = 17 * u, angle = -0.18;
    layer(p, [&](double x, double y) {
        double dx = x - lamp_x, dy = y - lamp_y;
        double along = dx * std::cos(angle) + dy * std::sin(angle);
        if (along <= 0) return paint{{0, 0, 0}, 0};
        double across = -dx * std::sin(angle) + dy * std::cos(angle);
        double spread = 1.5 * u + along * 0.2;
        double k = std::exp(-across * across / (2 * spread * spread)) * std::exp(-along / (70 * u));
        return paint{colour{255, 236, 170}, 0.75 * k * inside_square(x, y)};
    });

    // The light on the water below the lamp.
    for (int i = 0; i < 4; i++) {
        double y = horizon + (3 + 4 * i) * u, half = (5 - i) * u;
        rect(p, lamp_x - half + 6 * u, y, lamp_x + half + 6 * u, y + 1.2 * u, colour{255, 226, 150}, 0.55 - 0.1 * i);
    }

    // The cape: a dark rock rising from the sea on the left.
    polygon(p, {{0, 42 * u}, {14 * u, 38 * u}, {30 * u, 40 * u}, {38 * u, horizon + 2 * u}, {0, horizon + 4 * u}},
            colour{14, 16, 30}, 1);

    // The tower: white with two red bands, narrowing to the lamp room.
    const double base = 40 * u, top = 21 * u, half_base = 5.5 * u, half_top = 3.6 * u;
    auto half_at = [&](double y) { return half_top + (half_base - half_top) * (y - top) / (base - top); };
    auto band_of_tower = [&](double y0, double y1) {
        return std::vector<std::pair<double, double>>{
            {lamp_x - half_at(y0), y0}, {lamp_x + half_at(y0), y0}, {lamp_x + half_at(y1), y1}, {lamp_x - half_at(y1), y1}};
    };
    polygon(p, band_of_tower(top, base), colour{240, 238, 232}, 1);
    for (double band : {25.5, 32.5}) {
        double y0 = band * u, y1 = y0 + 3.5 * u;
        polygon(p, band_of_tower(y0, y1), colour{200, 56, 48}, 1);
    }
    // Shade on the side away from the beam.
    polygon(p,
            {{lamp_x - half_base, base}, {lamp_x - half_base * 0.3, base}, {lamp_x - half_top * 0.3, top},
             {lamp_x - half_top, top}},
            colour{90, 96, 130}, 0.35);
    // The gallery, the lit lamp room and the roof.
    rect(p, lamp_x - 5 * u, top - 1.5 * u, lamp_x + 5 * u, top + 0.5 * u, colour{36, 36, 48}, 1);
    rect(p, lamp_x - 2.8 * u, top - 5.5 * u, lamp_x + 2.8 * u, top - 1.5 * u, colour{255, 238, 170}, 1);
    polygon(p, {{lamp_x - 3.8 * u, top - 5.5 * u}, {lamp_x + 3.8 * u, top - 5.5 * u}, {lamp_x, top - 10 * u}},
            colour{36, 36, 48}, 1);
    glow(p, lamp_x, lamp_y, 3 * u, colour{255, 220, 150}, 0.9);

    // Nothing shows past the rounded square: the cape and the light end at its edge.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float* px = p.at(x, y);
            px[3] = std::min(px[3], float(255 * inside_square(x + 0.5, y + 0.5)));
        }

    write_png("icons/fennrow-" + std::to_string(size) + ".png", p);
}

} // namespace

void make_icon()
{
    std::error_code error;
    std::filesystem::create_directories(path_of("icons"), error);
    if (error) fail("cannot make " + path_of("icons"));
    for (int size : icon_sizes) draw_icon(size);
}
