// One entry of the window registry that processes of the same user share: the file
// "<pid>-<window, hex>" holds the class, the title and the owner's start time, one a line. Entries are
// written by other processes (or left by killed ones), so reading one trusts nothing in it.
#pragma once

#include <string>

namespace plat {

struct XregEntry {
    long pid = 0;
    unsigned long long remote = 0;  // the window as its owner knows it
    std::string cls, title;
    unsigned long long start = 0;   // the owner's start time; 0 when the entry carries none
};

// The file name of an entry.
std::string xreg_name(long pid, unsigned long long remote);
// The text of an entry.
std::string xreg_text(const XregEntry& e);
// Reads a file name: false for anything but "<pid>-<hex>" with a pid above 0 (".raise" requests, the
// folder's own entries, others' files).
bool xreg_parse_name(const std::string& name, XregEntry& out);
// Reads an entry's text: the class and title lines, then the start time (missing or unreadable: 0).
// A line ends at '\n'; a '\r' before it is kept as part of the text.
void xreg_parse_text(const std::string& text, XregEntry& out);

}  // namespace plat
