// The in-scene file browser: the folder list (parent, folders, the program's field groups, files)
// and, for Terrow, the type word at the end of a field file deciding how it is shown.
#include "browser.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "gamesel.h"
#include "texts.h"
#include "win32/winfile.h"

namespace vok {

namespace {

// The kind letter is the second byte compared in browser_before, so a sorted list runs parent
// ('A'), then folders ('B'), then the program's groups ('C' onward), then the file kinds 'H' to
// 'L'.
constexpr char kParent = 'A', kFolder = 'B', kGroupFirst = 'C', kFieldOwn = 'H';
constexpr char kFieldTwo = 'I', kFieldOther = 'J', kFieldFour = 'K', kOtherFile = 'L';
// The type word sits 12 bytes before the file's end: in a 100-byte file it is bytes 88 to 91.
constexpr int kTypeWordFromEnd = 12;
// Group g takes its shown name from text number kGroupText + g.
constexpr int kGroupText = 62;

// An empty list lets every name through. Otherwise the match is a case-insensitive suffix test, so
// "MAP.TRL" passes for ".trl".
bool has_extension(const std::string &name, const std::vector<std::string> &exts)
{
    if (exts.empty())
        return true;
    for (const std::string &e : exts)
        if (name.size() >= e.size() && strcasecmp(name.c_str() + name.size() - e.size(), e.c_str()) == 0)
            return true;
    return false;
}

// Only the separators change, with no folding and no Latin-1 step, so the result can be handed to
// fopen as it stands.
std::string host_path(const std::string &system)
{
    std::string h = system;
    std::replace(h.begin(), h.end(), '\\', '/');
    return h;
}

}  // namespace

// The shown text is cut to kBrowserNameShown characters, and the zeroed bytes after it keep memcmp
// sorting steady. The name member keeps the whole text uncut.
BrowserEntry browser_entry(char kind, const std::string &text)
{
    BrowserEntry e;
    e.bytes[0] = 20;
    e.bytes[1] = kind;
    e.bytes[2] = 31;
    snprintf(e.bytes + 3, kBrowserEntrySize - 3, "%.*s", kBrowserNameShown, text.c_str());
    e.name = text;
    return e;
}

// Only lead bytes 0xC2 and 0xC3 are taken. For example, "é" (C3 A9) gives ((0x03 << 6) | 0x29) =
// 0xE9. On a false return, out holds only the part converted so far.
bool latin1_name(const std::string &utf8, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            i++;
            continue;
        }
        // Two-byte forms of U+0080..U+00FF only; anything else has no Latin-1 letter.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size())
            return false;
        unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
        if ((d & 0xC0) != 0x80)
            return false;
        out += char(((c & 0x1F) << 6) | (d & 0x3F));
        i += 2;
    }
    return true;
}

// Both separators split the path, and empty pieces from doubled separators are skipped. For
// example, "\a\..\b\" leaves the names [b], and since the path is rooted and closed it gives
// "\b\". A relative "..\x" keeps [.., x].
std::string folded_path(const std::string &system)
{
    std::vector<std::string> names;
    bool rooted = !system.empty() && (system[0] == '\\' || system[0] == '/');
    size_t at = 0;
    // The test uses <= so that the piece after the last separator is also read. The loop stops
    // once end reaches the size and at moves past it.
    while (at <= system.size()) {
        size_t end = system.find_first_of("\\/", at);
        if (end == std::string::npos)
            end = system.size();
        std::string n = system.substr(at, end - at);
        if (n == "..") {
            // A relative path keeps the steps above its start.
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!rooted)
                names.push_back(n);
        } else if (!n.empty() && n != ".") {
            names.push_back(n);
        }
        at = end + 1;
    }
    bool closed = !system.empty() && (system.back() == '\\' || system.back() == '/');
    std::string out = rooted ? "\\" : "";
    for (size_t i = 0; i < names.size(); i++)
        out += names[i] + (i + 1 < names.size() || closed ? "\\" : "");
    // When every name folds away, a rooted path gives "\" and a relative one gives ".\". For
    // example, "a\.." gives ".\". An empty input stays empty.
    return out.empty() && !system.empty() ? (rooted ? "\\" : ".\\") : out;
}

std::string host_form(const std::string &system)
{
    std::string f = folded_path(system);
    std::replace(f.begin(), f.end(), '\\', '/');
    std::string shown;
    // Names outside Latin-1 keep their UTF-8 form, so the line still shows them.
    return latin1_name(f, shown) ? shown : f;
}

// This is the reverse of latin1_name: 0xE9 becomes C3 A9. Bytes below 0x80 pass unchanged.
std::string utf8_name(const std::string &latin1)
{
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// For "F (*.trl)\0*.trl;*.trx\0\0" this gives ".trl" and ".trx". A pattern with no dot, or ".*",
// adds nothing. The text from the first dot is kept, so "*.tar.gz" gives ".tar.gz". No more than
// kBrowserExtensions are collected.
std::vector<std::string> browser_extensions(const char *filter)
{
    std::vector<std::string> out;
    if (!filter)
        return out;
    // Pairs of description and patterns, each NUL-ended, the list ended by an empty string.
    for (const char *p = filter; *p && out.size() < kBrowserExtensions;) {
        const char *patterns = p + strlen(p) + 1;
        // A description with no pattern string after it ends the list.
        if (!*patterns)
            break;
        std::string all = patterns;
        size_t start = 0;
        while (start <= all.size() && out.size() < kBrowserExtensions) {
            size_t end = all.find(';', start);
            std::string pat = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            size_t dot = pat.find('.');
            if (dot != std::string::npos && pat.substr(dot) != ".*")
                out.push_back(pat.substr(dot));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // The next description starts just past the NUL that ends this pattern string.
        p = patterns + strlen(patterns) + 1;
    }
    return out;
}

// The four bytes are read low byte first. It returns 0 when the file cannot be opened, is shorter
// than 12 bytes, or the seek or read fails.
char field_kind(const char *hostPath, bool editor)
{
    FILE *f = fopen(hostPath, "rb");
    if (!f)
        return 0;
    unsigned char word[4] = {};
    long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    // A file shorter than the type word's place holds no field.
    bool ok = size >= kTypeWordFromEnd && fseek(f, size - kTypeWordFromEnd, SEEK_SET) == 0 && fread(word, 1, 4, f) == 4;
    fclose(f);
    if (!ok)
        return 0;
    uint32_t type = word[0] | word[1] << 8 | word[2] << 16 | uint32_t(word[3]) << 24;
    // Bit 0x08 hides the file. Otherwise 0x04 gives 'K', 0x02 gives 'I', and neither gives 'J'.
    if (type & 0x08)
        return 0;
    char kind = type & 0x04 ? kFieldFour : type & 0x02 ? kFieldTwo : kFieldOther;
    // Outside the editor, 'J' files are hidden and 'K' files show as 'I'. So type 0x06 shows as
    // 'K' in the editor and as 'I' elsewhere.
    if (!editor)
        return kind == kFieldOther ? 0 : kFieldTwo;
    return kind;
}

bool browser_before(const BrowserEntry &a, const BrowserEntry &b)
{
    // Two file entries of kinds 'I' to 'L' compare by text alone, so these kinds mix by name.
    // Ties, and every other pair, fall back to the bytes: kind first, then text.
    if (a.kind() > kFieldOwn && b.kind() > kFieldOwn) {
        int byName = strcmp(a.text(), b.text());
        if (byName != 0)
            return byName < 0;
    }
    return memcmp(a.bytes, b.bytes, kBrowserEntrySize) < 0;
}

namespace {

struct Where {
    bool root, fwFolder;
};

Where where(const BrowserListing &l)
{
    Where w;
    // An empty folder counts as the root, so no ".." entry is shown for it.
    w.root = l.folder == "\\" || l.folder.empty();
    // The case-insensitive match is against "fw\" under either root. Such a folder shows only its
    // "Fields" subfolder and no files.
    w.fwFolder = (!l.readRoot.empty() && strcasecmp(l.folder.c_str(), (l.readRoot + "fw\\").c_str()) == 0) ||
                 (!l.writeRoot.empty() && strcasecmp(l.folder.c_str(), (l.writeRoot + "fw\\").c_str()) == 0);
    return w;
}

// The entry a name found in the folder shows as; false when the list leaves it out.
bool entry_of(const BrowserListing &l, const Where &w, const WIN32_FIND_DATAA &data, BrowserEntry &out)
{
    std::string disk = data.cFileName, name;
    // ".." is dropped at the root. Anywhere else it becomes the parent entry.
    if (disk == "..") {
        if (w.root)
            return false;
        out = browser_entry(kParent, "..");
        return true;
    }
    // Dot names are the system's hidden ones; names outside Latin-1 cannot be shown or typed.
    // A backslash in a name on disk would read as a separator in the system form.
    if (disk.empty() || disk[0] == '.' || disk.find('\\') != std::string::npos || !latin1_name(disk, name))
        return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (w.fwFolder && strcasecmp(name.c_str(), "Fields") != 0)
            return false;
        // The name is cut to 30 so that with the two brackets it fits the 32 shown characters.
        // Paths are built from target, the spelling on disk, not from the shown Latin-1 name.
        out = browser_entry(kFolder, "<" + name.substr(0, kBrowserFolderName) + ">");
        out.name = name;
        out.target = disk;
        return true;
    }
    if (w.fwFolder || !has_extension(name, l.extensions))
        return false;
    char kind = kOtherFile;
    // Each listed Terrow file is opened to read its type word, and files whose kind comes out 0
    // are left out of the list.
    if (l.terrow) {
        kind = field_kind(host_path(l.folder + disk).c_str(), l.editor);
        if (!kind)
            return false;
    }
    out = browser_entry(kind, name);
    out.target = disk;
    return true;
}

}  // namespace

std::vector<BrowserEntry> browser_list(const BrowserListing &l)
{
    std::vector<BrowserEntry> out;
    // Entries past kBrowserEntries are dropped as found, before sorting. So which ones stay
    // depends on the order FindNextFileA returns. The groups are added first and count toward the
    // cap.
    auto add = [&](const BrowserEntry &e) {
        if (out.size() < size_t(kBrowserEntries))
            out.push_back(e);
    };
    Where w = where(l);
    // The program's fields as groups: in the root's "Fields\" folder, where the editor's load and save
    // open among the player's own fields, and in "fw\Fields\", where their files lie.
    auto is = [&](const std::string &root, const char *sub) {
        return !root.empty() && strcasecmp(l.folder.c_str(), (root + sub).c_str()) == 0;
    };
    if (l.terrow && l.editor && l.openMode &&
        (is(l.readRoot, "Fields\\") || is(l.writeRoot, "Fields\\") || is(l.readRoot, "fw\\Fields\\")))
        for (int g = 0; g < kFieldLists; g++) {
            const char *name = text(kGroupText + g);
            // When the text table has no name for a group, field_prefix(g) is shown in brackets
            // instead.
            add(browser_entry(char(kGroupFirst + g), std::string("<") + (name ? name : field_prefix(g)) + ">"));
        }
    WIN32_FIND_DATAA data;
    // Every name is fetched. Extension and kind filtering happen in entry_of.
    HANDLE find = FindFirstFileA((l.folder + "*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            BrowserEntry e;
            if (entry_of(l, w, data, e))
                add(e);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    std::sort(out.begin(), out.end(), browser_before);
    return out;
}

// This uses the same rules as the list (entry_of), so a name hidden from the list is never found
// here. Folders are skipped.
bool browser_find_file(const BrowserListing &l, const std::vector<std::string> &names, BrowserEntry &out)
{
    Where w = where(l);
    bool found = false;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((l.folder + "*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        BrowserEntry e;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !entry_of(l, w, data, e))
            continue;
        for (const std::string &n : names)
            if (strcasecmp(e.name.c_str(), n.c_str()) == 0) {
                // An exact spelling wins over one that differs only in case.
                if (!found || e.name == n)
                    out = e;
                found = true;
            }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return found;
}

}  // namespace vok
