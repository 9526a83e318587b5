// Mapping a buffer's pages at once on Windows: no such call for committed
// private memory, so the pages are mapped on first touch.
#include "platform/surfaces/pages.h"

void map_pages_now(void*, size_t) {}
