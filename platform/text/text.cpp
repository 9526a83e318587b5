// The game's text: fonts found by the system's font lookup (the fixed-pitch
// Japanese Gothic above all), rasterised by FreeType, composed into coloured glyph
// images (body over a 1-pixel edge for type 35) and drawn with blend_block so
// that text follows the same blend mode, strength and brightness as pictures.
//
// Each font rasterises a character once (its coverage masks) and keeps the
// coloured images of the colour pairs it was drawn in lately, so a character
// already on screen costs a hash lookup and a blend.
#include "platform/text/text_internal.h"

#include "platform/system/handles.h"
#include "platform/platform.h"
#include "platform/text/sjis.h"
#include "platform/surfaces/surface.h"
#include "platform/system/trace.h"
#include "platform/text/font_lookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Font types the game uses.
constexpr int type_plain = 0;            // monochrome, no antialiasing
constexpr int type_antialiased = 34;
constexpr int type_edged = 35;           // antialiased, 1-pixel edge under the body

constexpr int default_size = 16;
constexpr int default_thickness = 5;     // 5 and below: the face's own weight
constexpr int edge_radius_26_6 = 64;     // the edge is one pixel wide
// Colour pairs kept per font, least recently used dropped. The coverage masks
// need no bound: code page 932 has under 8,000 characters, a story a few thousand.
constexpr int colour_sets_per_font = 16;
constexpr int default_fonts_kept = 8;    // default-font settings kept ready for draw_text

// The face the game asks for by name: "ＭＳ ゴシック".
constexpr const char* gothic_face_name = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

struct face_file {
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    std::shared_ptr<const std::vector<unsigned char>> bytes;   // what a face opened from memory reads, kept while it lives
};

// Coverage of one character, rasterised once per font: body and (type 35)
// edge on one common rectangle.
struct glyph_masks {
    int left = 0, top = 0, width = 0, height = 0;
    int advance = 0;                  // 1/64 pixels
    std::vector<uint8_t> body, edge;  // edge empty without an edge
};

struct colour_set {
    uint32_t colour = 0, edge_colour = 0;
    uint64_t last_use = 0;
    std::unordered_map<char32_t, glyph_image> images;
};

struct font_entry {
    face_file* face = nullptr;
    FT_Size size = nullptr;
    int pixel_size = default_size;
    int thickness = default_thickness;
    int type = type_plain;
    bool italic = false;
    bool premultiplied = false;
    int ascender = 0;                 // baseline below the top of the cell, pixels
    std::string face_key;             // the face name as asked for (default fonts only)
    uint64_t last_use = 0;
    std::unordered_map<char32_t, glyph_masks> masks;
    std::vector<colour_set> sets;
};

struct default_font_settings {
    std::string face_key;             // UTF-8 face name; empty = the Gothic
    int size = default_size;
    int thickness = default_thickness;
    int type = type_plain;
};

FT_Library library = nullptr;
FT_Stroker stroker = nullptr;
bool text_ready = false;
bool font_lookup_up = false;
bool failure_reported = false;
bool premultiplied_fonts = false;
uint64_t use_clock = 0;
std::vector<std::unique_ptr<face_file>> faces;
std::map<std::string, face_file*> resolved_faces;   // face name (UTF-8) -> face
std::vector<std::unique_ptr<font_entry>> font_slots; // index of a font handle
std::vector<std::unique_ptr<font_entry>> default_fonts;
default_font_settings default_font;

// ---- finding faces -------------------------------------------------------

face_file* open_face(const font_location& where)
{
    for (auto& f : faces)
        if (f->path == where.path && f->index == where.index) return f.get();
    FT_Face face = nullptr;
    if (where.bytes ? FT_New_Memory_Face(library, where.bytes->data(), static_cast<FT_Long>(where.bytes->size()),
                                         where.index, &face) != 0
                    : FT_New_Face(library, where.path.c_str(), where.index, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto entry = std::make_unique<face_file>();
    entry->path = where.path;
    entry->index = where.index;
    entry->face = face;
    entry->bytes = where.bytes;
    faces.push_back(std::move(entry));
    return faces.back().get();
}

// The face for a name as the game gives it (UTF-8 here): the Gothic for
// "ＭＳ ゴシック" or an empty name, that family with Japanese coverage for any
// other, and the Gothic again when the family is not installed.
face_file* resolve_face(const std::string& name)
{
    auto known = resolved_faces.find(name);
    if (known != resolved_faces.end()) return known->second;
    font_location where;
    face_file* face = nullptr;
    bool is_gothic = name.empty() || name == gothic_face_name;
    if (!is_gothic && find_family_font(name.c_str(), where)) face = open_face(where);
    if (!face && find_gothic_font(where)) face = open_face(where);
    if (face) resolved_faces[name] = face;
    return face;
}

bool ensure_text()
{
    return text_ready || text_init() == 0;
}

// ---- fonts ---------------------------------------------------------------

void free_font(font_entry& font)
{
    if (font.size) FT_Done_Size(font.size);
    font.size = nullptr;
}

std::unique_ptr<font_entry> make_font(const std::string& face_name, int size, int thickness, int type, bool italic)
{
    face_file* face = resolve_face(face_name);
    if (!face) return nullptr;
    auto font = std::make_unique<font_entry>();
    font->face = face;
    font->pixel_size = std::clamp(size, 1, 512);
    font->thickness = thickness;
    font->type = type;
    font->italic = italic;
    font->premultiplied = premultiplied_fonts;
    font->face_key = face_name;
    if (FT_New_Size(face->face, &font->size) != 0) return nullptr;
    FT_Activate_Size(font->size);
    if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(font->pixel_size)) != 0) {
        free_font(*font);
        return nullptr;
    }
    FT_Face f = face->face;
    font->ascender = f->units_per_EM
        ? static_cast<int>((static_cast<long>(f->ascender) * font->pixel_size * 2 + f->units_per_EM) / (2 * f->units_per_EM))
        : static_cast<int>((f->size->metrics.ascender + 32) >> 6);
    return font;
}

font_entry* find_font(int handle)
{
    if (handle_kind(handle) != font_handle_kind) return nullptr;
    size_t index = static_cast<size_t>(handle_index(handle));
    if (index >= font_slots.size()) return nullptr;
    return font_slots[index].get();
}

// The font draw_text uses: made on first use for the current default settings
// (and premultiplication), and kept for a few settings the game switches between.
font_entry* current_default_font()
{
    for (auto& f : default_fonts) {
        if (f->face_key == default_font.face_key && f->pixel_size == std::clamp(default_font.size, 1, 512) &&
            f->thickness == default_font.thickness && f->type == default_font.type &&
            f->premultiplied == premultiplied_fonts)
            return f.get();
    }
    auto font = make_font(default_font.face_key, default_font.size, default_font.thickness, default_font.type, false);
    if (!font) return nullptr;
    if (static_cast<int>(default_fonts.size()) >= default_fonts_kept) {
        auto oldest = std::min_element(default_fonts.begin(), default_fonts.end(),
                                       [](const auto& a, const auto& b) { return a->last_use < b->last_use; });
        free_font(**oldest);
        default_fonts.erase(oldest);
    }
    default_fonts.push_back(std::move(font));
    return default_fonts.back().get();
}

// ---- rasterising ---------------------------------------------------------

// Copies a FreeType bitmap into a coverage rectangle at (x, y) (0..255; a
// monochrome bitmap becomes 0 or 255).
void copy_coverage(const FT_Bitmap& bm, std::vector<uint8_t>& dst, int dst_w, int x, int y)
{
    for (unsigned row = 0; row < bm.rows; ++row) {
        const unsigned char* src = bm.pitch >= 0 ? bm.buffer + row * bm.pitch
                                                 : bm.buffer + (bm.rows - 1 - row) * static_cast<unsigned>(-bm.pitch);
        uint8_t* out = dst.data() + (static_cast<size_t>(y) + row) * dst_w + x;
        for (unsigned col = 0; col < bm.width; ++col) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                out[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            else
                out[col] = src[col];
        }
    }
}

// Thickness above 5 widens the strokes: each step adds a quarter of the
// usual synthetic bold (an em / 24), so 9 is a full bold and 6 a hint of one.
FT_Pos embolden_strength(int thickness, int pixel_size)
{
    return thickness <= 5 ? 0 : static_cast<FT_Pos>(thickness - 5) * pixel_size * 64 / 96;
}

glyph_masks rasterise(font_entry& font, char32_t ch)
{
    glyph_masks m;
    if (ch < 0x20 || ch == 0x7F) return m;   // control characters draw nothing and take no room
    FT_Face face = font.face->face;
    FT_Activate_Size(font.size);
    bool mono = font.type != type_antialiased && font.type != type_edged;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), flags) != 0) return m;
    FT_GlyphSlot slot = face->glyph;
    m.advance = static_cast<int>(slot->linearHoriAdvance >> 10);
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return m;
    if (FT_Pos strength = embolden_strength(font.thickness, font.pixel_size)) FT_Outline_Embolden(&slot->outline, strength);
    if (font.italic) {
        FT_Matrix shear = {0x10000, 0x3333, 0, 0x10000};   // about 11 degrees
        FT_Outline_Transform(&slot->outline, &shear);
    }
    FT_Glyph outline = nullptr;
    if (FT_Get_Glyph(slot, &outline) != 0) return m;

    FT_Glyph body = nullptr, edge = nullptr;
    FT_Glyph_Copy(outline, &body);
    if (font.type == type_edged) {
        FT_Glyph_Copy(outline, &edge);
        if (FT_Glyph_StrokeBorder(&edge, stroker, 0, 1) != 0 ||
            FT_Glyph_To_Bitmap(&edge, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            FT_Done_Glyph(edge);
            edge = nullptr;
        }
    }
    FT_Done_Glyph(outline);
    if (body && FT_Glyph_To_Bitmap(&body, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(body);
        body = nullptr;
    }
    auto* body_bm = reinterpret_cast<FT_BitmapGlyph>(body);
    auto* edge_bm = reinterpret_cast<FT_BitmapGlyph>(edge);
    bool has_body = body_bm && body_bm->bitmap.width && body_bm->bitmap.rows;
    bool has_edge = edge_bm && edge_bm->bitmap.width && edge_bm->bitmap.rows;
    if (has_body || has_edge) {
        // The common rectangle in pixels right of the pen and above the baseline.
        int left = 1 << 30, right = -(1 << 30), above = -(1 << 30), below = 1 << 30;
        for (auto* g : {has_body ? body_bm : nullptr, has_edge ? edge_bm : nullptr}) {
            if (!g) continue;
            left = std::min(left, g->left);
            right = std::max(right, g->left + static_cast<int>(g->bitmap.width));
            above = std::max(above, g->top);
            below = std::min(below, g->top - static_cast<int>(g->bitmap.rows));
        }
        m.left = left;
        m.top = font.ascender - above;
        m.width = right - left;
        m.height = above - below;
        size_t count = static_cast<size_t>(m.width) * m.height;
        m.body.assign(count, 0);
        if (has_body) copy_coverage(body_bm->bitmap, m.body, m.width, body_bm->left - left, above - body_bm->top);
        if (has_edge) {
            m.edge.assign(count, 0);
            copy_coverage(edge_bm->bitmap, m.edge, m.width, edge_bm->left - left, above - edge_bm->top);
        }
    }
    if (body) FT_Done_Glyph(body);
    if (edge) FT_Done_Glyph(edge);
    return m;
}

// ---- colouring -----------------------------------------------------------

// Body colour x body coverage over edge colour x edge coverage.
glyph_image colour_glyph(const glyph_masks& m, uint32_t colour, uint32_t edge_colour, bool premultiplied)
{
    glyph_image img;
    img.left = m.left;
    img.top = m.top;
    img.width = m.width;
    img.height = m.height;
    img.advance = m.advance;
    img.pixels.assign(m.body.size(), 0);
    const uint32_t body_rgb[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    const uint32_t edge_rgb[3] = {(edge_colour >> 16) & 0xFF, (edge_colour >> 8) & 0xFF, edge_colour & 0xFF};
    const bool edged = !m.edge.empty();
    for (size_t i = 0; i < m.body.size(); ++i) {
        uint32_t b = m.body[i];
        uint32_t e = edged ? m.edge[i] : 0;
        uint32_t body_w = b * 255;             // weights in 1/65025
        uint32_t edge_w = e * (255 - b);
        uint32_t total = body_w + edge_w;
        if (total == 0) continue;
        uint32_t alpha = (total + 127) / 255;
        uint32_t out[3];
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = body_rgb[c] * body_w + edge_rgb[c] * edge_w;
            out[c] = premultiplied ? (sum + 32512) / 65025 : std::min<uint32_t>(255, (sum + total / 2) / total);
        }
        img.pixels[i] = (alpha << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
    }
    return img;
}

colour_set& colour_set_for(font_entry& font, uint32_t colour, uint32_t edge_colour)
{
    colour &= 0xFFFFFF;
    edge_colour = font.type == type_edged ? edge_colour & 0xFFFFFF : 0;
    ++use_clock;
    for (auto& set : font.sets) {
        if (set.colour == colour && set.edge_colour == edge_colour) {
            set.last_use = use_clock;
            return set;
        }
    }
    if (static_cast<int>(font.sets.size()) >= colour_sets_per_font) {
        auto oldest = std::min_element(font.sets.begin(), font.sets.end(),
                                       [](const colour_set& a, const colour_set& b) { return a.last_use < b.last_use; });
        font.sets.erase(oldest);
    }
    font.sets.push_back(colour_set{colour, edge_colour, use_clock, {}});
    return font.sets.back();
}

const glyph_image& glyph_for(font_entry& font, colour_set& set, char32_t ch)
{
    auto cached = set.images.find(ch);
    if (cached != set.images.end()) return cached->second;
    auto masks = font.masks.find(ch);
    if (masks == font.masks.end()) masks = font.masks.emplace(ch, rasterise(font, ch)).first;
    return set.images.emplace(ch, colour_glyph(masks->second, set.colour, set.edge_colour, font.premultiplied)).first->second;
}

// ---- drawing -------------------------------------------------------------

int draw_string(font_entry& font, int x, int y, const char* text, uint32_t colour, uint32_t edge_colour)
{
    std::u32string chars = sjis_to_utf32(text);
    if (trace_enabled()) trace_line("text %d %d %d %s", current_draw.target, x, y, utf32_to_utf8(chars).c_str());
    surface* dst = find_surface(current_draw.target);
    if (!dst) return -1;
    font.last_use = ++use_clock;
    colour_set& set = colour_set_for(font, colour, edge_colour);
    long pen = 0;   // 1/64 pixels from x
    for (char32_t ch : chars) {
        const glyph_image& g = glyph_for(font, set, ch);
        if (g.width > 0 && g.height > 0) {
            int gx = x + static_cast<int>((pen + 32) >> 6) + g.left;
            blend_block(*dst, gx, y + g.top, g.pixels.data(), g.width, g.width, g.height, true, true);
        }
        pen += g.advance;
    }
    return 0;
}

// printf into a string; the format and arguments are Shift-JIS bytes.
std::string format_text(const char* format, va_list args)
{
    if (!format) return {};
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

} // namespace

// ---- start and end -------------------------------------------------------

int text_init()
{
    if (text_ready) return 0;
    bool ok = FT_Init_FreeType(&library) == 0;
    if (ok) ok = FT_Stroker_New(library, &stroker) == 0;
    if (ok) {
        FT_Stroker_Set(stroker, edge_radius_26_6, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        font_lookup_up = font_lookup_start();
        ok = font_lookup_up && resolve_face("") != nullptr;
    }
    if (!ok) {
        if (!failure_reported) std::fputs(missing_font_message, stderr);
        failure_reported = true;
        text_ready = true;   // lets text_end free what was made
        text_end();
        return -1;
    }
    text_ready = true;
    return 0;
}

void text_end(bool release_fontconfig)
{
    for (auto& f : font_slots)
        if (f) free_font(*f);
    for (auto& f : default_fonts) free_font(*f);
    font_slots.clear();
    default_fonts.clear();
    resolved_faces.clear();
    for (auto& f : faces) FT_Done_Face(f->face);
    faces.clear();
    if (stroker) FT_Stroker_Done(stroker);
    stroker = nullptr;
    if (library) FT_Done_FreeType(library);
    library = nullptr;
    // The font list is kept until told to let go. Beside the real window other
    // users may share it (a Wayland title bar draws its caption through it) and
    // still hold its caches: there it goes with the process.
    if (font_lookup_up && release_fontconfig) font_lookup_end();
    font_lookup_up = false;
    default_font = default_font_settings{};
    premultiplied_fonts = false;
    text_ready = false;
}

int delete_font(int handle)
{
    font_entry* font = find_font(handle);
    if (!font) return -1;
    free_font(*font);
    font_slots[static_cast<size_t>(handle_index(handle))].reset();
    return 0;
}

const glyph_image* text_glyph_image(int font_handle, char32_t ch, uint32_t colour, uint32_t edge_colour)
{
    font_entry* font = find_font(font_handle);
    if (!font) return nullptr;
    return &glyph_for(*font, colour_set_for(*font, colour, edge_colour), ch);
}

// ---- the game's text operations ------------------------------------------

int set_default_font_face(const char* face, int /*charset*/)
{
    if (!ensure_text()) return -1;
    std::string name = sjis_to_utf8(face);
    if (!resolve_face(name)) return -1;
    default_font.face_key = name;
    return 0;
}

int set_default_font_thickness(int thickness)
{
    default_font.thickness = thickness;
    return 0;
}

int set_default_font_size(int size)
{
    default_font.size = size;
    return 0;
}

int set_default_font_type(int type)
{
    default_font.type = type;
    return 0;
}

int set_font_premultiplied_alpha(int on)
{
    premultiplied_fonts = on != 0;
    return 0;
}

int create_font(const char* face, int size, int thickness, int type, int /*charset*/, int /*edge_size*/,
                int italic, int /*handle*/)
{
    if (!ensure_text()) return -1;
    auto font = make_font(sjis_to_utf8(face), size, thickness, type, italic != 0);
    if (!font) return -1;
    size_t index = 0;
    while (index < font_slots.size() && font_slots[index]) ++index;
    if (index > static_cast<size_t>(handle_index_mask)) {
        free_font(*font);
        return -1;
    }
    if (index == font_slots.size()) font_slots.emplace_back();
    font_slots[index] = std::move(font);
    return make_handle(font_handle_kind, static_cast<int>(index));
}

int draw_text(int x, int y, unsigned colour, const char* format, ...)
{
    if (!ensure_text()) return -1;
    font_entry* font = current_default_font();
    if (!font) return -1;
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    return draw_string(*font, x, y, text.c_str(), colour, 0x000000);
}

int draw_text_font(int x, int y, unsigned colour, int font_handle, const char* format, ...)
{
    font_entry* font = find_font(font_handle);
    if (!font) return -1;
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    return draw_string(*font, x, y, text.c_str(), colour, 0x000000);
}

int draw_text_edged(int x, int y, const char* text, unsigned colour, unsigned edge_colour)
{
    if (!ensure_text()) return -1;
    font_entry* font = current_default_font();
    if (!font) return -1;
    return draw_string(*font, x, y, text ? text : "", colour, edge_colour);
}
