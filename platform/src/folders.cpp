// Name-level file operations: delete, move, copy, folders, attributes, current and temporary folders.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "fsutil.h"
#include "win32/winfile.h"

using namespace plat;

extern "C" {

BOOL WINAPI DeleteFileA(LPCSTR name)
{
    std::string host;
    if (!resolve(name, host)) return FALSE;
    struct stat st;
    DWORD attr = attributes_of(host, &st);
    if (attr == INVALID_FILE_ATTRIBUTES) return fail_errno(host);
    // Folders (and links to folders) are not files; read-only files are refused as on Win32.
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_ACCESS_DENIED);
    if (attr & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    // unlink removes a link itself, never its target.
    if (unlink(host.c_str()) != 0) return fail_errno(host);
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa)
{
    std::string host;
    if (!resolve(name, host)) return FALSE;
    // Mode 0777 is narrowed by the umask; an existing name fails with ERROR_ALREADY_EXISTS through
    // fail_errno.
    if (mkdir(host.c_str(), 0777) != 0) return fail_errno(host);
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR name)
{
    std::string host;
    if (!resolve(name, host)) return FALSE;
    struct stat st;
    DWORD attr = attributes_of(host, &st);
    if (attr == INVALID_FILE_ATTRIBUTES) return fail_errno(host);
    // A file given to RemoveDirectoryA fails with ERROR_DIRECTORY.
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return fail(ERROR_DIRECTORY);
    // A link to a folder is removed itself, never what it leads to.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (unlink(host.c_str()) != 0) return fail_errno(host);
        return TRUE;
    }
    if (rmdir(host.c_str()) != 0) {
        // POSIX lets rmdir report a non-empty folder as EEXIST or ENOTEMPTY; both end up as
        // ERROR_DIR_NOT_EMPTY.
        if (errno == EEXIST) errno = ENOTEMPTY;
        return fail_errno(host);
    }
    return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR new_name) { return MoveFileExA(existing, new_name, 0); }

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    std::string from, to;
    if (!resolve(existing, from) || !resolve(new_name, to)) return FALSE;
    struct stat st;
    // lstat, so a link is moved as itself and a dangling link at the target still counts as
    // existing.
    if (lstat(from.c_str(), &st) != 0) return fail_errno(from);
    if (lstat(to.c_str(), &st) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
        // Even with MOVEFILE_REPLACE_EXISTING, a folder or read-only file at the target is not
        // replaced.
        if (S_ISDIR(st.st_mode) || is_read_only(st)) return fail(ERROR_ACCESS_DENIED);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        // rename cannot cross file systems and no copy is tried, so such moves fail with
        // ERROR_NOT_SUPPORTED.
        if (errno == EXDEV) return fail(ERROR_NOT_SUPPORTED);
        return fail_errno(to);
    }
    return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists)
{
    std::string from, to;
    if (!resolve(existing, from) || !resolve(new_name, to)) return FALSE;
    struct stat src;
    if (stat(from.c_str(), &src) != 0) return fail_errno(from);
    if (S_ISDIR(src.st_mode)) return fail(ERROR_ACCESS_DENIED);
    struct stat dst;
    if (stat(to.c_str(), &dst) == 0) {
        if (fail_if_exists) return fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode) || is_read_only(dst)) return fail(ERROR_ACCESS_DENIED);
        // Copying a file onto itself, also through another name or a link, is refused.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return fail(ERROR_SHARING_VIOLATION);
    }
    // The copy is whole or absent: a kill or a full disk leaves the old target as it was.
    std::string bytes;
    if (!read_all(from, bytes)) return fail_errno(from);
    // The new file gets the source's permission bits.
    if (!write_atomic(to, bytes, int(src.st_mode & 07777))) return fail_errno(to);
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name)
{
    std::string host;
    if (!resolve(name, host)) return INVALID_FILE_ATTRIBUTES;
    DWORD attr = attributes_of(host);
    // On failure INVALID_FILE_ATTRIBUTES is still returned, with the last error set.
    if (attr == INVALID_FILE_ATTRIBUTES) fail_errno(host);
    return attr;
}

BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes)
{
    std::string host;
    if (!resolve(name, host)) return FALSE;
    struct stat st;
    DWORD attr = attributes_of(host, &st);
    if (attr == INVALID_FILE_ATTRIBUTES) return fail_errno(host);
    // The attributes of a link are its own: never change what it leads to.
    if (S_ISLNK(st.st_mode)) return TRUE;
    // Only write bits change. Example: setting read-only on 0664 gives 0444; clearing it on 0444
    // gives 0644, adding only the owner's bit.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (is_read_only(st)) mode |= S_IWUSR;
    // chmod runs only when the mode really changes.
    if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) return fail_errno(host);
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        fail_errno(".");
        return 0;
    }
    // Reported with backslashes, in the system's form.
    std::string dir = to_system(cwd);
    std::free(cwd);
    return copy_out(dir, buffer, size);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR name)
{
    std::string host;
    if (!resolve(name, host)) return FALSE;
    if (chdir(host.c_str()) != 0) {
        // Mapped here rather than through win32_error: ENOENT is always ERROR_FILE_NOT_FOUND, and
        // a non-folder gives ERROR_DIRECTORY.
        if (errno == ENOENT) return fail(ERROR_FILE_NOT_FOUND);
        if (errno == ENOTDIR) return fail(ERROR_DIRECTORY);
        return fail_errno(host);
    }
    return TRUE;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer)
{
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is taken only when absolute; the result always ends in a separator.
    std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    return copy_out(to_system(dir), buffer, size);
}

UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out)
{
    std::string dir;
    if (!path || !out || !resolve(path, dir)) {
        if (!path || !out) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    if (dir.back() != '/') dir += '/';
    // At most the first three characters of the prefix are used.
    std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
    auto name_for = [&](UINT n) {
        char tail[16];
        // Only the low 16 bits, in hex: n 0x1A2B with prefix "sav" gives "sav1A2B.tmp".
        snprintf(tail, sizeof tail, "%X.tmp", n & 0xFFFFu);
        return dir + pre + tail;
    };
    // A number whose low 16 bits are zero counts as zero and asks for a generated name.
    unique &= 0xFFFFu;
    if (unique) {
        // A given number only builds the name; nothing is created.
        std::string full = to_system(name_for(unique));
        // out receives at most MAX_PATH bytes including the terminator; longer names are refused.
        if (full.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(out, full.c_str(), full.size() + 1);
        return unique;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The start comes from the clock and the process id; zero is skipped since it means generate.
    UINT start = UINT((ts.tv_nsec / 1000 + getpid()) & 0xFFFF);
    if (!start) start = 1;
    UINT n = start;
    do {
        std::string host = name_for(n);
        std::string full = to_system(host);
        if (full.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // O_EXCL makes creating the file the test for a free name, so two processes cannot claim
        // the same one; the empty file stays as the reservation.
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            std::memcpy(out, full.c_str(), full.size() + 1);
            return n;
        }
        if (errno != EEXIST) {
            fail_errno(host);
            return 0;
        }
        // Numbers run from 1 to 0xFFFF and wrap to 1; the loop ends once it is back at start.
        n = n == 0xFFFF ? 1 : n + 1;
    } while (n != start);
    // All 65535 names were taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // extern "C"
