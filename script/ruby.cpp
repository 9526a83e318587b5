// Ruby groups "{". Annotations are not drawn yet: the text flow steps over the
// group's cells and draws the annotated character plainly.
#include "script/script.h"

void draw_glyph_pair(int, int) {}
