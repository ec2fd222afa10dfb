// The mouse work over a field made from text: each window point picks what the test put there, so
// every rule, click and drag is followed exactly.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <brondel/bractor.h>
#include <brondel/brmaterial.h>

#include "playtest.h"
#include "terrow/tredit.h"
#include "terrow/trtoolbar.h"

using playtest::Play;
using playtest::rec;

namespace {

// One pick result bound to a window point: the element that is found, an actor that overrides the
// element's own actor when it is not null, and the face index, where -1 means no face.
struct Hit {
    TrElem *elem;
    br_actor *actor;
    int32_t face;
};

// State shared between the hook lambdas and the tests. The lambdas capture nothing, so they reach
// it only through this global. SetUp replaces it with a fresh Scene for each test.
struct Scene {
    // Points are matched exactly, with no nearest search, so a point the test never put picks
    // nothing.
    std::map<std::pair<int, int>, Hit> points;
    // The value the tool hook returns. The tests assign 1, 2 or 3 to switch tools; 0 is the
    // default.
    int32_t tool = 0;
    // Each cursor hook call is appended in order as (code, dir), so tests read the latest one with
    // back().
    std::vector<std::pair<int32_t, int32_t>> cursors;
    std::vector<std::pair<float, float>> orbits;
    int mouseX = 0, mouseY = 0;
    // Counts picks made while the hand element's actor has a real type, so a test can check that
    // the hand model never stands in front of a pick.
    int handSeenByPick = 0;
} g_scene;

// Stands in for the window pick. It reports a null element, a null actor and face -1 when nothing
// usable is at (x, y).
TrElem *fake_pick(int32_t x, int32_t y, br_actor **actor, int32_t *face)
{
    if (Edit_HandElem() != nullptr && Edit_HandElem()->actor != nullptr &&
        Edit_HandElem()->actor->type != BR_ACTOR_NONE)
        g_scene.handSeenByPick++;
    // A lookup at the exact coordinates only.
    auto it = g_scene.points.find({x, y});
    // An element that has left the field is no longer seen there.
    if (it != g_scene.points.end()) {
        const TrElem *e = it->second.elem;
        bool alive = Palya_IndexOf(Palya_Current(), e) >= 0;
        for (int32_t i = 0; i < TrCatalogueCount(); i++)
            alive = alive || TrCatalogueAt(i) == e;
        for (int32_t k = 0; k < 4; k++)
            alive = alive || Dir_Marker(k) == e;
        if (!alive)
            it = g_scene.points.end();
    }
    if (it == g_scene.points.end()) {
        *actor = nullptr;
        *face = -1;
        return nullptr;
    }
    *actor = it->second.actor != nullptr ? it->second.actor : it->second.elem->actor;
    *face = it->second.face;
    return it->second.elem;
}

class Edit : public Play {
protected:
    // Installs a full hook set so that picks, cursors, orbits, the tool and the mouse all come
    // from g_scene.
    void SetUp() override
    {
        Play::SetUp();
        // Cleared before the hooks are installed, so no point, tool or record from an earlier test
        // leaks in.
        g_scene = Scene{};
        TrEditHooks h{};
        h.pick = fake_pick;
        // Only TY_T_SIMA counts as a cube. This is why a start element chooses the top side
        // whatever face is reported.
        h.isCube = [](const TrElem *e) { return e->io->type == TY_T_SIMA ? 1 : 0; };
        h.cursor = [](int32_t code, int32_t dir) { g_scene.cursors.push_back({code, dir}); };
        h.orbit = [](float dx, float dy) { g_scene.orbits.push_back({dx, dy}); };
        h.tool = [] { return g_scene.tool; };
        h.mouse = [](int32_t *x, int32_t *y) {
            *x = g_scene.mouseX;
            *y = g_scene.mouseY;
        };
        // Every toolbar press reports 0, so each click reaches the field handling.
        h.toolbarPress = [](int32_t, int32_t, int) { return 0; };
        Edit_SetHooks(&h);
    }
    void TearDown() override
    {
        // Editor state is reset while the hooks and the field still exist, and only then are the
        // hooks removed and the field torn down.
        Edit_Reset();
        Edit_SetHooks(nullptr);
        Play::TearDown();
    }
    // The field in the given mode, with the catalogue and cleared counters.
    void field(const std::string &text, int game)
    {
        load(text, game);
        // Built after load so that TrCatalogueFind has samples to return.
        TrCatalogueBuild(nullptr);
        Supply_Clear();
    }
    // Rebinding a point replaces its earlier Hit, as the side test does when it changes (50, 50)
    // from face 11 to 77 and then to 10.
    static void put(int x, int y, TrElem *e, int32_t face = -1, br_actor *actor = nullptr)
    {
        g_scene.points[{x, y}] = Hit{e, actor, face};
    }
    // Press and release at the same point, distance 0, so the editor always treats it as a click
    // and never as a drag.
    static void click(int x, int y)
    {
        Edit_LeftPress(x, y);
        Edit_LeftRelease(x, y);
    }
    // EF_LEVEL_PART set means a fixed piece. Cleared means a supplied one, which the counters
    // track.
    static bool fixed(const TrElem *e) { return (e->io->flags & EF_LEVEL_PART) != 0; }
    // Gives an empty string when nothing was recorded, so a comparison fails cleanly instead of
    // reading an empty vector.
    static std::string last_text() { return rec().texts.empty() ? "" : rec().texts.back(); }
};

// The first three numbers of each elem line are the coordinates that at() looks up later, e.g.
// at(3, 9, 3) is the block on the last line.
const char *kRulesField =
    "balls 1\nfloor 6\n"
    "elem 0 1 0 0 block\n"
    "elem 1 1 0 0 start\n"
    "elem 2 1 0 0 slope\n"
    "elem 3 1 0 0 nailed\n"
    "elem 4 1 0 0 goal\n"
    "elem 5 1 0 1 corner\n"
    "elem 0 1 1 0 iron\n"
    "elem 1 1 1 0 start\n"
    "elem 1 3 1 0 block\n"
    "elem 2 1 1 0 block\nelem 2 2 1 0 block\n"
    "elem 3 9 3 0 block\n";

TEST_F(Edit, PlacementRulesOfTheGameAndTheEditor)
{
    field(kRulesField, 1);
    // Pins the text of message 14 so that the rows below compare against a known string.
    EXPECT_STREQ(TrMessage(14), "No space for it!");
    // A catalogue sample. Every placement on it is refused with its own text.
    TrElem *sample = TrCatalogueFind(TY_T_SIMA, 0);
    struct Top {
        TrElem *target;
        int32_t type, dir;
        const char *refusal;  // null: allowed
    } tops[] = {
        {sample, TY_T_SIMA, 0, "Ez minta"},
        {at(2, 1, 1), TY_T_SIMA, 0, TrMessage(14)},
        {at(0, 1, 0), TY_G_FEM, 0, TrMessage(15)},
        {at(1, 1, 0), TY_G_FEM, 0, nullptr},
        {at(0, 1, 1), TY_T_SIMA, 0, TrMessage(16)},
        {at(1, 1, 0), TY_T_SIMA, 0, TrMessage(17)},
        {at(2, 1, 0), TY_T_SIMA, 0, TrMessage(16)},
        {at(3, 1, 0), TY_T_SIMA, 0, TrMessage(16)},
        {at(4, 1, 0), TY_T_SIMA, 0, TrMessage(16)},
        {at(5, 1, 0), TY_T_SAROK, 1, nullptr},
        {at(5, 1, 0), TY_T_SAROK, 2, TrMessage(11)},
        {at(5, 1, 0), TY_T_SIMA, 1, TrMessage(11)},
        {at(0, 1, 0), TY_T_LEJTO, 3, nullptr},
    };
    for (const Top &c : tops) {
        ASSERT_NE(c.target, nullptr);
        // 1 means allowed and 0 means refused. The row after a refusal expects a null refusal, so
        // each check must clear the previous message.
        EXPECT_EQ(Edit_CheckTop(c.target, c.type, c.dir), c.refusal == nullptr ? 1 : 0) << c.target->io->type;
        EXPECT_STREQ(Edit_Refusal(), c.refusal) << c.target->io->type << " " << c.type;
    }
    // Side 4 is on top and 5 is below, matching Edit_FaceSide's default and its lower faces.
    struct Side {
        TrElem *target;
        int32_t type, side;
        const char *refusal;
    } sides[] = {
        {sample, TY_T_SIMA, 4, "Ez minta"},
        {at(2, 1, 1), TY_T_SIMA, 4, TrMessage(14)},       // taken
        {at(3, 9, 3), TY_T_SIMA, 4, TrMessage(14)},       // y 10
        {at(3, 9, 3), TY_T_SIMA, 3, nullptr},
        {at(5, 1, 0), TY_T_SIMA, 3, TrMessage(14)},       // outside the field
        {at(0, 1, 0), TY_T_SIMA, 5, TrMessage(14)},       // the floor below
        {at(1, 1, 0), TY_G_GUMI, 4, nullptr},             // start, two free above
        {at(1, 1, 1), TY_G_GUMI, 4, TrMessage(15)},       // start, the second cell above taken
        {at(0, 1, 0), TY_G_GUMI, 4, TrMessage(15)},
        {at(0, 1, 1), TY_T_SIMA, 0, TrMessage(16)},       // a tile beside a ball
        {at(2, 1, 0), TY_T_SIMA, 4, nullptr},             // on a slope: the editor allows it
    };
    for (const Side &c : sides) {
        ASSERT_NE(c.target, nullptr);
        EXPECT_EQ(Edit_CheckSide(c.target, c.type, c.side), c.refusal == nullptr ? 1 : 0)
            << c.target->io->x << "," << c.target->io->y << " side " << c.side;
        EXPECT_STREQ(Edit_Refusal(), c.refusal);
    }
}

TEST_F(Edit, SideFromTheCubesFaceElseOnTop)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 block\nelem 0 1 0 0 start\n", 0);
    // Consecutive face pairs share a side, e.g. faces 10 and 11 both give 5, below.
    const int32_t table[12] = {4, 4, 3, 3, 1, 1, 2, 2, 0, 0, 5, 5};
    for (int32_t f = 0; f < 12; f++)
        EXPECT_EQ(Edit_FaceSide(f), table[f]);
    // Any face outside 0..11, negative or too large, falls back to 4, the top.
    EXPECT_EQ(Edit_FaceSide(-1), 4);
    EXPECT_EQ(Edit_FaceSide(12), 4);
    EXPECT_EQ(Edit_FaceSide(1000), 4);
    put(50, 50, at(1, 1, 1), 11);
    put(60, 60, at(0, 1, 0), 11);
    EXPECT_EQ(Edit_ChooseSide(at(1, 1, 1), TY_T_SIMA, 50, 50), 5) << "the lower face: below";
    EXPECT_EQ(Edit_ChooseSide(at(1, 1, 1), TY_G_FEM, 50, 50), 4) << "a ball always on top";
    // The start element is no cube by the isCube hook, so face 11 is ignored.
    EXPECT_EQ(Edit_ChooseSide(at(0, 1, 0), TY_T_SIMA, 60, 60), 4) << "not a cube";
    put(50, 50, at(1, 1, 1), 77);
    EXPECT_EQ(Edit_ChooseSide(at(1, 1, 1), TY_T_SIMA, 50, 50), 4) << "a face the table lacks";
    // Built beside the cube's lower face: the cell below.
    TrElem *item = TrCatalogueFind(TY_T_SIMA, 0);
    put(10, 10, item);
    // Face 10 maps to side 5, so the click builds below the block, at (1, 0, 1).
    put(50, 50, at(1, 1, 1), 10);
    click(10, 10);
    ASSERT_EQ(Edit_Hand(), item);
    click(50, 50);
    ASSERT_NE(at(1, 0, 1), nullptr);
    // In the editor (mode 0) a built piece is fixed.
    EXPECT_TRUE(fixed(at(1, 0, 1)));
    EXPECT_EQ(Edit_Hand(), item) << "the builder keeps the piece for the next";
}

TEST_F(Edit, SupplyLimitsAndTheEmptySupply)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 block\nelem 0 1 0 1 slope\n", 0);
    // Nine TY_T_SIMA direction-0 pieces are already in supply.
    for (int i = 0; i < 9; i++)
        Supply_Add(TY_T_SIMA, 0);
    // A tenth is refused: the piece stays fixed and the counter stays at 9.
    Edit_MakeSupplied(at(1, 1, 1));
    EXPECT_TRUE(fixed(at(1, 1, 1))) << "a tenth supplied piece of a kind changes nothing";
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 9);
    Supply_Clear();
    Edit_MakeSupplied(at(1, 1, 1));
    EXPECT_FALSE(fixed(at(1, 1, 1)));
    EXPECT_EQ(at(1, 1, 1)->io->variant, 1);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 1);
    Edit_MakeFixed(at(1, 1, 1));
    // The second call finds the piece already fixed. The counter goes 1 to 0 once and stays there.
    Edit_MakeFixed(at(1, 1, 1));
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 0);
    EXPECT_EQ(Supply_Take(TY_T_SIMA, 0), 0);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 0) << "never below 0";
    // Magnets, nailed blocks and goals are always fixed; pieces without a counter stay fixed.
    TrElem *magnet = Palya_Add(2, 1, 2, 0, TY_T_MAGNES, 1, 0);
    Edit_MakeSupplied(magnet);
    EXPECT_TRUE(fixed(magnet));
    TrElem *odd = Palya_Add(2, 1, 0, 4, TY_T_SIMA, 1, 0);
    ASSERT_NE(odd, nullptr);
    Edit_MakeSupplied(odd);
    EXPECT_TRUE(fixed(odd)) << "direction 4 has no counter";
    TrElem *marker = Dir_Marker(2);
    // The flag is cleared so that MakeFixed takes its path for the marker. The loop then checks
    // that no counter of types 0..99 and directions 0..3 moved.
    marker->io->flags &= ~EF_LEVEL_PART;
    Edit_MakeFixed(marker);  // type 100: the guard keeps it away from the counters
    for (int32_t t = 0; t < 100; t++)
        for (int32_t d = 0; d < 4; d++)
            EXPECT_EQ(Supply_Get(t, d), 0);

    // In the game a take from an empty supply names the type.
    TrPlayModeGet()->game = 1;
    // The supply was cleared, so no TY_T_LEJTO can be taken.
    TrElem *slope = TrCatalogueFind(TY_T_LEJTO, 1);
    put(10, 10, slope);
    click(10, 10);
    EXPECT_EQ(Edit_Hand(), nullptr);
    char want[200];
    snprintf(want, sizeof want, "%s NOT available!", Elem_TypeName(TY_T_LEJTO));
    EXPECT_EQ(last_text(), want);
    // TY_T_TALAJ has no name of its own. Other types take their text from TrMessage via
    // Elem_TypeMessage.
    EXPECT_STREQ(Elem_TypeName(TY_T_TALAJ), "No Name");
    EXPECT_STREQ(Elem_TypeName(TY_T_SIMA), TrMessage(Elem_TypeMessage(TY_T_SIMA)));
}

TEST_F(Edit, TheSameItemAgainEmptiesTheHandAndNearClicksKeepIt)
{
    field("balls 1\nfloor 3\n", 1);
    // Two in stock: taking one leaves 1, and clicking the same item again returns it for 2.
    Supply_Add(TY_T_SIMA, 0);
    Supply_Add(TY_T_SIMA, 0);
    TrElem *item = TrCatalogueFind(TY_T_SIMA, 0);
    put(10, 10, item);
    click(10, 10);
    ASSERT_EQ(Edit_Hand(), item);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 1);
    // Matches Edit_CursorFor's code for the carried type. Cursor 0 follows once the hand is empty.
    EXPECT_EQ(g_scene.cursors.back().first, 4) << "the block's cursor";
    click(10, 10);
    EXPECT_EQ(Edit_Hand(), nullptr);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 2);
    EXPECT_EQ(g_scene.cursors.back().first, 0);

    // The item is back in the hand, with 1 left in stock.
    click(10, 10);
    put(107, 100, at(0, 0, 0));
    // Nothing is put at (100, 100) itself. The hand stays only because the test expects the
    // element 7 px to the right to count for this click.
    click(100, 100);
    EXPECT_EQ(Edit_Hand(), item) << "an element 7 px away keeps the hand";
    // Nothing is near (130, 100), so the click lands on empty space and the carried piece returns
    // to stock.
    click(130, 100);
    EXPECT_EQ(Edit_Hand(), nullptr);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 2) << "back to the supply";
    EXPECT_EQ(g_scene.handSeenByPick, 0) << "no pick ever saw the hand model";
}

TEST_F(Edit, DragAndDropBeyondTenPixels)
{
    field("balls 1\nfloor 3\n", 0);
    TrElem *item = TrCatalogueFind(TY_T_SIMA, 0);
    put(10, 10, item);
    // (8, 6) away gives exactly 10 px, and (11, 0) gives 11 px.
    put(18, 16, at(1, 0, 1), 0);  // 10 px away
    put(21, 10, at(2, 0, 2), 0);  // 11 px away
    Edit_LeftPress(10, 10);
    // At 10 px the release is still a click on the item, which goes into the hand instead of being
    // dropped at (1, 1, 1).
    Edit_LeftRelease(18, 16);
    EXPECT_EQ(at(1, 1, 1), nullptr) << "10 px is still a click";
    Edit_LeftRelease(21, 10);  // no longer armed
    EXPECT_EQ(at(2, 1, 2), nullptr);
    // Returns the item, and the next click takes it again.
    click(10, 10);  // puts it back
    click(10, 10);
    ASSERT_EQ(Edit_Hand(), item);
    // A lone release after a full click finds no armed press, so nothing is placed.
    Edit_LeftRelease(21, 10);
    EXPECT_EQ(at(2, 1, 2), nullptr) << "a click of its own ends the drag";
    click(10, 10);  // back to the catalogue
    ASSERT_EQ(Edit_Hand(), nullptr);
    Edit_LeftPress(10, 10);
    // 11 px is a drag. Face 0 maps to side 4, so the piece lands on top of (2, 0, 2).
    Edit_LeftRelease(21, 10);
    ASSERT_NE(at(2, 1, 2), nullptr) << "placed at the release point";
    EXPECT_TRUE(fixed(at(2, 1, 2)));
}

TEST_F(Edit, DeletingGroundTilesAndPiecesAbove)
{
    field("balls 1\nfloor 3\nelem 1 0 1 0 goal\nelem 1 1 1 0 block\nelem 0 1 0 0 start\nelem 0 2 0 0 iron\n", 0);
    // Tool 2 deletes.
    g_scene.tool = 2;
    TrElem *plain = at(2, 0, 2);
    put(5, 5, plain);
    click(5, 5);
    EXPECT_EQ(at(2, 0, 2), plain) << "a plain ground tile stays";
    put(6, 6, at(1, 0, 1));
    // The goal on the ground layer is not simply removed. A fixed TY_T_SIMA carrying EF_NOT_BALL
    // takes its place.
    click(6, 6);
    TrElem *made = at(1, 0, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->io->type, TY_T_SIMA);
    EXPECT_TRUE(fixed(made));
    EXPECT_EQ(made->io->flags & EF_NOT_BALL, EF_NOT_BALL);
    ASSERT_NE(at(1, 1, 1), nullptr) << "what stood on it stays";
    // A start position deleted above the ground takes its ball along.
    put(7, 7, at(0, 1, 0));
    // The iron ball at (0, 2, 0) stood on this start, and both are gone after the click.
    click(7, 7);
    EXPECT_EQ(at(0, 1, 0), nullptr);
    EXPECT_EQ(at(0, 2, 0), nullptr);
    EXPECT_EQ(rec().sounds.back(), 19);
}

TEST_F(Edit, TakeBackUnderAFixedElementButNotUnderAPlayersOne)
{
    field("balls 1\nfloor 3\n", 1);
    // The player's pieces (a field's own supplied pieces go to the supply when the game starts).
    Palya_Add(0, 1, 0, 0, TY_T_SIMA, 0, 1);
    Palya_Add(0, 2, 0, 0, TY_T_SIMA, 1, 0);
    Palya_Add(2, 1, 2, 0, TY_T_SIMA, 0, 1);
    Palya_Add(2, 2, 2, 0, TY_T_SIMA, 0, 1);
    put(5, 5, at(0, 1, 0));
    click(5, 5);
    EXPECT_EQ(at(0, 1, 0), nullptr) << "taken from under a fixed block";
    ASSERT_NE(Edit_Hand(), nullptr);
    EXPECT_EQ(Edit_Hand()->io->type, TY_T_SIMA);
    // A take-back moves the piece itself into the hand without drawing on the counters.
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 0) << "a take-back is no take from the supply";
    // Nothing is at (300, 300), so the hand empties and the piece is counted into the supply.
    click(300, 300);
    EXPECT_EQ(Supply_Get(TY_T_SIMA, 0), 1) << "dropped: back to the supply";
    TrElem *under = at(2, 1, 2);
    put(6, 6, under);
    click(6, 6);
    // The player's block at (2, 2, 2) stands on it, so the take is refused and the hand stays
    // empty.
    EXPECT_EQ(at(2, 1, 2), under) << "a player's block stands on it";
    EXPECT_EQ(Edit_Hand(), nullptr);
}

TEST_F(Edit, BallSwapKeepsTheCellAndItsDirection)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 start\n", 1);
    // An iron ball with direction 2 on the start.
    Palya_Add(1, 2, 1, 2, TY_G_FEM, 0, 0);
    Supply_Add(TY_G_UVEG, 0);
    TrElem *glass = TrCatalogueFind(TY_G_UVEG, 0);
    put(10, 10, glass);
    put(20, 20, at(1, 2, 1));
    click(10, 10);
    ASSERT_EQ(Edit_Hand(), glass);
    // The click on the iron ball swaps it with the carried glass ball. The glass takes the cell
    // and the direction 2 and becomes supplied, while the iron ball goes into the hand without
    // touching any counter.
    click(20, 20);
    TrElem *now = at(1, 2, 1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->io->type, TY_G_UVEG);
    EXPECT_EQ(now->io->direction, 2);
    EXPECT_FALSE(fixed(now));
    ASSERT_NE(Edit_Hand(), nullptr);
    EXPECT_EQ(Edit_Hand()->io->type, TY_G_FEM) << "the iron ball is in the hand";
    EXPECT_EQ(Supply_Get(TY_G_UVEG, 0), 0);
    EXPECT_EQ(Supply_Get(TY_G_FEM, 0), 0);
    click(300, 300);
    EXPECT_EQ(Supply_Get(TY_G_FEM, 0), 1);
}

TEST_F(Edit, GamePlacesSuppliedPiecesAndABallAsksForItsDirection)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 start\n", 1);
    Supply_Add(TY_G_FEM, 0);
    Supply_Add(TY_T_SIMA, 0);
    put(10, 10, TrCatalogueFind(TY_G_FEM, 0));
    put(11, 11, TrCatalogueFind(TY_T_SIMA, 0));
    put(20, 20, at(1, 1, 1));
    put(30, 30, at(0, 0, 0));
    click(10, 10);
    // The ground tile is refused with message 15 for a ball, and the hand is kept.
    click(30, 30);
    EXPECT_EQ(last_text(), TrMessage(15));
    EXPECT_NE(Edit_Hand(), nullptr) << "a refusal keeps the hand";
    // On the start the ball lands one above, at (1, 2, 1), and direction mode opens for it.
    click(20, 20);
    TrElem *ball = at(1, 2, 1);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->io->direction, TR_DIR_UNSET) << "a fresh ball has no direction yet";
    EXPECT_EQ(Edit_Hand(), nullptr);
    EXPECT_EQ(Dir_Current(), ball);
    // The marker of key 3 turns it.
    put(40, 40, Dir_Marker(3));
    // The marker of key 3 gives direction 3 and ends the mode.
    click(40, 40);
    EXPECT_EQ(ball->io->direction, 3);
    EXPECT_EQ(Dir_Active(), 0);
    click(11, 11);
    // The carried block is built on top of the ground tile. Being a game placement, it is supplied
    // with variant 1.
    click(30, 30);
    ASSERT_NE(at(0, 1, 0), nullptr);
    EXPECT_FALSE(fixed(at(0, 1, 0)));
    EXPECT_EQ(at(0, 1, 0)->io->variant, 1);
}

TEST_F(Edit, ToolOneReplacesAndKeepsThePiece)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 block\nelem 1 2 1 0 block\n", 0);
    // Tool 1 replaces the clicked element.
    g_scene.tool = 1;
    TrElem *slope = TrCatalogueFind(TY_T_LEJTO, 1);
    put(10, 10, slope);
    put(20, 20, at(1, 1, 1), 0);
    put(30, 30, at(0, 0, 0), 0);
    click(10, 10);
    ASSERT_EQ(Edit_Hand(), slope);
    // The block is swapped in place for the slope with its direction 1, and the slope is fixed in
    // the editor.
    click(20, 20);
    TrElem *made = at(1, 1, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->io->type, TY_T_LEJTO);
    EXPECT_EQ(made->io->direction, 1);
    EXPECT_TRUE(fixed(made));
    EXPECT_EQ(Edit_Hand(), slope) << "the hand keeps the item";
    EXPECT_NE(at(1, 2, 1), nullptr) << "the block above stays";
    // A slope on a ground target is built on top instead.
    click(30, 30);
    ASSERT_NE(at(0, 1, 0), nullptr);
    EXPECT_EQ(at(0, 0, 0)->io->type, TY_T_SIMA);
    EXPECT_EQ(at(0, 1, 0)->io->type, TY_T_LEJTO);
}

TEST_F(Edit, BallClassCycleAndTileToggle)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 start\nelem 1 2 1 0 iron\nelem 0 1 0 0 block\n", 0);
    // Tool 3 cycles classes. The ball goes fixed, then fixed and locked, then supplied with its
    // counter at 1, then fixed again with the counter back at 0.
    g_scene.tool = 3;
    TrElem *ball = at(1, 2, 1);
    put(20, 20, ball);
    click(20, 20);
    EXPECT_TRUE(fixed(ball));
    EXPECT_TRUE(ball->io->flags & EF_DIR_LOCKED) << "fixed -> fixed and locked";
    click(20, 20);
    EXPECT_FALSE(ball->io->flags & EF_DIR_LOCKED);
    EXPECT_FALSE(fixed(ball)) << "then supplied";
    EXPECT_EQ(Supply_Get(TY_G_FEM, 0), 1);
    click(20, 20);
    EXPECT_TRUE(fixed(ball)) << "supplied -> fixed";
    EXPECT_EQ(Supply_Get(TY_G_FEM, 0), 0);
    EXPECT_TRUE(Palya_Current()->flags & PF_MODIFIED);
    EXPECT_EQ(rec().sounds.back(), 20);
    put(30, 30, at(0, 1, 0));
    // A plain block only toggles between fixed and supplied.
    click(30, 30);
    EXPECT_FALSE(fixed(at(0, 1, 0)));
    click(30, 30);
    EXPECT_TRUE(fixed(at(0, 1, 0)));
    put(40, 40, at(2, 0, 2));
    click(40, 40);
    EXPECT_TRUE(fixed(at(2, 0, 2))) << "the ground is never marked";
}

TEST_F(Edit, EditorMagnetTakesTheOppositeKey)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 magnet\n", 0);
    TrElem *magnet = at(1, 1, 1);
    put(20, 20, magnet);
    // The hover records the magnet, and Dir_BeginForHoverMagnet works on that record.
    Edit_Hover(20, 20);
    ASSERT_EQ(Edit_HoverElem(), magnet);
    Dir_BeginForHoverMagnet();
    ASSERT_EQ(Dir_Current(), magnet);
    put(40, 40, Dir_Marker(1));
    click(40, 40);
    // Each key gives its opposite: marker 1 gives direction (1 + 2) mod 4 = 3, and marker 2 gives
    // 4 mod 4 = 0.
    EXPECT_EQ(magnet->io->direction, 3);
    EXPECT_EQ(Dir_Active(), 0);
    Dir_BeginForHoverMagnet();
    put(41, 41, Dir_Marker(2));
    click(41, 41);
    EXPECT_EQ(magnet->io->direction, 0);
    // A click elsewhere only ends the mode.
    Dir_BeginForHoverMagnet();
    // Nothing is at (300, 300). The mode ends and direction 0 is kept.
    click(300, 300);
    EXPECT_EQ(Dir_Active(), 0);
    EXPECT_EQ(magnet->io->direction, 0);
}

// F8 is the editor's: in the game a magnet under the pointer keeps the way the field fixed.
TEST_F(Edit, MagnetKeyIsRefusedInTheGame)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 magnet\n", 1);
    TrElem *magnet = at(1, 1, 1);
    put(20, 20, magnet);
    Edit_Hover(20, 20);
    // In game mode the call starts nothing, so no current element is set and the direction stays
    // 0.
    Dir_BeginForHoverMagnet();
    EXPECT_EQ(Dir_Active(), 0);
    EXPECT_EQ(Dir_Current(), nullptr);
    EXPECT_EQ(magnet->io->direction, 0);
}

TEST_F(Edit, DirectionModeEndsBeyondSeventyPixelsInTheGame)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 start\n", 1);
    Palya_Add(1, 2, 1, 0, TY_G_FEM, 0, 0);
    TrElem *ball = at(1, 2, 1);
    // The arrow is hung under the ball's actor and recorded as its markerActor, so a pick can
    // report it.
    br_actor *arrow = BrActorAllocate(BR_ACTOR_MODEL, nullptr);
    ball->markerActor = arrow;
    BrActorAdd(ball->actor, arrow);
    g_scene.mouseX = 100;
    g_scene.mouseY = 100;
    // Both the click and the mouse hook report (100, 100), the point the distances below are
    // measured from.
    put(100, 100, ball, -1, arrow);
    click(100, 100);
    ASSERT_EQ(Dir_Current(), ball) << "the arrow of a player's ball";
    EXPECT_EQ(rec().sounds.back(), 8);
    // sqrt(60 * 60 + 36 * 36) = sqrt(4896), about 69.97, which is under 70, so the mode stays.
    // (171, 100) is 71 px away and ends it.
    Edit_MouseMove(160, 136);  // 69.97 px
    EXPECT_EQ(Dir_Active(), 1);
    Edit_MouseMove(171, 100);
    EXPECT_EQ(Dir_Active(), 0);
    // Ending the mode leaves the arrow attached under the ball's actor.
    EXPECT_EQ(arrow->parent, ball->actor) << "the arrow is back on its ball";
}

TEST_F(Edit, RightDragOrbitsByHalfTheMove)
{
    field("balls 1\nfloor 3\n", 1);
    // No right press yet, so a move does not orbit.
    Edit_MouseMove(5, 5);
    EXPECT_TRUE(g_scene.orbits.empty());
    Edit_RightPress(10, 10);
    // From (10, 10) the move is (10, -6), and the orbit gets (5, 3): half of x, and half of y with
    // its sign turned. The next move of (-2, 4) gives (-1, -2).
    Edit_MouseMove(20, 4);
    Edit_MouseMove(18, 8);
    Edit_OrbitEnd();
    // After Edit_OrbitEnd a move records nothing more.
    Edit_MouseMove(40, 40);
    ASSERT_EQ(g_scene.orbits.size(), 2u);
    EXPECT_FLOAT_EQ(g_scene.orbits[0].first, 5.0f);
    EXPECT_FLOAT_EQ(g_scene.orbits[0].second, 3.0f);
    EXPECT_FLOAT_EQ(g_scene.orbits[1].first, -1.0f);
    EXPECT_FLOAT_EQ(g_scene.orbits[1].second, -2.0f);
}

TEST_F(Edit, HoverHighlightsWhatTheClickWouldTake)
{
    field("balls 1\nfloor 3\nelem 1 1 1 0 block\n", 0);
    br_material *mats[3];
    TrElem *els[3] = {at(1, 1, 1), at(0, 0, 0), TrCatalogueFind(TY_T_LEJTO, 0)};
    for (int i = 0; i < 3; i++) {
        // Each material starts at ka 0.5 so that a lit value stands out. The elements sit at (10,
        // 10), (20, 10) and (30, 10).
        mats[i] = BrMaterialAllocate(nullptr);
        mats[i]->ka = 0.5f;
        els[i]->actor->material = mats[i];
        put(10 * (i + 1), 10, els[i]);
    }
    Edit_Hover(10, 10);
    // Lighting raises ka by 0.2 in the editor. The game raises a player's piece to 0.9.
    EXPECT_NEAR(mats[0]->ka, 0.7f, 1e-6f) << "above the ground in the editor";
    EXPECT_TRUE(els[0]->io->flags & EF_SELECTED);
    Edit_Hover(10, 10);
    EXPECT_NEAR(mats[0]->ka, 0.7f, 1e-6f) << "the same element again: nothing more";
    Edit_Hover(20, 10);
    EXPECT_FALSE(els[0]->io->flags & EF_SELECTED) << "the old hover loses its light";
    EXPECT_NEAR(mats[1]->ka, 0.5f, 1e-6f) << "the ground is not lit in the editor";
    Edit_Hover(30, 10);
    EXPECT_NEAR(mats[2]->ka, 0.7f, 1e-6f) << "a sample in stock";
    els[2]->io->flags |= EF_OUT_OF_STOCK;
    Edit_Hover(200, 200);
    Edit_Hover(30, 10);
    EXPECT_NEAR(mats[2]->ka, 0.7f, 1e-6f) << "out of stock: not lit";
    // The game lights the player's pieces only.
    TrPlayModeGet()->game = 1;
    Edit_Hover(200, 200);
    Edit_Hover(10, 10);
    EXPECT_NEAR(mats[0]->ka, 0.7f, 1e-6f) << "a fixed block";
    els[0]->io->flags &= ~EF_LEVEL_PART;
    Edit_Hover(200, 200);
    Edit_Hover(10, 10);
    EXPECT_NEAR(mats[0]->ka, 0.9f, 1e-6f);
    // Materials are detached before they are freed, so no actor keeps a pointer to a freed one.
    for (int i = 0; i < 3; i++) {
        els[i]->actor->material = nullptr;
        BrMaterialFree(mats[i]);
    }
}

TEST_F(Edit, HandFollowsTenPixelsAboveTheCursorWhileHidden)
{
    field("balls 1\nfloor 3\n", 0);
    // Static so that the captureless follow lambda can append to it. It is cleared because it
    // outlives each run.
    static std::vector<std::pair<int32_t, int32_t>> follows;
    follows.clear();
    TrEditHooks h{};
    h.pick = fake_pick;
    h.tool = [] { return g_scene.tool; };
    h.cursor = [](int32_t, int32_t) {};
    h.toolbarPress = [](int32_t, int32_t, int) { return 0; };
    // This hook set adds follow and leaves mouse, orbit and isCube unset.
    h.follow = [](br_actor *, int32_t x, int32_t y) { follows.push_back({x, y}); };
    Edit_SetHooks(&h);
    TrElem *item = TrCatalogueFind(TY_T_SIMA, 0);
    put(10, 10, item);
    put(50, 50, at(1, 0, 1), 0);
    click(10, 10);
    ASSERT_EQ(follows.size(), 1u);
    // The follow point is 10 px above the click, (10, 10 - 10).
    EXPECT_EQ(follows[0], std::make_pair(10, 0));
    EXPECT_EQ(Edit_HandModelShown(), 0);
    // Face 0 on (1, 0, 1) puts the piece on top, so the hand model stands at x 1, y 1.
    Edit_Hover(50, 50);
    EXPECT_EQ(Edit_HandModelShown(), 1) << "standing on the place it would go";
    EXPECT_EQ(Edit_HandElem()->io->y, 1);
    EXPECT_EQ(Edit_HandElem()->io->x, 1);
    Edit_HandFollow(60, 60);
    EXPECT_EQ(follows.size(), 1u) << "a shown hand model stays at its place";
    Edit_Hover(90, 90);
    EXPECT_EQ(Edit_HandModelShown(), 0);
    Edit_HandFollow(90, 90);
    // Once hidden again, the hand follows the cursor: (90, 90) gives (90, 80).
    EXPECT_EQ(follows.back(), std::make_pair(90, 80));
}

TEST_F(Edit, CursorCodesByCarriedType)
{
    // Pairs of a carried type and its expected cursor code. Types 20 and 23 share code 4.
    const std::pair<int32_t, int32_t> codes[] = {{0, 2},  {1, 7},  {2, 8},  {3, 9},  {10, 5}, {11, 6},
                                                 {20, 4}, {21, 10}, {22, 12}, {24, 3}, {25, 11}, {23, 4}};
    for (auto [type, code] : codes)
        EXPECT_EQ(Edit_CursorFor(type), code) << type;
}

}  // namespace
