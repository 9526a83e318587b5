// The headless twin's record of what happened: one line per presented frame
// and per operation worth checking later. Does nothing unless a trace is open.
#pragma once

bool trace_enabled();
void trace_open(const char* path);   // starts writing the trace to path
void trace_close();
// One line, printf-style; the current virtual time is not added here (the
// headless backend writes it on frame lines itself).
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
