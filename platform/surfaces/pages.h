// Mapping the pages of a large buffer that is about to be written whole in
// one call, instead of taking a page fault for each 4 KiB as it is written:
// an 800 x 600 picture is 469 pages, and in a virtual machine each fault costs
// several microseconds, which made page faults about a third of start-up.
// Pages already mapped are left as they are; where the system lacks the call
// the pages are simply mapped on first touch, as before.
#pragma once
#include <cstddef>

void map_pages_now(void* start, size_t bytes);
