/*
 * Shared helpers for the Win32 file layer: errno is turned into Win32 error codes, lstat results
 * into attribute bits, host paths into backslash form, and timespecs into FILETIME ticks.
 * write_atomic replaces a file in steps. It first follows links with final_target and sweeps up
 * temporaries left by dead writers. It then writes a uniquely named sibling, flushes it, renames
 * it over the target and flushes the folder. Percent encoding escapes '%' and control bytes, and
 * decoding rejects a cut-off or non-hex escape. FileLock holds an flock on a file or folder for
 * its own lifetime, and process_start reports whether a process is alive, with its start value
 * read from /proc when that exists.
 */
#include "fsutil.h"

#include <errno.h>
#include <fcntl.h>
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "paths.h"
#include "win32/winfile.h"

namespace plat {

DWORD win32_error(int err, const std::string& host_path)
{
    switch (err) {
    case ENOENT: {
        struct stat st;
        // Example: a missing "/a/b/x" with "/a/b" a folder gives ERROR_FILE_NOT_FOUND; with "/a/b"
        // missing, ERROR_PATH_NOT_FOUND.
        return stat(folder_of(host_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBADF: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    // Any other errno maps to ERROR_INVALID_FUNCTION.
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Always returns FALSE so callers can return it directly; it reads errno, so it must come before
// any call that may change errno.
BOOL fail_errno(const std::string& host_path)
{
    SetLastError(win32_error(errno, host_path));
    return FALSE;
}

BOOL fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

bool resolve(const char* name, std::string& host) { return resolve_path(name, host); }

// Only the owner's write bit counts: 0444 and 0577 are read-only, 0200 is not.
bool is_read_only(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// Describes a link by itself: REPARSE_POINT plus DIRECTORY when it leads to a folder, else
// ARCHIVE, and never READONLY. Returns INVALID_FILE_ATTRIBUTES with lstat's errno when the name is
// missing.
DWORD attributes_of(const std::string& host, struct stat* out)
{
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    if (out) *out = st;
    DWORD attr = 0;
    if (S_ISLNK(st.st_mode)) {
        attr |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        if (stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
        else attr |= FILE_ATTRIBUTE_ARCHIVE;
        return attr;
    }
    if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    else attr |= FILE_ATTRIBUTE_ARCHIVE;
    if (is_read_only(st)) attr |= FILE_ATTRIBUTE_READONLY;
    return attr;
}

// Only separators change: "/tmp/x" becomes "\tmp\x".
std::string to_system(const std::string& host)
{
    std::string s = host;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Returns the size needed with terminator when the buffer is null or too small, else the length
// copied without it. Example: "\tmp\" with size 5 returns 6 and writes nothing; with size 6 it
// copies and returns 5.
DWORD copy_out(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size) return DWORD(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = '\0';
    return DWORD(text.size());
}

FILETIME filetime_from(const struct timespec& ts)
{
    // 100 ns ticks since 1601-01-01.
    uint64_t ticks = (uint64_t(ts.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
    // Example: the Unix epoch gives 116444736000000000 ticks, split into low and high DWORDs.
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

std::string config_dir()
{
    // XDG_CONFIG_HOME is used only when absolute, then HOME plus "/.config", and "/tmp" when
    // neither is set.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = "/tmp";
    return base + "/velmos-games";
}

// Makes missing parents first by recursing on the part before the last slash; a path existing as a
// non-folder gives false, and EEXIST counts as success since another process may have made the
// folder meanwhile.
bool make_dirs(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Follows links up to 40 hops and gives the first non-link path, which may not exist yet; longer
// chains fail with ELOOP.
bool final_target(const std::string& path, std::string& target)
{
    std::string cur = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = cur;
            return true;
        }
        // lstat gives the length of the link text; when it is 0, 255 bytes are tried, and the
        // spare byte shows truncation.
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = readlink(cur.c_str(), link.data(), link.size());
        if (n < 0) return false;
        if (size_t(n) >= link.size()) continue;  // grew meanwhile: read it again
        link.resize(size_t(n));
        size_t slash = cur.find_last_of('/');
        // A relative link is taken from the folder of the link itself: "/d/save" linking to
        // "real/save" gives "/d/real/save".
        if (link[0] == '/' || slash == std::string::npos) cur = link;
        else cur = cur.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

// Examples: "/a/b" gives "/a", "/x" gives "/", "x" gives ".".
std::string folder_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Removes "<name>.tmp<pid>.<n>" files that writers killed before their rename left beside `target`.
// A temporary file of a process that still runs is left alone: it may be writing right now. Only the
// whole form is taken, so that a file of the user's such as "<name>.tmp2" is never removed.
void remove_stale_temps(const std::string& target)
{
    size_t slash = target.find_last_of('/');
    std::string dir = folder_of(target);
    std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, prefix.c_str(), prefix.size()) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(n + prefix.size(), &end, 10);
        // Digits must follow the prefix, and this process's own temporaries are skipped.
        if (end == n + prefix.size() || pid <= 0 || pid == long(getpid())) continue;
        if (*end != '.' || !std::isdigit(static_cast<unsigned char>(end[1]))) continue;
        char* seq_end = nullptr;
        std::strtoul(end + 1, &seq_end, 10);
        // The sequence must run to the end of the name, so "<name>.tmp12.3x" is kept.
        if (*seq_end) continue;
        // Signal 0 only probes: ESRCH alone proves the writer is gone, while EPERM means it still
        // runs.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(d), n, 0);
    }
    closedir(d);
}

}  // namespace

bool write_atomic(const std::string& path, const std::string& data, int mode)
{
    // A link is written through: its target is replaced beside itself and the link stays.
    std::string target;
    if (!final_target(path, target)) return false;
    struct stat st;
    // A missing target is fine; any other lstat error fails.
    bool exists = lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EPERM;
        return false;
    }
    // Read-only holds for a privileged process too, whose writes the permission bits would not stop.
    if (exists && is_read_only(st)) {
        errno = EACCES;
        return false;
    }
    // Runs before the new temporary is made, so it never meets one of this call's own files.
    remove_stale_temps(target);

    static std::atomic<unsigned> sequence{0};
    // Example: process 4321 on its third call writes "save.dat.tmp4321.2"; the process id and the
    // counter keep concurrent writers apart, and the form is the one remove_stale_temps
    // recognises.
    std::string tmp = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(sequence++);
    // O_EXCL with O_NOFOLLOW ensures a fresh file is created, never a leftover or a link written
    // through.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    bool ok = true;
    if (exists) {
        // The new file takes the old one's owner (a privileged writer keeps the user's file the user's)
        // and mode; the owner first, since a change of owner drops set-id bits.
        if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    }
    // An explicit mode overrides the old file's; a negative one keeps it, or 0666 narrowed by the
    // umask for a new file.
    if (mode >= 0) ok = ok && fchmod(fd, mode_t(mode) & 07777) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // Data reaches disk before the rename, so the target is never replaced by an incomplete file.
    ok = ok && fsync(fd) == 0;
    // The first error is kept across close, rename and unlink, which may change errno.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        // On failure the temporary is removed and the target is left as it was.
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // The rename lives in the folder: until the folder is flushed too, a power cut can bring the old
    // file back, or none. A file system that does not flush folders (EINVAL) is no failure; an error
    // while flushing is, although the new file is in place.
    int dir = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (fsync(dir) != 0 && errno != EINVAL && errno != EROFS) ok = false, saved = errno;
        close(dir);
    }
    errno = saved;
    return ok;
}

// Reads to end of file in 64 KiB chunks, replacing data; on failure data may hold a partial
// prefix.
bool read_all(const std::string& path, std::string& data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    data.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

// Only '%' and control bytes become uppercase %XX; other bytes, non-ASCII included, pass through.
// Example: "a%b\n" gives "a%25b%0A".
std::string percent_encode(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool percent_decode(const std::string& text, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // Two characters must follow '%', so a trailing "%4" fails; on failure bytes holds what
        // was decoded so far.
        if (i + 2 >= text.size()) return false;
        int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// held_ tells whether the lock was taken; fd_ can be open while held_ is false if flock failed.
// The call blocks until the lock is granted.
FileLock::FileLock(const std::string& path, bool exclusive, bool folder)
{
    // A folder is locked through itself: nothing is created beside the user's files.
    int flags = folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    // A plain lock file is created owner-only, and O_NOFOLLOW refuses a link.
    fd_ = open(path.c_str(), flags, 0600);
    if (fd_ < 0) return;
    int r;
    while ((r = flock(fd_, exclusive ? LOCK_EX : LOCK_SH)) != 0 && errno == EINTR) {
    }
    held_ = r == 0;
}

FileLock::~FileLock()
{
    if (fd_ >= 0) close(fd_);  // releases the lock
}

bool process_start(long pid, unsigned long long& start)
{
    start = 0;
    if (pid <= 0) return false;
    // EPERM still proves the process exists.
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
    std::string stat;
    if (!read_all("/proc/" + std::to_string(pid) + "/stat", stat)) return true;  // no /proc: trust kill
    // The last ')' is used because the command name in parentheses may itself hold spaces or ')';
    // the state letter follows ") ".
    size_t paren = stat.rfind(')');
    // A malformed line still counts as alive, with start 0.
    if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
    char state = stat[paren + 2];
    // A zombie or dead process counts as not running.
    if (state == 'Z' || state == 'X') return false;
    const char* p = stat.c_str() + paren + 2;
    // p starts at field 3 and each hop past a space moves one field on, stopping at field 22,
    // which on Linux is the start time in clock ticks.
    for (int field = 3; field < 22 && *p; ++field) {  // skip to field 22
        p = std::strchr(p, ' ');
        if (!p) return true;
        ++p;
    }
    start = std::strtoull(p, nullptr, 10);
    return true;
}

}  // namespace plat
