/*
 * Builds and reads registry entries. The file name joins a decimal pid and a hex window value with
 * a dash, and the text holds three newline-ended lines. Names are read strictly, with their digits
 * checked before any conversion; text is read leniently, and a missing or bad start line just
 * leaves 0.
 */
#include "win/xregentry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {

// True only for a non-empty range of decimal digits, or of hex digits when hex is set; an empty
// side, as in "12-", fails.
bool all_of(const std::string& s, size_t from, size_t to, bool hex)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        char c = s[i];
        bool ok = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!ok) return false;
    }
    return true;
}

// Returns the line starting at at and moves at past its '\n'. Past the end it returns an empty
// string, so missing lines read as empty.
std::string line(const std::string& text, size_t& at)
{
    if (at >= text.size()) return {};
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    at = end + 1;
    return l;
}

}  // namespace

std::string xreg_name(long pid, unsigned long long remote)
{
    char b[64];
    std::snprintf(b, sizeof b, "%ld-%llx", pid, remote);
    return b;
}

std::string xreg_text(const XregEntry& e)
{
    return e.cls + '\n' + e.title + '\n' + std::to_string(e.start) + '\n';
}

bool xreg_parse_name(const std::string& name, XregEntry& out)
{
    size_t dash = name.find('-');
    // The name may hold at most 18 pid digits and 16 hex digits; 16 hex digits are 64 bits.
    if (dash == std::string::npos || dash > 18 || name.size() - dash - 1 > 16) return false;
    if (!all_of(name, 0, dash, false) || !all_of(name, dash + 1, name.size(), true)) return false;
    errno = 0;
    long pid = std::strtol(name.c_str(), nullptr, 10);
    // errno catches a pid too large for long. For example, "1234-7f3a" gives pid 1234 and remote
    // 0x7f3a.
    if (errno != 0 || pid <= 0) return false;
    out.pid = pid;
    out.remote = std::strtoull(name.c_str() + dash + 1, nullptr, 16);
    return true;
}

void xreg_parse_text(const std::string& text, XregEntry& out)
{
    size_t at = 0;
    out.cls = line(text, at);
    out.title = line(text, at);
    std::string s = line(text, at);
    out.start = 0;
    // The start line may have up to 20 digits, the length of 2^64-1. An empty, longer or non-digit
    // line leaves 0, and an overflowing 20-digit value is caught through errno.
    if (all_of(s, 0, s.size(), false) && s.size() <= 20) {
        errno = 0;
        unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
        if (errno == 0) out.start = v;
    }
}

}  // namespace plat
