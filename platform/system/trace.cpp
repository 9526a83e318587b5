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
    // In binary: the same LF line ends on every system.
    trace_file = std::fopen(path, "wb");
}

void trace_close()
{
    if (trace_file) std::fclose(trace_file);
    trace_file = nullptr;
}

static void write_line(long long us, const char* format, va_list args)
{
    std::fprintf(trace_file, "%lld.%03lld ", us / 1000, us % 1000);
    std::vfprintf(trace_file, format, args);
    std::fputc('\n', trace_file);
    std::fflush(trace_file);
}

void trace_line(const char* format, ...)
{
    if (!trace_file) return;
    va_list args;
    va_start(args, format);
    write_line(trace_clock ? trace_clock() : 0, format, args);
    va_end(args);
}

void trace_line_at(long long us, const char* format, ...)
{
    if (!trace_file) return;
    va_list args;
    va_start(args, format);
    write_line(us, format, args);
    va_end(args);
}
