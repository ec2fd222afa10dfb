// The music as a player hears it: the real main program, headless on the virtual clock, driven by
// tests/mavrel/music.script through Kelpa (its own track, the options' track, Music off, the music
// level as volume) and Terrow (its own track). The script's "audio" lines write what the platform
// mixed; each piece is matched against the generated CD tracks beside the program, which tells the
// track heard and the volume it was heard at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../common/capture.h"
#include "../common/kept.h"
#include "../common/music.h"

namespace {

namespace fs = std::filesystem;

using music::Channel;
using music::Heard;
using music::identify;
using music::left_of;
using music::loudest;

TEST(MavrelMusic, EachGameHasItsTrackAndTheOptionsSetTrackVolumeAndSilence)
{
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path dir = fs::temp_directory_path() / ("mavrel_music_" + std::to_string(getpid()));
    const std::string script = capture::script_into(MAVREL_MUSIC_SCRIPT, dir);
    ASSERT_FALSE(script.empty());
    std::ofstream(dir / "music.script") << script;
    const std::vector<Channel> tracks = music::disc_tracks(bin);
    for (size_t t = 0; t < tracks.size(); t++) {
        ASSERT_FALSE(tracks[t].s.empty()) << "track " << t + 1;
        ASSERT_EQ(tracks[t].rate * 2, 44100u) << "track " << t + 1;
    }
    // The game keeps the player's settings in players.lst; they are put back after the run.
    const capture::Kept players(bin / "players.lst");
    const std::string command = "cd '" + bin.string() +
                                "' && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 150 env VOK_INPUT_SCRIPT='" +
                                (dir / "music.script").string() + "' VOK_LOG='" + (dir / "log.txt").string() +
                                "' ./mavrel -q > '" + (dir / "out.txt").string() + "' 2>&1";
    const int status = system(command.c_str());
    const std::string log = capture::slurp(dir / "log.txt");
    ASSERT_EQ(status, 0) << command << "\n"
                         << capture::slurp(dir / "out.txt") << "\n"
                         << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    // The top music level plays the line at its own volume (nearly the tracks' level); a level below
    // plays that share of it.
    const Heard top = identify(left_of(dir / "loud.wav"), tracks);
    EXPECT_EQ(top.track, 3) << "match " << top.match;
    EXPECT_NEAR(top.gain, 1.0, 0.01);
    struct Piece {
        const char *file;
        int track, orNext;  // disc track heard (0: silence), or the one after it
        int level;          // music level it is heard at
    } pieces[] = {
        {"kelpa.wav", 2, 2, 2},    // Kelpa's own track (its settings' track 1) at the default level
        {"stepped.wav", 3, 3, 2},  // the options' track stepped to 2 plays at once
        {"off.wav", 0, 0, 0},      // Music off on the general options: silence, on the board too
        // Level 1 after the top level: the track goes on, quieter (Kelpa's own track plays on
        // through the disc, into the next one).
        {"quiet.wav", 3, 4, 1},
        {"terrow.wav", 7, 7, 1},   // Terrow's own track (its settings' track 6)
    };
    for (const Piece &p : pieces) {
        SCOPED_TRACE(p.file);
        const Channel mix = left_of(dir / p.file);
        ASSERT_GT(mix.s.size(), 44100u / 2) << "half a second at least";
        if (p.track == 0) {
            EXPECT_EQ(loudest(mix), 0);
            continue;
        }
        const Heard h = identify(mix, tracks);
        EXPECT_TRUE(h.track == p.track || h.track == p.orNext) << "track " << h.track << " match " << h.match;
        EXPECT_NEAR(h.gain, top.gain * p.level / 5, 0.01);
    }
    fs::remove_all(dir);
}

}  // namespace
