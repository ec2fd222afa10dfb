// The input script's "audio" lines: each writes the mix recorded since the one before it as a WAVE
// file and starts the recording again, so that a whole program run can be listened to in pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound_test_util.h"
#include "vokplat/wavfile.h"
#include "vokplat/window.h"
#include "win32/winuser.h"

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

// The left channel of a 16-bit stereo 44100 Hz WAVE file; empty when the file is not one.
std::vector<int> left_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vokplat::WavLayout w;
    std::string why;
    if (!vokplat::parse_wav(b.data(), b.size(), b.size(), w, why)) {
        ADD_FAILURE() << path << ": " << why;
        return {};
    }
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, 44100u);
    std::vector<int> left;
    for (uint64_t at = w.data_at; at + 4 <= w.data_at + w.data_len; at += 4)
        left.push_back(int16_t(uint16_t(b[at] | b[at + 1] << 8)));
    return left;
}

TEST(ScriptAudio, EachLineWritesWhatWasHeardSinceTheOneBefore) {
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_TRUE(VokSoundIsRecording());
    const fs::path dir = fs::temp_directory_path() / ("vok_script_audio_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_FALSE(VokLoadInputScriptText("0 audio\n")) << "a line without a file is refused";

    VokSoundRecorderReset();
    const std::string script = "100 audio " + (dir / "a.wav").string() + "\n300 audio " + (dir / "b.wav").string() +
                               "\n400 audio -\n500 audio " + (dir / "c.wav").string() + "\n";
    ASSERT_TRUE(VokLoadInputScriptText(script.c_str()));
    IDirectSoundBuffer* tone = constant(ds, 1000, 44100 / 5);  // 200 ms
    ASSERT_EQ(tone->Play(0, 0, 0), DS_OK);
    // The script runs where messages are taken; a message waiting keeps the take from moving the clock.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "scriptaudio";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "scriptaudio", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    for (int ms = 0; ms < 500; ms += 10) {
        VokSoundAdvanceUs(10000);
        PostMessageA(w, WM_USER, 0, 0);
        MSG m;
        EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    }
    DestroyWindow(w);
    // A tenth of a second is 4410 frames (one more or less where the clock falls between two).
    const std::vector<int> a = left_of(dir / "a.wav"), b = left_of(dir / "b.wav"), c = left_of(dir / "c.wav");
    ASSERT_NEAR(double(a.size()), 4410, 1);
    ASSERT_NEAR(double(b.size()), 8820, 1);
    ASSERT_NEAR(double(c.size()), 4410, 1);
    EXPECT_EQ(a.front(), 1000);
    EXPECT_EQ(a.back(), 1000);
    EXPECT_EQ(b[100], 1000);
    EXPECT_EQ(b[4300], 1000);
    EXPECT_EQ(b[4500], 0) << "the tone ended 200 ms after it started";
    EXPECT_EQ(b.back(), 0);
    EXPECT_EQ(c, std::vector<int>(c.size(), 0));
    EXPECT_FALSE(fs::exists(dir / "-"));
    EXPECT_NEAR(double(VokSoundRecordedFrames()), 0, 1) << "the recording starts again at the last line";
    tone->Release();
    ds->Release();
    fs::remove_all(dir);
}

}  // namespace
