// players.lst in the read root: line 1 the last player with the Kelpa speed digit ("%c<%-16s>"),
// then one known player name a line. The file is always rewritten whole, so a long name never runs
// over the next line.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state.h"
#include "vokscore/vokiface.h"
#include "win32/windows.h"

namespace {

constexpr size_t kLineMax = 255;

// The lines of the file, each cut to 255 characters. A line ends at LF, CRLF or a lone CR: a list
// edited elsewhere keeps all its names.
vok::Load read_lines(const char *path, std::vector<std::string> &lines)
{
    std::string data;
    vok::Load result = vok::load_file_status(path, data);
    if (result != vok::Load::kRead)
        return result;
    size_t at = 0;
    while (at < data.size()) {
        size_t eol = data.find_first_of("\r\n", at);
        if (eol == std::string::npos)
            eol = data.size();
        std::string line = data.substr(at, eol - at);
        if (line.size() > kLineMax)
            line.resize(kLineMax);
        lines.push_back(line);
        at = eol + 1;
        if (eol < data.size() && data[eol] == '\r' && at < data.size() && data[at] == '\n')
            at++;
    }
    return vok::Load::kRead;
}

bool read_lines(std::vector<std::string> &lines)
{
    char path[VOK_PATH_SIZE];
    return vok::root_file(path, sizeof path, "players.lst") && read_lines(path, lines) == vok::Load::kRead;
}

// A name as the name buffer holds it: at most 31 characters, ending before any line break.
std::string clean_name(const char *name)
{
    std::string s;
    for (const char *p = name; *p != '\0' && *p != '\r' && *p != '\n' && s.size() < VOK_NAME_SIZE - 1; p++)
        s += *p;
    return s;
}

// Kelpa's speeds are 0..8; its tables have nine columns.
constexpr int kKelpaSpeeds = 9;

KpSettings &kelpa()
{
    return *static_cast<KpSettings *>(vok::own_block(3));
}

// Rewrites the list with `player` as the last player. Every known name is kept as the name buffer
// holds it (cut as a name is cut), once: a name longer than a name can be and its cut form are one
// player. Other processes add their players to the same file: the read, the change and the write are
// one step for them. A file that is there but cannot be read is left as it is, and the call fails.
bool save_players(const char *path, const std::string &player)
{
    vok::UpdateLock lock(path);
    std::vector<std::string> lines;
    if (!lock.held() || read_lines(path, lines) == vok::Load::kFailed)
        return false;
    int speed = kelpa().speed;
    char first[VOK_NAME_SIZE + 8];
    char digit = speed >= 0 && speed < kKelpaSpeeds ? char('0' + speed) : '2';
    snprintf(first, sizeof first, "%c<%-16s>\n", digit, player.c_str());
    std::string out = first;
    std::vector<std::string> known;
    for (size_t i = 1; i < lines.size(); i++) {
        std::string n = clean_name(lines[i].c_str());
        if (!n.empty() && std::find(known.begin(), known.end(), n) == known.end())
            known.push_back(n);
    }
    if (!player.empty() && std::find(known.begin(), known.end(), player) == known.end())
        known.push_back(player);
    for (const std::string &n : known)
        out += n + "\n";
    return vok::save_file(path, out.data(), out.size());
}

}  // namespace

VOK_EXPORT int VokSetPlayerName(const char *name)
{
    if (name == nullptr)
        return 0;
    std::string player = clean_name(name);
    // The name is the current one whether or not the list takes it: the results of the game that
    // follows belong to this player, not to the one before.
    memcpy(vok::state().playerName, player.c_str(), player.size() + 1);
    vok::state().nameChosen = true;
    char path[VOK_PATH_SIZE];
    if (vok::root_file(path, sizeof path, "players.lst") && save_players(path, player))
        return 1;
    vok::message_box_plain(vok::iface().ownerWnd, MB_OK | MB_ICONEXCLAMATION,
                           "The list of players (players.lst) cannot be saved.\nThe name %s is kept for this run only.",
                           player.c_str());
    return 0;
}

VOK_EXPORT char *VokGetPlayerName(char *buffer)
{
    vok::FrameworkState &s = vok::state();
    char *name = s.playerName;
    // A name given in this run stays the current one even when the list could not take it: the list
    // then still names the player before, and a game's results must not go to that one. The list
    // pads a name with blanks and loses those it ended with: that is still the same name.
    const std::string held = name;
    std::string trimmed = held;
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    name[0] = '\0';
    std::vector<std::string> lines;
    if (read_lines(lines) && !lines.empty() && !lines[0].empty()) {
        const std::string &line = lines[0];
        size_t gt = line.rfind('>');
        if (gt != std::string::npos && gt >= 2) {
            size_t end = gt;
            while (end > 2 && line[end - 1] == ' ')
                end--;
            size_t n = end - 2;
            if (n > VOK_NAME_SIZE - 1)
                n = VOK_NAME_SIZE - 1;
            memcpy(name, line.data() + 2, n);
            name[n] = '\0';
        }
        // The speed digit is the player's only when the line is.
        if (line[0] >= '0' && line[0] < '0' + kKelpaSpeeds && (!s.nameChosen || trimmed == name))
            kelpa().speed = line[0] - '0';
    }
    if (s.nameChosen && trimmed != name)
        memcpy(name, held.c_str(), held.size() + 1);
    if (buffer != nullptr)
        memcpy(buffer, name, strlen(name) + 1);
    return buffer;
}

VOK_EXPORT int VokReadPlayerNames(char *table, int slotSize, int count)
{
    if (table == nullptr || slotSize < 1 || count < 1)
        return 0;
    std::vector<std::string> lines;
    if (!read_lines(lines))
        return 0;
    // Names as the name buffer holds them, each once: what the list offers is what is stored.
    std::vector<std::string> known;
    for (size_t i = 1; i < lines.size() && int(known.size()) < count; i++) {
        std::string name = clean_name(lines[i].c_str());
        if (name.empty() || std::find(known.begin(), known.end(), name) != known.end())
            continue;
        known.push_back(name);
    }
    int stored = 0;
    for (const std::string &name : known) {
        size_t n = name.size();
        if (n > size_t(slotSize) - 1)
            n = size_t(slotSize) - 1;
        char *slot = table + size_t(stored) * size_t(slotSize);
        memcpy(slot, name.data(), n);
        slot[n] = '\0';
        stored++;
    }
    return stored;
}
