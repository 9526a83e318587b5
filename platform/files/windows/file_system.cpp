// The file family on Windows: the Win32 calls on UTF-16 paths, so that a
// folder whose name is not ASCII reads and saves like any other. A link or
// junction is never followed where the POSIX side refuses links
// (FILE_FLAG_OPEN_REPARSE_POINT), a saved game's file is created exclusively
// and written with no sharing, flushed with FlushFileBuffers, and moved over
// the old one with MoveFileExW, which replaces it in one step and returns
// only once the move is on disk. Descriptors are the C runtime's, each over a
// Win32 handle, so that files.cpp keeps its small integers.
#include "platform/files/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/system/windows/wide_text.h"
#include "platform/text/sjis.h"

namespace {

// The path in UTF-16. The program's paths are UTF-8; bytes that are not
// (a name the game wrote in Shift-JIS) are read as Shift-JIS, as a Japanese
// system's own code page would read them. Empty for no path.
std::wstring wide_path(const char* path)
{
    if (!path || !*path) return {};
    const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0) > 0;
    return wide_of(utf8 ? std::string(path) : sjis_to_utf8(path));
}

// A C runtime descriptor owning handle, or -1 (the handle closed).
int descriptor_of(HANDLE handle, int flags)
{
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Sets errno from the last Win32 error, for the messages that print it.
void set_errno_from_last_error()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EACCES; break;
    }
}

} // namespace

path_type type_at(const char* path)
{
    std::wstring wide = wide_path(path);
    if (wide.empty()) return path_type::none;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return path_type::none;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return path_type::other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return path_type::folder;
    return path_type::regular;
}

// Opened with every sharing, as a reader must not stand in a save's way; the
// handle's own type is checked, so that a device name (CON, a pipe) opens
// nothing and a link opens nothing when links are refused.
int open_to_read(const char* path, bool follow_links, long long& size)
{
    std::wstring wide = wide_path(path);
    if (wide.empty()) return -1;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(handle);
        return -1;
    }
    size = static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return descriptor_of(handle, _O_RDONLY);
}

long read_from(int fd, void* bytes, size_t count)
{
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    DWORD want = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
    if (!ReadFile(handle, bytes, want, &got, nullptr)) return -1;
    return static_cast<long>(got);
}

void close_file(int fd)
{
    if (fd >= 0) _close(fd);
}

// CREATE_NEW refuses whatever stands at the name by now, a dangling link
// included; no sharing keeps anyone else from reading a half-written file.
int create_anew(const char* path)
{
    std::wstring wide = wide_path(path);
    if (wide.empty()) return -1;
    remove_path(path);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    return descriptor_of(handle, _O_WRONLY);
}

bool write_to(int fd, const char* bytes, long count)
{
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return false;
    while (count > 0) {
        DWORD wrote = 0;
        DWORD want = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
        if (!WriteFile(handle, bytes, want, &wrote, nullptr) || wrote == 0) return false;
        bytes += wrote;
        count -= static_cast<long>(wrote);
    }
    return true;
}

bool flush_and_close(int fd)
{
    HANDLE handle = handle_of(fd);
    bool ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    return _close(fd) == 0 && ok;
}

// A folder cannot be opened to flush its list of names; the renames that
// change it are written through (MOVEFILE_WRITE_THROUGH), so it is already on
// disk when they return.
bool flush_path(const char* path)
{
    path_type type = type_at(path);
    if (type == path_type::folder) return true;
    if (type != path_type::regular) return false;
    HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(handle);
    CloseHandle(handle);
    return ok;
}

bool rename_path(const char* from, const char* to)
{
    std::wstring wide_from = wide_path(from), wide_to = wide_path(to);
    if (wide_from.empty() || wide_to.empty()) return false;
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// A junction or a link to a folder is removed as the link it is, never what
// it points to.
bool remove_path(const char* path)
{
    std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryW(wide.c_str());
    return DeleteFileW(wide.c_str());
}

bool make_folder(const char* path)
{
    std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // A drive's root ("C:") cannot be made either, but stands there already.
    set_errno_from_last_error();
    return GetLastError() == ERROR_ALREADY_EXISTS || type_at(path) == path_type::folder;
}

// The lock is the working folder opened for adding files with others allowed
// only to read it: a second player's same open fails with a sharing
// violation until the first closes its handle, or its process ends. The
// folder's own handles (a process's working folder) only read it, so they
// neither block the lock nor are blocked by it.
static HANDLE locked_folder = INVALID_HANDLE_VALUE;

lock_result try_lock_folder()
{
    if (locked_folder != INVALID_HANDLE_VALUE) return lock_result::locked;
    HANDLE handle = CreateFileW(L".", FILE_LIST_DIRECTORY | FILE_ADD_FILE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? lock_result::lock_busy : lock_result::lock_failed;
    locked_folder = handle;
    return lock_result::locked;
}

void unlock_folder()
{
    if (locked_folder == INVALID_HANDLE_VALUE) return;
    CloseHandle(locked_folder);
    locked_folder = INVALID_HANDLE_VALUE;
}
