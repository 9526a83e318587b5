// The record of what happened, written by the headless twin (virtual time)
// and by the player when started with --trace (real time): one line per
// presented frame and per operation worth checking later. Does nothing
// unless a trace is open.
#pragma once

bool trace_enabled();
void trace_open(const char* path);   // starts writing the trace to path
void trace_close();
// The clock that stamps each line, in microseconds (the headless backend's
// virtual time, or the real window's time since start); without one, lines
// are stamped 0.
void trace_set_clock(long long (*clock_us)());
// One line, printf-style, written as "<ms with 3 decimals> <text>".
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, stamped with a time of its own (what happened earlier, written now).
void trace_line_at(long long us, const char* format, ...) __attribute__((format(printf, 2, 3)));
