// Mapping the pages of a large buffer that is about to be written whole in
// one call, instead of taking a page fault for each 4 KiB as it is written:
// an 800 x 600 picture is 469 pages, and in a virtual machine each fault costs
// several microseconds, which made page faults about a third of start-up.
// Pages already mapped are left as they are; where the kernel lacks the call
// the pages are simply mapped on first touch, as before.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

inline void map_pages_now(void* start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start, (void)bytes;
#endif
}
