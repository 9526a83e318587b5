// Handle numbering shared by the platform's files: the kind sits in the top
// byte, so a handle is never 0 or negative and delete_handle can tell kinds
// apart. File handles are small positive numbers of their own (1, 2, ...).
#pragma once

constexpr int handle_kind_shift = 24;
constexpr int handle_index_mask = 0x00FFFFFF;
constexpr int image_handle_kind = 1;   // screens, plain images, derived images
constexpr int font_handle_kind = 2;
constexpr int sound_handle_kind = 3;

constexpr int make_handle(int kind, int index) { return (kind << handle_kind_shift) | index; }
constexpr int handle_kind(int handle) { return handle < 0 ? -1 : handle >> handle_kind_shift; }
constexpr int handle_index(int handle) { return handle & handle_index_mask; }

// Per-kind teardown used by delete_handle and platform_end.
int delete_surface(int handle);          // surfaces (drawing)
int delete_font(int handle);             // text
int delete_sound(int handle);            // sound
