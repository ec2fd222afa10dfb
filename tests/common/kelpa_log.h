// The ends of Kelpa's levels as the game logs them, a game's and a replay's alike.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace kelpalog {

struct LevelEnd {
    bool won = false, replay = false;
    std::string digest;  // of the board at the end
    int exits = 0;
    long time = 0;
};

inline std::vector<LevelEnd> level_ends(const std::string &log)
{
    static const std::regex end("kelpa level end (won|lost)( replay)? digest ([0-9a-f]{8}) exits ([0-9]+) time ([0-9]+)");
    std::vector<LevelEnd> ends;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), end); it != std::sregex_iterator(); ++it)
        ends.push_back(LevelEnd{(*it)[1] == "won", (*it)[2].matched, (*it)[3], std::stoi((*it)[4]), std::stol((*it)[5])});
    return ends;
}

}  // namespace kelpalog
