// Mapping a buffer's pages at once on Linux: madvise's populate-write.
#include "platform/surfaces/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Faults in a buffer's whole pages for writing with one madvise call whose result is ignored, so
// callers must work without it.
void map_pages_now(void* start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    // Rounds inwards: with 4096-byte pages, addresses 100 to 9000 give 4096 to 8192.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start, (void)bytes;
#endif
}
