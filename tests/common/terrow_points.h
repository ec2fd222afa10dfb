// Where a script clicks on Terrow's scene to solve the first challenge field with its supplied ball
// and to place a block in the editor, for the runs that drive the main program.
#pragma once

#include <string>

#include <brondel/bractor.h>
#include <brondel/brpixmap.h>

#include "terrow/tredit.h"
#include "terrow/trfield.h"
#include "terrow/trgame.h"
#include "terrow/trpick.h"
#include "terrow/trplay.h"
#include "terrow/trshell.h"
#include "win32/winuser.h"

// The catalogue's groups beside the field, placed about the layout's pair of positions.
void tr_place_catalogue_nodes();

namespace trpoints {

// Where the script clicks, worked out as the game shows its scene: the field and the catalogue
// placed by the game's own code, the camera as the field gives it (and as the script's keys move
// it), each point projected into the 640 x 451 view above the status strip, which is also the
// frame the game's picking reads.
struct Points {
    int ball[2], start[2], marker[2];  // the first challenge: the supplied ball's slot, its start, the arrow
    int block[2], cell[2];             // the editor: the catalogue's block, the top of floor cell (3, 0, 5)
    std::string error;
    int startSample[2] = {}, ballSample[2] = {};  // the editor: the catalogue's start position, its rubber ball
};

inline void plain_look(TrElem *e)
{
    if (e->actor == nullptr)
        e->actor = BrActorAllocate(BR_ACTOR_MODEL, nullptr);
}

struct Scene {
    br_pixelmap view{};
    br_actor *world, *camera, *root, *opaque, *translucent;
    TrSceneRoots roots{};

    Scene()
    {
        view.width = 640;
        view.height = 480 - TR_STATUS_HEIGHT;
        world = BrActorAllocate(BR_ACTOR_NONE, nullptr);
        camera = BrActorAdd(world, BrActorAllocate(BR_ACTOR_CAMERA, nullptr));
        auto *c = static_cast<br_camera *>(camera->type_data);
        c->hither_z = 0.1f;
        c->yon_z = 20.0f;
        c->field_of_view = 7280;
        c->aspect = float(view.width) / float(view.height);
        root = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        opaque = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        translucent = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        // The selection's tree as the set-up builds it: the ball slot, the slopes' parent, five nodes.
        roots.second = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        roots.selection = BrActorAdd(roots.second, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        for (br_actor *&a : roots.selectionParents)
            a = BrActorAdd(roots.selection, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        for (br_actor *&a : roots.nodes)
            a = BrActorAdd(roots.selection, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        *TrSceneRootsGet() = roots;
        TrPlayModeGet()->selectionParents[0] = roots.selectionParents[0];
        TrPlayModeGet()->selectionParents[1] = roots.selectionParents[1];
        TrGetShell()->cameras[0] = camera;
        TrGetShell()->cameras[1] = nullptr;
    }
    ~Scene()
    {
        Edit_Reset();
        Palya_Release();
        TrCatalogueFree();
        *TrSceneRootsGet() = TrSceneRoots{};
        TrPlayModeGet()->selectionParents[0] = TrPlayModeGet()->selectionParents[1] = nullptr;
        TrGetShell()->cameras[0] = nullptr;
        BrActorFree(world);
        TrSetPlayHooks(nullptr);
    }
    void catalogue()
    {
        TrCatalogueParents p{};
        p.ballSlot = roots.selectionParents[0];
        p.selection = roots.selectionParents[1];
        for (int i = 0; i < 5; i++)
            p.nodes[i] = roots.nodes[i];
        TrCatalogueBuild(&p);
    }
    // A point in an actor's frame on the view; false when it is not on it.
    bool project(br_actor *actor, const float p[3], int out[2]) const
    {
        int32_t x = -1, y = -1;
        if (!View_ProjectXY(actor, p, &x, &y, camera, const_cast<br_pixelmap *>(&view)))
            return false;
        out[0] = x;
        out[1] = y;
        return x >= 0 && x < view.width && y >= 0 && y < view.height;
    }
};

// The editor: a new field, the camera reset, every sample shown in the editor's layout.
inline void editor_points(Points &pt)
{
    TrPlayHooks h{};
    h.lookMake = plain_look;
    TrSetPlayHooks(&h);
    Scene s;
    TrPlayModeGet()->game = 0;
    s.catalogue();
    Palya_Install(Palya_New(), s.opaque, s.translucent, s.root);
    TrCatalogueLayoutEditor();
    tr_place_catalogue_nodes();
    TrCameraFromField();
    TrCameraKeyWith(TR_KEY_CAMERA_RESET, 0, 0);
    const float origin[3] = {0, 0, 0};
    const struct {
        int32_t type;
        int *at;
        const char *what;
    } samples[] = {{TY_T_SIMA, pt.block, "block"}, {TY_T_INDITO, pt.startSample, "start position"},
                   {TY_G_UVEG, pt.ballSample, "rubber ball"}};
    for (const auto &c : samples) {
        const TrElem *e = TrCatalogueFind(c.type, 0);
        if (e == nullptr || !s.project(e->actor, origin, c.at))
            pt.error += std::string("the catalogue's ") + c.what + " is off the view; ";
    }
    const float top[3] = {0.05f + 0.1f * 3, 0.0f, 0.05f + 0.1f * 5};
    if (!s.project(s.root, top, pt.cell))
        pt.error += "the floor cell is off the view; ";
}

// `stepsBack`: the script's PageDown presses on the field before its first click there.
inline Points click_points(const std::string &fieldPath, int stepsBack)
{
    Points pt{};
    TrPlayHooks h{};
    h.lookMake = plain_look;
    TrSetPlayHooks(&h);
    // The solution: the field file holds its supplied ball where it solves the field, turned the way
    // it must roll; the game hands it to the player instead.
    TrPalya *solution = Palya_FOpenLoad(fieldPath.c_str());
    if (solution == nullptr)
        return {{}, {}, {}, {}, {}, "cannot read " + fieldPath};
    const EIo *ball = nullptr;
    for (int32_t i = 0; i < solution->count; i++) {
        const EIo *io = solution->elements[i]->io;
        if ((io->flags & EF_BALL) && !(io->flags & EF_LEVEL_PART))
            ball = io;
    }
    if (ball == nullptr) {
        Palya_Free(solution);
        return {{}, {}, {}, {}, {}, "no supplied ball in " + fieldPath};
    }
    const EIo sol = *ball;
    Palya_Free(solution);
    {
        Scene s;
        TrPlayModeGet()->game = 1;
        s.catalogue();
        if (Palya_Replace(fieldPath.c_str(), s.opaque, s.translucent, s.root) != 1)
            return {{}, {}, {}, {}, {}, "cannot install " + fieldPath};
        TrCatalogueLayoutGame();
        tr_place_catalogue_nodes();
        TrCameraFromField();
        for (int i = 0; i < stepsBack; i++)
            TrCameraKeyWith(VK_NEXT, 0, 0);
        const float origin[3] = {0, 0, 0};
        const TrElem *sample = TrCatalogueFind(sol.type, 0);
        if (sample == nullptr || !s.project(sample->actor, origin, pt.ball))
            pt.error += "the ball's slot is off the view; ";
        // The top face's centre of the start cell under the ball.
        const float top[3] = {0.05f + 0.1f * sol.x, 0.055f * float(sol.y - 1), 0.05f + 0.1f * sol.z};
        if (!s.project(s.root, top, pt.start))
            pt.error += "the start cell is off the view; ";
        // The ball as the game places it there, and the arrow of its direction about it.
        TrElem *placed = Elem_New(sol.x, sol.y, sol.z, TR_DIR_UNSET, sol.type, EF_BALL);
        plain_look(placed);
        BrActorAdd(s.opaque, placed->actor);
        Palya_Place(placed, 1);
        Dir_Begin(placed);
        const TrElem *arrow = Dir_Marker(sol.direction);
        if (arrow == nullptr || !s.project(arrow->actor, origin, pt.marker))
            pt.error += "the direction's arrow is off the view; ";
        Dir_End(placed);
        Edit_Reset();
        BrActorRemove(placed->actor);
        BrActorFree(placed->actor);
        placed->actor = nullptr;
        Elem_Free(placed);
    }
    editor_points(pt);
    return pt;
}

inline std::string xy(const int p[2])
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]);
}

}  // namespace trpoints
