// Reading data files into memory for the platform's own loaders: the files the
// game opens, pictures and sounds. The file code reads, the decoders decode
// memory. Not for the game: it sees platform.h only. With follow_links false,
// a link at path reads as missing, whatever it points to.
#pragma once
#include <cstddef>
#include <vector>

enum class file_read { ok, missing, too_large, no_memory };

// Reads the regular file at path whole into bytes when it holds at most
// `most` bytes (too_large otherwise, without reading). Anything but a regular
// file (a pipe, a device, a folder) reads as missing, and opening never
// blocks. Never throws: a failed allocation gives no_memory. On anything but
// ok, bytes is left empty.
file_read read_regular_file(const char* path, size_t most, std::vector<unsigned char>& bytes,
                            bool follow_links = true) noexcept;

// The same for the first `count` bytes of the file (all of a shorter one);
// the rest is left unread. *size, when size is not null, gets the whole size.
file_read read_file_start(const char* path, size_t count, std::vector<unsigned char>& bytes, long long* size,
                          bool follow_links = true) noexcept;

// The size of the regular file at path, or -1 when it is missing, not a
// regular file or unreadable; never blocks, never throws.
long long regular_file_size(const char* path) noexcept;

// Serves bytes for path (compared byte for byte) instead of the disk until
// forget_memory_files, so that a fuzz harness can run the game on a script it
// holds in memory. false when the copy cannot be made.
bool serve_memory_file(const char* path, const unsigned char* bytes, size_t size) noexcept;
void forget_memory_files() noexcept;

// Calls watch after every write, rename and removal of a saved game's file
// (null: none), so that a test can act between two of them.
void watch_file_writes(void (*watch)()) noexcept;
