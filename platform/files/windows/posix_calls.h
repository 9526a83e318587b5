// The POSIX calls files.cpp makes, in the Windows C runtime's terms, so that
// the file family builds for Windows until its own Windows file (atomic
// replacement of a slot's files, flushes) is written. The Windows build puts
// this before files.cpp; nothing else sees it.
#pragma once
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Flags with no meaning on Windows: no terminals, no inherited handles across
// exec, no blocking opens of special files.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_CLOEXEC 0
// A folder cannot be opened to flush its list of names: the open fails, as
// it does on a Linux file system that cannot do it.
#define O_DIRECTORY 0

inline int fsync(int fd) { return _commit(fd); }
inline int lstat(const char* path, struct stat* st) { return stat(path, st); }
