// What the system family asks of the operating system where systems differ:
// the handlers that turn a request to end the program into the end signal,
// the allocator's tuning, the local time and the reader's pictures folder. One implementation per system
// (posix/, windows/), chosen by the build, so that system.cpp never asks
// which system it runs on.
#pragma once
#include <ctime>
#include <string>

// Installs the end handlers (install false: puts the system's defaults
// back). Each calls raise_end_signal (end_signal.h).
void set_end_handlers(bool install);
// Keeps freed memory of the 800 x 600 screens made at every menu and dialog
// for the next one, rather than handing it back to the system.
void keep_freed_screens();
// The local time of t; false when the system cannot tell it.
bool local_time(std::time_t t, std::tm& out);
// The reader's own pictures folder (UTF-8, '/' between names), where F12
// puts its pictures in a Fennrow folder.
std::string reader_pictures_folder();
