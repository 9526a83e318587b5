// The operating system's side of the file family: what stands at a name,
// opening a file to read, making a saved game's file anew, flushing,
// renaming, removing, making folders and the working folder's save lock. One
// implementation per system below this folder (posix/, windows/), chosen by
// the build, so that files.cpp above it never asks which system it runs on.
// Paths are the program's own bytes (UTF-8 where they are not ASCII).
// Descriptors are small integers, -1 for none.
#pragma once
#include <cstddef>

enum class path_type { none, regular, folder, other };   // other: a link, a pipe, a device, a socket

// What stands at path itself: a link is never followed, so it is other.
path_type type_at(const char* path);

// A descriptor for reading the regular file at path, with its size; -1 for
// anything else. Never blocks (a pipe swapped in is refused); with
// follow_links false, a link at path opens nothing, whatever it points to.
int open_to_read(const char* path, bool follow_links, long long& size);
// Bytes read into bytes (up to count), 0 at the end, -1 on an error.
long read_from(int fd, void* bytes, size_t count);
void close_file(int fd);

// A descriptor for writing path as a new file: whatever stands there but a
// folder is removed first (a link itself, never what it points to), then the
// file is created exclusively, so that nothing swapped in meanwhile (a link, a
// pipe) is ever written through or waited on. -1 when it cannot be made.
int create_anew(const char* path);
bool write_to(int fd, const char* bytes, long count);   // all of them, or false (a full disk)
bool flush_and_close(int fd);                            // on disk, then closed; false if either fails

bool flush_path(const char* path);                       // a file or a folder's list of names
bool rename_path(const char* from, const char* to);      // from replaces to in one step (a link at to itself)
bool remove_path(const char* path);                      // anything but a folder; a link itself
bool make_folder(const char* path);                      // made, or something stands there already

// The working folder's save lock, held by one player at a time: try_lock
// takes it without waiting (lock_busy while another player holds it).
enum class lock_result { locked, lock_busy, lock_failed };
lock_result try_lock_folder();
void unlock_folder();
