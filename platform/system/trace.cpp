// Writes the trace file, flushed line by line so that a trace stays
// readable when the game ends through exit().
#include "platform/system/trace.h"

#include <cstdarg>
#include <cstdio>

static FILE* trace_file = nullptr;
static long long (*trace_clock)() = nullptr;

void trace_set_clock(long long (*clock_us)()) { trace_clock = clock_us; }

bool trace_enabled() { return trace_file != nullptr; }

void trace_open(const char* path)
{
    trace_close();
    trace_file = std::fopen(path, "w");
}

void trace_close()
{
    if (trace_file) std::fclose(trace_file);
    trace_file = nullptr;
}

void trace_line(const char* format, ...)
{
    if (!trace_file) return;
    long long us = trace_clock ? trace_clock() : 0;
    std::fprintf(trace_file, "%lld.%03lld ", us / 1000, us % 1000);
    va_list args;
    va_start(args, format);
    std::vfprintf(trace_file, format, args);
    va_end(args);
    std::fputc('\n', trace_file);
    std::fflush(trace_file);
}
