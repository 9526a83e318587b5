// The boundary between the game and the machine: every operation the game may
// call, grouped by family. The game includes this header and nothing else of
// the platform; SDL, FreeType and the image and sound libraries stay behind it.
//
// Handles are 32-bit integers; -1 means "no handle" and every operation given
// -1 (or any handle it does not know) does nothing and returns -1. All strings
// are Shift-JIS (code page 932). Operations never throw.
#pragma once

// ---- window and system ---------------------------------------------------
int set_screen_mode(int width, int height, int colour_bits, int refresh_hz); // before platform_init: client area size; 0
int set_windowed(int windowed);                 // before platform_init: 1 = window, 0 = full screen; 0
int set_wait_vsync(int wait);                   // 1 = flip waits for the display refresh (paced to 60 Hz where the display gives none); 0
int set_always_run(int always);                 // 1 = keep running while inactive; process_messages never blocks; 0
int set_window_title(const char* title);        // caption (Shift-JIS), before or after platform_init; 0
int set_close_box_ends_program(int ends);       // 0 = the close box only raises close_requested; 0
int platform_init(void);                        // opens the window, graphics, text, sound and input: 0, or -1 on failure
int platform_end(void);                         // closes everything platform_init opened and frees every handle; 0
int process_messages(void);                     // pumps window and input events (F12 saves the frame shown): 0, or -1 once the process must end
int close_requested(int clear);                 // 1 once the close box (or another close request) was used; clear=1 also resets it
int window_active(void);                        // 1 while the window has input focus, else 0
int now_ms(int unused = 0);                     // monotonic milliseconds since an arbitrary start
struct date_time_value { int year, month, day, hour, minute, second; };
int date_time(date_time_value* out);            // local date and time; 0, or -1 when out is null

// ---- drawing ------------------------------------------------------------
// Surfaces hold 32-bit RGBA. -2 is the back buffer (what the next flip shows),
// -4 the front buffer (the last presented frame, readable, e.g. by grab_target).
constexpr int back_buffer = -2;
constexpr int front_buffer = -4;
int make_screen(int width, int height, int has_alpha);          // new drawable surface, cleared (alpha: transparent black; opaque: black); handle or -1
int make_image(int width, int height, int has_alpha);           // new plain image (grab destination, drawable from, not a draw target); handle or -1
int load_image(const char* path, int flags);                    // PNG (with alpha), JPEG or BMP up to 4096 x 4096; handle or -1 for a missing, truncated, corrupt or larger file, or once the end signal has come (flags as file_open's)
int delete_handle(int handle, int flags = 0);                   // frees an image, screen, font or sound (a sound stops first); 0, or -1 for an unknown handle
int set_draw_target(int surface);                               // later drawing, clearing and grabbing act on it (-2 back buffer, -4 front buffer); 0 or -1
int clear_target(void);                                         // fills the draw target with transparent black (opaque surfaces: black, alpha 255); 0
int flip(void);                                                 // presents the back buffer (which keeps its content), paced to the display refresh; shows nothing once the end signal has come; 0
int draw_image(int x, int y, int image, int trans);             // image's top-left at (x, y); trans 1 honours alpha (or the key colour for pictures without alpha), 0 opaque; 0 or -1
int draw_image_part(int x, int y, int src_x, int src_y, int width, int height, int image, int trans, int mirror); // the sub-rectangle at (src_x, src_y); 0 or -1
int draw_image_stretched(int x1, int y1, int x2, int y2, int image, int trans); // the whole image scaled into x1..x2-1, y1..y2-1; 0 or -1
int draw_image_rotated(int cx, int cy, double scale, double angle, int image, int trans, int mirror); // pivot (w/2, h/2) on (cx, cy); a quarter turn maps (u, v) to (cx + h/2 - v, cy + u - w/2); 0 or -1
int derive_image(int src_x, int src_y, int width, int height, int source); // an image sharing that part of source's pixels (no copy); handle or -1
int grab_target(int x1, int y1, int x2, int y2, int dest);     // copies the draw target's rectangle (x2, y2 exclusive) into dest at (0, 0); 0 or -1
int set_blend(int mode, int strength);                          // mode 0 none, 1 alpha, 17 premultiplied alpha; strength clamped to 0..255; 0
int set_bright(int r, int g, int b);                            // drawn colours multiplied by r/255, g/255, b/255; 0
int draw_box(int x1, int y1, int x2, int y2, unsigned colour, int fill); // rectangle x1..x2-1, y1..y2-1 under the blend mode; fill 0 draws the outline; 0
unsigned rgb(int r, int g, int b);                              // packed colour value
int set_key_colour(int r, int g, int b);                        // transparent colour of pictures without alpha drawn with trans 1; 0
int filter_image(int image, int kind, int param1, int param2 = 0); // kind 1: Gaussian blur (width, strength; variance = strength/100); kind 2: 2x2 average into the top-left; 0 or -1
int save_screen(int x1, int y1, int x2, int y2, const char* path, int type, int quality, int param1, int param2); // the draw target's rectangle to a file (type 0: 24-bit BMP), written as file_write does; 0 or -1

// ---- text -----------------------------------------------------------------
// Face "ＭＳ ゴシック" (or a null or empty face) is the fixed-pitch Japanese Gothic.
// Types: 0 plain, 34 antialiased, 35 antialiased with a 1-pixel edge.
int set_default_font_face(const char* face, int charset);      // face of the default font used by draw_text; 0 or -1
int set_default_font_thickness(int thickness);                  // stroke weight thickness x 100 of the default font; 0
int set_default_font_size(int size);                            // pixel size of the default font (16 at start); 0
int set_default_font_type(int type);                            // type of the default font (0 at start); 0
int set_font_premultiplied_alpha(int on);                       // fonts made after this keep premultiplied glyph pixels; 0
int create_font(const char* face, int size, int thickness, int type, int charset, int edge_size, int italic, int handle); // font handle or -1
int draw_text(int x, int y, unsigned colour, const char* format, ...);               // printf-style, default font, edge black; 0 or -1
int draw_text_font(int x, int y, unsigned colour, int font, const char* format, ...); // printf-style in a font handle, edge black; 0 or -1
int draw_text_edged(int x, int y, const char* text, unsigned colour, unsigned edge_colour); // the string as it stands, default font, given edge colour; 0 or -1

// ---- sound ----------------------------------------------------------------
int load_sound(const char* path, int buffers, int unused);     // WAV or MP3 read whole into memory (MP3 decoded as it plays); handle, or -1 (also once the end signal has come)
int play_sound(int sound, int mode, int from_start);            // mode 0 play and wait for the end, 1 background, 3 loop; 0 or -1
int set_sound_volume(int volume, int sound);                    // 0..255 logarithmic (50 log10(v/255) dB, floored at -100 dB); 0 or -1
int stop_sound(int sound);                                      // stops every play of the sound; the handle stays; 0 or -1

// ---- files ----------------------------------------------------------------
constexpr int open_no_links = 1;                                // flag of file_open and load_image: a link at path opens nothing, wherever it points
int file_open(const char* path, int flags);                     // reads the file (its first 256 KiB); handle > 0, 0 when it cannot be opened or is no regular file, -1 when no handle is free
long file_size(const char* path);                               // size in bytes, or -1 when the file cannot be opened or is no regular file
int file_seek(int file, long offset, int origin);               // origin 0 = from the start; 0 or -1
int file_getc(int file);                                        // next byte (0..255), 0xFF at the end of the file
int file_gets(char* buffer, int limit, int file);               // one line: at most limit-1 bytes, CR LF dropped, no cut pair; 0, or -1 at the end (buffer untouched)
int file_close(int file);                                       // 0 or -1
int file_write(const char* path, const char* bytes, long count); // path made anew (anything but a folder there removed first, never written through a link, never blocks), the bytes written and flushed to disk; 0, or -1 (a partial file may remain)
int file_rename(const char* from, const char* to);              // puts from in place of to in one step; 0 or -1
int file_sync(const char* path);                                 // flushes the file or folder at path to disk; 0 or -1
int file_remove(const char* path);                               // removes the file, link (itself), pipe or device at path, never a folder; 0, or -1 when nothing was removed
int path_exists(const char* path);                               // 1 when anything (file, folder, pipe, device, link) has that name, else 0
int file_kind(const char* path);                                 // what stands at path, links not followed: 0 nothing, 1 a regular file that can be read, 2 anything else
int lock_saves(int wait_ms);                                     // takes the working folder's save lock (one player at a time), waiting up to wait_ms for another's; nests; 0, or -1 when it stays busy or the process must end
int unlock_saves(void);                                          // releases one lock_saves; 0, or -1 when none is held

// ---- input ----------------------------------------------------------------
int key_down(int scan_code);                                    // 1 while the key (DirectInput scan code: 28 Return, 156 keypad Enter, 57 Space, 42 left Shift) is held
int mouse_buttons(void);                                        // bit 0 left, bit 1 right, bit 2 middle, while held (a press since the last poll counts as held)
int mouse_position(int* x, int* y);                             // cursor in client pixels; 0
int key_presses(int scan_code);                                 // times the key went down since platform_init (a held key's repeats not counted); 0 for a code outside 1..255
int mouse_presses(int button);                                  // times button 0 left, 1 right, 2 middle went down since platform_init; 0 for another number
int wheel_steps(int up);                                        // wheel steps turned since platform_init: up=1 away from the reader, up=0 towards
int save_frame_picture(void);                                   // the frame last shown (800 x 600) as a PNG in $XDG_PICTURES_DIR/Fennrow/ (or ~/Pictures/Fennrow/), named by date and time; F12 does it in process_messages; 0, or -1 with a line on stderr
int wait_any_key(void);                                         // waits until nothing is held, then until a key or button is pressed; ends early when the process must end; 0
