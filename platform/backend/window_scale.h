// How the game's fixed-size frame sits in a window of any size: centred at
// the largest size that keeps its aspect ratio, black bars around it; the
// frame scaled into it (whole factors pixel for pixel, others bilinear); and
// the way back from window pixels to the game's coordinates. Pure arithmetic
// on pixel buffers, shared by the real window and its tests.
#pragma once
#include <cstdint>
#include <vector>

// Where the frame lands in the window, in window pixels.
struct frame_placement {
    int x = 0, y = 0, width = 0, height = 0;
    int factor = 0;     // the whole scale factor, or 0 when the scale is not whole
};

frame_placement place_frame(int window_w, int window_h, int frame_w, int frame_h);

// The game pixel under window pixel (wx, wy): its centre taken into the
// frame's coordinates, rounded down. Inside the window the bars belong to the
// nearest edge of the frame, so that the window's own left edge is the game's;
// outside the window (negative, or from window_w and window_h on) it goes on
// past the frame's edges, the true position.
void window_to_game(const frame_placement& p, int frame_w, int frame_h, int window_w, int window_h, int wx, int wy,
                    int& gx, int& gy);

// A window pixel whose centre lies in game pixel (gx, gy), clamped into the
// frame: where the pointer goes to stay on the same game pixel after the
// window changes size. At scales under one, the nearest pixel.
void game_to_window(const frame_placement& p, int frame_w, int frame_h, int gx, int gy, int& wx, int& wy);

// A bilinear scaler's tables for one size pair, made once per window size.
struct frame_scaler {
    int src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
    std::vector<int> col_index, row_index;        // left / upper source pixel of each output column / row
    std::vector<uint32_t> col_weight, row_weight; // weight of the right / lower one, 0 to 255
    std::vector<uint16_t> col_byte_weight_left, col_byte_weight_right; // per output byte: 256 - weight, weight
    std::vector<uint32_t> left, right;            // per output column, the two source pixels of one row
    std::vector<uint32_t> upper, lower;           // two source rows scaled across
    int upper_row = -1, lower_row = -1;
};

// Draws the frame (src, stride in pixels) into the placement's rectangle of
// dst (stride in pixels): each game pixel a square of factor x factor window
// pixels at whole factors, else bilinear, sampled at pixel centres. The bars
// are not touched: fill_bars paints them.
void scale_frame(frame_scaler& scaler, const uint32_t* src, int src_stride, int src_w, int src_h, uint32_t* dst,
                 int dst_stride, const frame_placement& p);

// Paints black everything of a window_w x window_h buffer outside the placement.
void fill_bars(uint32_t* dst, int dst_stride, int window_w, int window_h, const frame_placement& p);
