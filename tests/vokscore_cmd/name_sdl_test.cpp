// Typed text through the SDL backend (its dummy video driver): the characters of the keyboard
// layout, accents and all, reach the name entry as Windows-1252 bytes.
#include <SDL2/SDL.h>

#include <fstream>
#include <sstream>

#include "scene_support.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void push_text(const char *utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_key(SDL_Keycode k)
{
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

class TypedName : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char *file : {"Data/gn.fnp", "Data/name.fpk", "Data/US/name.fpk"}) {
            std::string bytes = read_file(std::string(VOK_DATA_TREE) + "/" + file);
            ASSERT_FALSE(bytes.empty()) << file;
            write(file, bytes);
        }
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        face->screenPix = screen;
        face->playerName[0] = 0;
    }
    void TearDown() override
    {
        face->screenPix = nullptr;
        PxFreePix(screen);
        SceneTest::TearDown();
    }
    br_pixelmap *screen = nullptr;
};

TEST_F(TypedName, AccentedLettersReachTheName)
{
    VokPump(); // the backend shows the window
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_VIDEO)) << "the SDL backend runs the window";
    // Typed as the layout gives them; a letter typed from a key comes once, from the text.
    push_text("\xC3\x84\xC3\xA9");                 // "Äé"
    push_key(SDLK_x);
    push_text("x");
    push_text("\xC3\x96\xC3\xBC\xC3\x9F");         // "Öüß"
    push_text("\xE2\x82\xAC\xE6\x97\xA5");         // the euro sign (0x80, refused by the name's
                                                    // filter) and a letter Windows-1252 has not
    push_key(SDLK_RETURN);
    ASSERT_EQ(VokPopupIFScreen(28), 1) << GetLastMsgError();
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_STREQ(face->playerName, "\xC4\xE9x\xD6\xFC\xDF");
}

}  // namespace
