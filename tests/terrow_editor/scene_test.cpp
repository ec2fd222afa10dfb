// The mouse on the software-rendered scene with real picks: one shipped field of each list is solved
// by carrying its supplied pieces onto their places, turning the balls through the direction markers
// and pressing the start button, all by window points; then the run (fast) must sink the balls.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <brondel/bractor.h>
#include <brondel/brscene.h>

#include "fixture.h"
#include "pannix/ffpack.h"
#include "playtest.h"
#include "terrow/tredit.h"
#include "terrow/trpick.h"
#include "terrow/trtoolbar.h"

namespace {

using playtest::rec;

constexpr int kW = 640, kH = 451;

class Scene : public trtest::Brondel {
protected:
    void SetUp() override
    {
        trtest::Brondel::SetUp();
        load_all();
        PlatSetVirtualClock(TRUE);
        rec() = playtest::Record{};
        static PhReporter quiet{[](const char *, const char *, unsigned) { return 1; }, [](int) {}};
        Phys_SetReporter(&quiet);
        TrPlayHooks h = playtest::recording_hooks();
        TrSetPlayHooks(&h);
        TrInstallLookHooks();
        *TrPlayModeGet() = TrPlayMode{1, 0, 0, 0, 1, nullptr, {nullptr, nullptr}};
        *TrSimGet() = TrSimState{};
        TrSimGet()->paused = 1;
        view = BrPixelmapAllocate(BR_PMT_RGB_565, kW, kH, nullptr, 0);
        view->origin_x = kW / 2;
        view->origin_y = kH / 2;
        world = BrActorAllocate(BR_ACTOR_NONE, nullptr);
        camera = BrActorAdd(world, BrActorAllocate(BR_ACTOR_CAMERA, nullptr));
        auto *c = static_cast<br_camera *>(camera->type_data);
        c->type = BR_CAMERA_PERSPECTIVE_CENTRED;
        c->hither_z = 0.1f;
        c->yon_z = 20.0f;
        c->field_of_view = 7280;
        c->aspect = float(kW) / float(kH);
        root = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        opaque = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        translucent = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        pack = FFOpenPack(VOK_BIN_DIR "/trb", 0);
        ASSERT_NE(pack, nullptr);
        FFSetCurrentPack(pack);
        TrButtonHooks t{};
        t.key = [](int32_t k) {
            if (k == TR_KEY_START)
                TrRunKeyStart();
            else if (k == TR_KEY_STOP)
                TrRunKeyStop();
        };
        TrToolbarSetHooks(&t);
        TrToolbarSetPresent([](const TrButton *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {});
        ASSERT_EQ(TrToolbarCreate(), TR_BTN_COUNT);
    }
    void TearDown() override
    {
        Edit_Reset();
        if (TrSimGet()->runActive)
            TrRunKeyStop();
        Palya_Release();
        TrActionFreeAll();
        TrCatalogueFree();
        TrToolbarDestroy();
        TrToolbarSetHooks(nullptr);
        TrToolbarSetPresent(nullptr);
        FFSetCurrentPack(nullptr);
        FFClosePack(pack);
        PickReset();
        BrActorFree(world);
        BrPixelmapFree(view);
        TrSetPlayHooks(nullptr);
        trtest::Brondel::TearDown();
    }

    // The mouse as the window procedure moves and clicks it.
    static void mouse_click(int32_t x, int32_t y)
    {
        Edit_Hover(x, y);
        Edit_MouseMove(x, y);
        Edit_LeftPress(x, y);
        Edit_LeftRelease(x, y);
    }

    // A window point near where `point` (in `actor`'s frame) shows, at which the pick finds `want`.
    bool point_on(br_actor *actor, const float point[3], const TrElem *want, int32_t *px, int32_t *py)
    {
        int32_t sx = 0, sy = 0;
        if (!View_ProjectXY(actor, point, &sx, &sy, camera, view))
            return false;
        for (int r = 0; r <= 8; r++)
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r)
                        continue;
                    if (Edit_ElemOfActor(Edit_PickActor(sx + dx, sy + dy)) == want) {
                        *px = sx + dx;
                        *py = sy + dy;
                        return true;
                    }
                }
        return false;
    }

    // The top of an element's cell, in the field root's frame.
    bool top_of(const TrElem *e, int32_t *x, int32_t *y)
    {
        const float p[3] = {0.1f * e->io->x + 0.05f, 0.055f * e->io->y - 0.002f, 0.1f * e->io->z + 0.05f};
        return point_on(root, p, e, x, y);
    }

    // Turns a ball to `key` with the mouse: its arrow opens the direction mode, a marker sets it.
    void turn_ball(TrElem *ball, int32_t key)
    {
        if (!Dir_Active()) {
            ASSERT_NE(ball->markerActor, nullptr);
            const float tip[3] = {0, 0, 0};
            int32_t x, y;
            ASSERT_TRUE(point_on(ball->markerActor, tip, ball, &x, &y)) << "the arrow of a ball";
            Edit_Hover(x, y);
            if (!Dir_Active())
                mouse_click(x, y);
        }
        ASSERT_EQ(Dir_Current(), ball);
        TrElem *marker = Dir_Marker(key);
        ASSERT_NE(marker->actor, nullptr);
        const float centre[3] = {0, 0, 0};
        int32_t x, y;
        ASSERT_TRUE(point_on(marker->actor, centre, marker, &x, &y)) << "marker " << key;
        mouse_click(x, y);
        EXPECT_EQ(ball->io->direction, key);
        EXPECT_EQ(Dir_Active(), 0);
    }

    void solve(const std::string &path)
    {
        SCOPED_TRACE(path);
        // The solution: the field as stored, with its supplied pieces where they belong.
        TrPalya *stored = Palya_FOpenLoad(path.c_str());
        ASSERT_NE(stored, nullptr);
        std::vector<EIo> pieces, turned;
        for (int32_t i = 0; i < stored->count; i++) {
            const EIo &io = *stored->elements[i]->io;
            if (!(io.flags & EF_LEVEL_PART))
                pieces.push_back(io);
            else if ((io.flags & EF_BALL) && !(io.flags & EF_DIR_LOCKED))
                turned.push_back(io);
        }
        Palya_Free(stored);
        std::sort(pieces.begin(), pieces.end(), [](const EIo &a, const EIo &b) { return a.y < b.y; });

        ASSERT_EQ(Palya_Replace(path.c_str(), opaque, translucent, root), 1);
        TrCatalogueBuild(nullptr);
        TrCatalogueShowSupplied();
        TrPlaceFieldCamera(camera, Palya_Current());
        PickInit(world, camera, view, 0);

        for (const EIo &p : pieces) {
            TrElem *item = TrCatalogueFind(p.type, p.direction);
            ASSERT_NE(item, nullptr) << p.type;
            ASSERT_GT(Supply_Get(p.type, p.direction), 0);
            // The catalogue stands in a view of its own: its click is taken at the sample.
            Edit_SampleClick(item);
            ASSERT_EQ(Edit_Hand(), item);
            TrElem *below = Palya_FindCell(Palya_Current(), p.x, p.y - 1, p.z);
            ASSERT_NE(below, nullptr);
            int32_t x, y;
            ASSERT_TRUE(top_of(below, &x, &y)) << "the top of " << p.x << "," << p.y - 1 << "," << p.z;
            mouse_click(x, y);
            TrElem *made = Palya_FindCell(Palya_Current(), p.x, p.y, p.z);
            ASSERT_NE(made, nullptr) << (rec().texts.empty() ? "" : rec().texts.back());
            EXPECT_EQ(made->io->type, p.type);
            EXPECT_EQ(Edit_Hand(), nullptr);
            if (p.flags & EF_BALL)
                turn_ball(made, p.direction);
        }
        for (const EIo &b : turned)
            turn_ball(Palya_FindCell(Palya_Current(), b.x, b.y, b.z), b.direction);
        ASSERT_EQ(Palya_AllDirectionsSet(), 1);
        // Start: the toolbar's button under the mouse.
        const TrButton *start = TrToolbarButton(TR_BTN_START);
        mouse_click(start->hitX + start->hitW / 2, start->hitY + start->hitH / 2);
        ASSERT_EQ(TrSimGet()->runActive, 1) << (rec().texts.empty() ? "" : rec().texts.back());
        for (int i = 0; i < 20000 && rec().victories == 0 && TrSimGet()->runActive; i++) {
            PlatAdvanceClock(40);
            TrRunFrame();
        }
        EXPECT_EQ(rec().victories, 1) << "solved with the mouse";
        EXPECT_EQ(TrSimGet()->runActive, 0) << "the solved run stopped itself";
    }

    br_pixelmap *view = nullptr;
    br_actor *world = nullptr, *camera = nullptr, *root = nullptr, *opaque = nullptr, *translucent = nullptr;
    FFPACKHANDLE *pack = nullptr;
};

// The editor builds beside a block by the face the mouse is over; the hand model, shown on the place
// it proposes, never takes the pick from the block behind it.
TEST_F(Scene, EditorBuildsOnTheSideUnderTheMouse)
{
    TrPlayModeGet()->game = 0;
    TrPalya *f = Palya_New();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Palya_Install(f, opaque, translucent, root), 1);
    TrCatalogueBuild(nullptr);
    TrPlaceFieldCamera(camera, Palya_Current());
    PickInit(world, camera, view, 0);
    TrElem *block = Palya_Add(2, 1, 2, 0, TY_T_SIMA, 1, 0);
    ASSERT_NE(block, nullptr);
    TrElem *item = TrCatalogueFind(TY_T_SIMA, 0);
    TrToolSelect(0);
    Edit_TakeInHand(item, 1);
    // A point on the block's side towards the camera (+x or -z, whichever shows).
    struct Face {
        float p[3];
        int32_t x, y, z;
    } faces[] = {{{0.299f, 0.03f, 0.25f}, 3, 1, 2}, {{0.25f, 0.03f, 0.201f}, 2, 1, 1},
                 {{0.201f, 0.03f, 0.25f}, 1, 1, 2}, {{0.25f, 0.03f, 0.299f}, 2, 1, 3}};
    int built = 0;
    for (const Face &fc : faces) {
        int32_t x, y;
        if (!point_on(root, fc.p, block, &x, &y))
            continue;
        const int32_t side = Edit_ChooseSide(block, TY_T_SIMA, x, y);
        int32_t dx, dy, dz;
        Palya_SideOffset(side, &dx, &dy, &dz);
        if (dy != 0 || 2 + dx != fc.x || 2 + dz != fc.z)
            continue;  // this side does not face the camera
        Edit_Hover(x, y);
        ASSERT_EQ(Edit_HandModelShown(), 1);
        EXPECT_EQ(Edit_ElemOfActor(Edit_PickActor(x, y)), block) << "the hand model is not picked";
        mouse_click(x, y);
        TrElem *made = Palya_FindCell(Palya_Current(), fc.x, fc.y, fc.z);
        ASSERT_NE(made, nullptr) << "beside the block at " << fc.x << "," << fc.z;
        EXPECT_TRUE(made->io->flags & EF_LEVEL_PART);
        built++;
    }
    EXPECT_GE(built, 1);
    EXPECT_EQ(Edit_Hand(), item);
}

// A field whose every element claims to be debris of a run: read, it is a field like any other; the
// editor's hover and hand survive a save, the file holds every element, and debris of this moment
// leaves the scene with the element.
TEST_F(Scene, FieldFlaggedAsDebrisIsSavedAndReloadedWhole)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("scene_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string flagged = (dir / "flagged.trl").string(), saved = (dir / "saved.trl").string();
    TrPalya *made = Palya_NewEmpty();
    for (int32_t z = 0; z < 4; z++)
        for (int32_t x = 0; x < 4; x++)
            Palya_AddElem(made, Elem_New(x, 0, z, 0, TY_T_SIMA, EF_NOT_BALL | EF_LEVEL_PART | EF_RUN_MADE));
    Palya_AddElem(made, Elem_New(1, 1, 1, 0, TY_T_INDITO, EF_NOT_BALL | EF_LEVEL_PART | EF_RUN_MADE | EF_SELECTED));
    Palya_AddElem(made, Elem_New(1, 2, 1, 2, TY_G_FEM, EF_BALL | EF_LEVEL_PART | EF_RUN_MADE | EF_SUNK));
    made->ballsNeeded = 1;
    // The module's writer leaves debris out: the file is written here word by word.
    {
        std::string bytes;
        auto u32 = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; i++)
                bytes += char(v >> (8 * i));
        };
        u32(TRL_MAGIC);
        u32(TRL_VERSION);
        u32(uint32_t(made->count));
        for (int32_t i = 0; i < made->count; i++) {
            const EIo &io = *made->elements[i]->io;
            for (int32_t w : {io.x, io.y, io.z, io.direction, io.type, io.variant, int32_t(io.flags)})
                u32(uint32_t(w));
        }
        u32(1);
        FILE *f = fopen(flagged.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    Palya_Free(made);

    TrPlayModeGet()->game = 0;
    ASSERT_EQ(Palya_Replace(flagged.c_str(), opaque, translucent, root), 1);
    TrPalya *field = Palya_Current();
    ASSERT_EQ(field->count, 18);
    TrCatalogueBuild(nullptr);
    TrPlaceFieldCamera(camera, field);
    PickInit(world, camera, view, 0);
    TrElem *ball = Palya_FindCell(field, 1, 2, 1);
    ASSERT_NE(ball, nullptr);
    int32_t x, y;
    ASSERT_TRUE(top_of(Palya_FindCell(field, 3, 0, 3), &x, &y));
    Edit_Hover(x, y);
    TrToolSelect(1);
    Edit_TakeInHand(ball, 1);

    // Debris of this moment, shown in the scene.
    Field_SuppressChangeMark(1);
    TrElem *debris = Elem_New(-1, -1, -1, 0, TrDebrisType(TY_T_SIMA), EF_RUN_MADE);
    Palya_AddElem(field, debris);
    Field_SuppressChangeMark(0);
    TrPlayHooksGet()->lookMake(debris);
    Palya_Reattach(debris);
    ASSERT_NE(debris->actor, nullptr);
    br_actor *debrisActor = debris->actor;

    ASSERT_EQ(Palya_SaveCurrent(saved.c_str()), 1);
    EXPECT_EQ(field->count, 18);
    for (int32_t i = 0; i < field->count; i++)
        EXPECT_NE(field->elements[i]->actor, nullptr);
    for (br_actor *parent : {opaque, translucent})
        for (br_actor *a = parent->children; a != nullptr; a = a->next)
            EXPECT_NE(a, debrisActor) << "the debris went with its actor";
    Edit_Hover(x, y);
    Edit_MouseMove(x + 3, y);
    Edit_ReleaseHand(1);
    Edit_Hover(x, y);

    TrPalya *back = Palya_FOpenLoad(saved.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 18);
    EXPECT_EQ(back->ballsNeeded, 1);
    for (int32_t i = 0; i < back->count; i++)
        EXPECT_EQ(back->elements[i]->io->flags & ~(EF_CLASS_MASK | EF_LEVEL_PART), 0u);
    Palya_Free(back);
    Edit_Reset();
    ASSERT_EQ(Palya_Replace(saved.c_str(), opaque, translucent, root), 1);
    EXPECT_EQ(Palya_Current()->count, 18);
    std::filesystem::remove_all(dir);
}

// Fields whose elements carry any flags at all, through what the game does with a field: opened,
// run a while, its position and the field saved, opened again from the saves and closed. Every
// actor and its link goes with its element (the leak check at the end sees any that stays).
TEST_F(Scene, FieldsWithRandomFlagsOpenRunSaveAndClose)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("flags_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string crafted = (dir / "crafted.trl").string(), field = (dir / "field.trl").string(),
                      position = (dir / "position.trs").string();
    uint64_t rng = 0x9E3779B97F4A7C15ull;
    auto next = [&rng] {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(rng >> 32);
    };
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE(round);
        std::string bytes;
        auto u32 = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; i++)
                bytes += char(v >> (8 * i));
        };
        const int32_t types[] = {TY_T_SIMA, TY_T_MAGNES, TY_T_CEL, TY_T_SZOGES, TY_T_INDITO};
        const int32_t balls[] = {TY_G_FEM, TY_G_GUMI, TY_G_BOMBA, TY_G_UVEG};
        u32(TRL_MAGIC);
        u32(TRL_VERSION);
        u32(36 + 12);
        for (int32_t i = 0; i < 36; i++)
            for (int32_t w : {i % 6, 0, i / 6, int32_t(next() % 4), types[next() % 5], 0, int32_t(next())})
                u32(uint32_t(w));
        for (int32_t i = 0; i < 12; i++)
            for (int32_t w : {i % 6, 1, i / 2, int32_t(next() % 4), balls[next() % 4], 0, int32_t(next())})
                u32(uint32_t(w));
        u32(2);
        FILE *f = fopen(crafted.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);

        TrPlayModeGet()->game = round % 2;
        ASSERT_EQ(Palya_Replace(crafted.c_str(), opaque, translucent, root), 1);
        // The game takes the supplied pieces back to the supply; the editor keeps them.
        const int32_t shown = Palya_Current()->count;
        if (round % 2 == 0)
            ASSERT_EQ(shown, 48);
        ASSERT_EQ(Sim_Start(), 1);
        for (uint32_t t = 25; t <= 2000; t += 25)
            Sim_Advance(t);
        ASSERT_EQ(Palya_SaveCurrentUser(position.c_str()), 1);
        ASSERT_EQ(Palya_SaveCurrent(field.c_str()), 1);
        Sim_Stop();
        ASSERT_EQ(Palya_Replace(field.c_str(), opaque, translucent, root), 1);
        EXPECT_EQ(Palya_Current()->count, shown);
        Palya_LoadCurrentUser(position.c_str());
        Palya_Release();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Scene, OneShippedFieldOfEachListSolvedWithTheMouse)
{
    for (const char *name : {"Demo_Ea", "Stand_Bl", "Ch_Ac", "Hard_De", "Extra_Cr"}) {
        rec() = playtest::Record{};
        solve(std::string(VOK_BIN_DIR "/fw/Fields/") + name + ".trl");
        if (TrSimGet()->runActive)
            TrRunKeyStop();
        TrButtonSetState(TrToolbarButton(TR_BTN_START), 0);  // the stop's release of the button
        Edit_Reset();
    }
}

}  // namespace

// The four direction markers round a ball: each stands out on its own side and points that way, the
// way the ball rolls off once it takes that marker's key (0 -z, 1 -x, 2 +z, 3 +x), whichever way
// the ball faces now.
TEST_F(Scene, DirectionMarkersPointTheWayEachSets)
{
    TrPlayModeGet()->game = 0;
    TrPalya *f = Palya_New();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Palya_Install(f, opaque, translucent, root), 1);
    TrCatalogueBuild(nullptr);
    TrElem *ball = Palya_Add(4, 1, 4, 1, TY_G_FEM, 1, 0);
    ASSERT_NE(ball, nullptr);
    const float way[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    for (int32_t facing = 0; facing < 4; facing++) {
        ball->io->direction = facing;
        Palya_Place(ball, 1);
        Dir_Begin(ball);
        br_matrix34 toWorld;
        BrActorToActorMatrix34(&toWorld, ball->actor, world);
        br_vector3 centre, o = {{0, 0, 0}};
        BrMatrix34ApplyP(&centre, &o, &toWorld);
        for (int32_t key = 0; key < 4; key++) {
            TrElem *marker = Dir_Marker(key);
            ASSERT_NE(marker, nullptr);
            ASSERT_NE(marker->actor, nullptr);
            BrActorToActorMatrix34(&toWorld, marker->actor, world);
            // The arrow model points along +z: its tail and tip in the world.
            const br_vector3 tailLocal = {{0, 0, -0.03f}}, tipLocal = {{0, 0, 0.03f}};
            br_vector3 tail, tip;
            BrMatrix34ApplyP(&tail, &tailLocal, &toWorld);
            BrMatrix34ApplyP(&tip, &tipLocal, &toWorld);
            const float side[2] = {(tail.v[0] + tip.v[0]) / 2 - centre.v[0], (tail.v[2] + tip.v[2]) / 2 - centre.v[2]};
            const float points[2] = {tip.v[0] - tail.v[0], tip.v[2] - tail.v[2]};
            EXPECT_GT(side[0] * way[key][0] + side[1] * way[key][1], 0.0f) << "marker " << key << ", ball facing " << facing;
            EXPECT_GT(points[0] * way[key][0] + points[1] * way[key][1], 0.0f)
                << "marker " << key << " points its way, ball facing " << facing;
        }
        Dir_End(ball);
    }
}

// The supply tool's cycle (supplied, fixed, fixed and locked, supplied again): after each step the
// ball's arrow wears its class's look, in the field and in the picture.
TEST_F(Scene, BallArrowFollowsItsClassThroughTheSupplyCycle)
{
    TrPlayModeGet()->game = 0;
    TrPalya *f = Palya_New();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Palya_Install(f, opaque, translucent, root), 1);
    TrCatalogueBuild(nullptr);
    TrElem *start = Palya_Add(4, 1, 4, 0, TY_T_INDITO, 1, 0);
    TrElem *ball = Palya_Add(4, 2, 4, 1, TY_G_FEM, 1, 0);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(ball, nullptr);
    // As a ball placed with the build tool: made supplied, its look refreshed.
    Edit_MakeSupplied(ball);
    TrPlayHooksGet()->lookRefresh(ball);
    ASSERT_EQ(ball->io->flags & EF_LEVEL_PART, 0u);
    TrPlaceFieldCamera(camera, Palya_Current());
    br_pixelmap *depth = BrPixelmapMatch(view, BR_PM_USE_DEPTH_16);
    // The mean colour of the arrow's pixels: those that change when the arrow is hidden.
    auto arrow_colour = [&](uint32_t &r, uint32_t &g, uint32_t &b) {
        auto shot = [&] {
            BrPixelmapFill(view, 0);
            BrPixelmapFill(depth, 0xFFFFFFFF);
            BrZbSceneRender(world, camera, view, depth);
            const auto *px = static_cast<const uint16_t *>(view->pixels);
            return std::vector<uint16_t>(px, px + size_t(view->row_bytes / 2) * kH);
        };
        const std::vector<uint16_t> with = shot();
        const br_uint_8 was = ball->markerActor->type;
        ball->markerActor->type = BR_ACTOR_NONE;
        for (br_actor *c = ball->markerActor->children; c != nullptr; c = c->next)
            c->type = BR_ACTOR_NONE;
        const std::vector<uint16_t> without = shot();
        ball->markerActor->type = was;
        for (br_actor *c = ball->markerActor->children; c != nullptr; c = c->next)
            c->type = BR_ACTOR_MODEL;
        uint64_t n = 0, sr = 0, sg = 0, sb = 0;
        for (size_t i = 0; i < with.size(); i++)
            if (with[i] != without[i]) {
                n++;
                sr += (with[i] >> 11) * 255 / 31;
                sg += ((with[i] >> 5) & 63) * 255 / 63;
                sb += (with[i] & 31) * 255 / 31;
            }
        ASSERT_GT(n, 20u) << "the arrow shows";
        r = uint32_t(sr / n), g = uint32_t(sg / n), b = uint32_t(sb / n);
    };
    std::vector<std::array<uint32_t, 3>> seen;
    const int32_t classes[] = {1, 2, 0};
    for (int32_t step = 0; step <= 3; step++) {
        SCOPED_TRACE(step);
        if (step > 0)
            Edit_CycleBall(ball);
        const int32_t cls = step == 0 ? 0 : classes[step - 1];
        const TrLook *look = Look_Find(TY_MARKER_ARROW, cls);
        ASSERT_NE(look, nullptr);
        const br_actor *arrow = ball->markerActor;
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->material->colour_map, look->material->colour_map) << "class " << cls;
        EXPECT_FLOAT_EQ(arrow->material->ka, look->lighting[0]);
        std::array<uint32_t, 3> c{};
        arrow_colour(c[0], c[1], c[2]);
        seen.push_back(c);
    }
    // Supplied, fixed and locked look apart; supplied again looks as at first.
    auto apart = [](const std::array<uint32_t, 3> &a, const std::array<uint32_t, 3> &b) {
        return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2]));
    };
    EXPECT_GT(apart(seen[0], seen[1]), 30);
    EXPECT_GT(apart(seen[1], seen[2]), 30);
    EXPECT_GT(apart(seen[0], seen[2]), 30);
    EXPECT_LE(apart(seen[0], seen[3]), 6);
    BrPixelmapFree(depth);
}

// A button that waits for an empty hand (here the start button) leaves the piece in the hand and the
// status line says what to do; on empty space the hand empties and the button works again.
TEST_F(Scene, AButtonThatWaitsForAnEmptyHandSaysSo)
{
    ASSERT_EQ(Palya_Replace(VOK_BIN_DIR "/fw/Fields/Ch_Fi.trl", opaque, translucent, root), 1);
    TrCatalogueBuild(nullptr);
    TrCatalogueShowSupplied();
    TrPlaceFieldCamera(camera, Palya_Current());
    PickInit(world, camera, view, 0);
    TrElem *item = TrCatalogueFind(TY_G_FEM, 0);
    ASSERT_NE(item, nullptr);
    ASSERT_GT(Supply_Get(TY_G_FEM, 0), 0);
    Edit_SampleClick(item);
    ASSERT_EQ(Edit_Hand(), item);
    const TrButton *start = TrToolbarButton(TR_BTN_START);
    rec().texts.clear();
    mouse_click(start->hitX + start->hitW / 2, start->hitY + start->hitH / 2);
    EXPECT_EQ(Edit_Hand(), item) << "the piece stays in the hand";
    EXPECT_EQ(TrSimGet()->runActive, 0);
    ASSERT_FALSE(rec().texts.empty());
    EXPECT_EQ(rec().texts.back(), "Put the piece down first (click an empty place)");
}
