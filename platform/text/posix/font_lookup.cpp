// The font lookup on Linux: fontconfig's list of installed fonts, the family
// asked for with Japanese coverage, a Gothic family preferred.
#include "platform/text/font_lookup.h"

#include <fontconfig/fontconfig.h>

const char* const missing_font_message = "fennrow: no Japanese Gothic font found; install fonts-ipafont-gothic\n";

namespace {

constexpr const char* gothic_family = "IPAGothic";

bool family_looks_gothic(const std::string& family)
{
    return family.find("Gothic") != std::string::npos ||
           family.find("\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF") != std::string::npos ||
           family.find("Sans") != std::string::npos;
}

// The font fontconfig lists for a pattern, preferring a Gothic family and then
// the first file by path (so the choice does not depend on the cache order).
bool list_font(FcPattern* pattern, font_location& out)
{
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    if (!set) return false;
    bool found = false;
    bool found_gothic = false;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        int index = 0;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        bool gothic = false;
        FcChar8* family = nullptr;
        for (int f = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, f, &family) == FcResultMatch; ++f)
            if (family && family_looks_gothic(reinterpret_cast<const char*>(family))) gothic = true;
        std::string path = reinterpret_cast<const char*>(file);
        bool better = !found || (gothic && !found_gothic) || (gothic == found_gothic && path < out.path);
        if (better) {
            out.path = path;
            out.index = index;
            found = true;
            found_gothic = gothic;
        }
    }
    FcFontSetDestroy(set);
    return found;
}

bool list_family(const char* family, font_location& out)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    bool found = list_font(pattern, out);
    FcPatternDestroy(pattern);
    return found;
}

bool list_parsed(const char* pattern_text, font_location& out)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern) return false;
    bool found = list_font(pattern, out);
    FcPatternDestroy(pattern);
    return found;
}

// IPAGothic, else any fixed-pitch Japanese font, else any Japanese font.
bool find_gothic(font_location& out)
{
    return list_family(gothic_family, out) || list_parsed(":lang=ja:spacing=mono", out) ||
           list_parsed(":lang=ja", out);
}

} // namespace

bool font_lookup_start() { return FcInit(); }

// Fontconfig keeps its configuration until told to let go; text is its only user.
void font_lookup_end() { FcFini(); }

bool find_family_font(const char* family, font_location& out) { return list_family(family, out); }

bool find_gothic_font(font_location& out) { return find_gothic(out); }
