// The world of a run: the host seam, build from the field, the level grid, tear-down, the field's
// wall test and the balls' energy. The object queries are in phquery.cpp, the placement helpers in
// phplace.cpp.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <emmintrin.h>

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include <brondel/bractor.h>
#include <brondel/brmodel.h>

#include "phpairs.h"
#include "phpass.h"
#include "phutil.h"
#include "terrow/phys/phmsg.h"
#include "terrow/phys/phobj.h"

namespace {
// What the queries answer for before any world is built: an empty world.
PhWorld g_noWorld;  // process-wide stand-in, never built
}  // namespace
PhWorld *phys_detail::g_world = &g_noWorld;

namespace {

void builtin_render_style(TrElem *e, int style)
{
    if (e != nullptr && e->actor != nullptr)
        e->actor->render_style = static_cast<br_uint_8>(style);
}

br_model *builtin_ball_model(TrElem *e) { return e != nullptr && e->actor != nullptr ? e->actor->model : nullptr; }

int builtin_read_matrix(TrElem *e, float rows[9])
{
    if (e == nullptr || e->actor == nullptr || e->actor->t.type != BR_TRANSFORM_MATRIX34)
        return 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            rows[r * 3 + c] = e->actor->t.t.mat.m[r][c];
    return 1;
}

void builtin_write_actor(TrElem *e, const float view[3], const float *rows)
{
    if (e == nullptr || e->actor == nullptr)
        return;
    br_actor *a = e->actor;
    if (a->t.type != BR_TRANSFORM_MATRIX34) {
        // Only a matrix transform can take rows and a position; start it from the identity.
        a->t.type = BR_TRANSFORM_MATRIX34;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                a->t.t.mat.m[r][c] = r == c ? 1.0f : 0.0f;
    }
    if (rows != nullptr)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                a->t.t.mat.m[r][c] = rows[r * 3 + c];
    for (int c = 0; c < 3; c++)
        a->t.t.mat.m[3][c] = view[c];
}

const PhHost k_builtin{builtin_render_style, builtin_ball_model, nullptr, builtin_read_matrix,
                       builtin_write_actor, nullptr};
// Process-wide: one 3D side and one game show every world, and one log path serves them.
PhHost g_host = k_builtin;
std::string g_log_path = "Terrow.log";

// Every head cleared; the grid and the removed list are kept.
void empty_lists()
{
    PhWorld &w = phys_detail::world();
    w.objects = w.gridTiles = w.finished = nullptr;
    w.balls = nullptr;
    w.ballsInSlots = false;  // no ball is left to hold one
    w.goals = nullptr;
    w.slopes = nullptr;
    w.magnets = nullptr;
    w.tracedBall = nullptr;
}

// Positions are floats and neighbour cells are found by adding 1: a piece farther out than the
// floats count cells exactly gets no object.
bool cell_in_reach(const EIo &io)
{
    const int32_t reach = 1 << 24;
    for (int32_t c : {io.x, io.y, io.z})
        if (c < -reach || c > reach)
            return false;
    return true;
}

PhElem *make_object(TrElem *e, int32_t i)
{
    int32_t type = e->io->type;
    switch (type) {
    case TY_G_FEM:
    case TY_G_GUMI:
    case TY_G_BOMBA:
    case TY_G_UVEG:
        return new (std::nothrow) PhBall(e, i);
    case TY_T_LEJTO:
        return new (std::nothrow) PhSlope(e, i);
    case TY_T_SAROK:
        return new (std::nothrow) PhCorner(e, i);
    case TY_T_SIMA:
    case TY_T_TALAJ:
    case TY_T_INDITO:
        if (e->io->y < 1)
            return new (std::nothrow) PhGroundTile(e, i);
        return new (std::nothrow) PhTile(e, i);
    case TY_T_MAGNES:
        return new (std::nothrow) PhMagnet(e, i);
    case TY_T_SZOGES:
        return new (std::nothrow) PhSpiked(e, i);
    case TY_T_CEL:
        return new (std::nothrow) PhGoal(e, i);
    default: {
        PhText t;
        t << PHMSG_ILLEGAL_TYPE << static_cast<int16_t>(type);
        Phys_Warning(t.Text());
        return nullptr;
    }
    }
}

}  // namespace

PhHost Phys_SetHost(const PhHost *host)
{
    PhHost old = g_host;
    g_host = host != nullptr ? *host : k_builtin;
    phys_detail::g_actorWriter = g_host.writeActor;
    phys_detail::g_builtinWriter = g_host.writeActor == builtin_write_actor;
    return old;
}

const PhHost &Phys_Host() { return g_host; }

// Process-wide, as the host they follow.
void (*phys_detail::g_actorWriter)(TrElem *, const float[3], const float *) = builtin_write_actor;
bool phys_detail::g_builtinWriter = true;

void Phys_SetLogPath(const char *path) { g_log_path = path != nullptr ? path : "Terrow.log"; }

TrElem **Grid_Build(TrPalya *field)
{
    PhWorld &w = phys_detail::world();
    w.cells = nullptr;
    w.sizeX = w.sizeY = w.sizeZ = 0;
    w.sizeXf = w.sizeZf = 0;
    w.layerStride = 0;
    const int32_t sx = field->extentX, sy = field->extentY, sz = field->extentZ;
    if (sx < 0 || sy < 0 || sz < 0)
        return nullptr;
    // Slots and the layer stride are indexed in 32 bits: a larger grid is refused like a failed
    // allocation rather than allocated and then indexed past its end.
    const int64_t layer = int64_t(sx) * sz;
    const bool fits = layer <= INT32_MAX && layer * sy <= INT32_MAX;
    const size_t n = fits ? size_t(layer * sy) : 0;
    TrElem **cells = fits ? static_cast<TrElem **>(calloc(n > 0 ? n : 1, sizeof(TrElem *))) : nullptr;
    if (cells == nullptr) {
        Phys_Warning(PHMSG_NO_GRID_MEMORY);
        return nullptr;
    }
    w.cells = cells;
    w.sizeX = sx;
    w.sizeY = sy;
    w.sizeZ = sz;
    w.sizeXf = static_cast<float>(sx);
    w.sizeZf = static_cast<float>(sz);
    w.layerStride = sx * sz;
    for (int32_t i = 0; i < field->count; i++) {
        TrElem *e = field->elements[i];
        if (e != nullptr && (e->io->flags & EF_NOT_BALL) && g_host.renderStyle != nullptr)
            g_host.renderStyle(e, 4);
    }
    return cells;
}

void Grid_Free()
{
    PhWorld &w = phys_detail::world();
    free(w.cells);
    w.cells = nullptr;
    w.sizeX = w.sizeY = w.sizeZ = 0;
    w.sizeXf = w.sizeZf = 0;
    w.layerStride = 0;
}

TrElem **Grid_Cell(int32_t x, int32_t gy, int32_t z)
{
    const PhWorld &w = phys_detail::world();
    if (w.cells == nullptr || x < 0 || x >= w.sizeX || z < 0 || z >= w.sizeZ || gy < -1 || gy > w.sizeY - 2)
        return nullptr;
    return &w.cells[size_t(gy + 1) * size_t(w.layerStride) + size_t(z) * size_t(w.sizeX) + size_t(x)];
}

int Phys_Build(PhWorld &w, TrPalya *field)
{
    phys_detail::g_world = &w;
    ++QueueLevel;
    w.tearingDown = false;
    w.viewSync = true;
    w.field = field;
    Phy_Derive();
    Grid_Build(field);
    w.removedCount = 0;
    field->fieldBox[0] = 0.0f;
    field->fieldBox[1] = static_cast<float>(w.sizeX);
    field->fieldBox[2] = 0.0f;
    field->fieldBox[3] = 0.0f;
    field->fieldBox[4] = static_cast<float>(w.sizeZ);
    empty_lists();
    w.queryIndexStale = true;
    for (int32_t i = 0; i < field->count; i++) {
        TrElem *e = field->elements[i];
        if (e == nullptr || e->io == nullptr || !cell_in_reach(*e->io))
            continue;
        PhElem *o = make_object(e, i);
        if (o != nullptr && o->IsBall() && (o->flags & EF_SELECTED))
            w.tracedBall = static_cast<PhBall *>(o);
    }
    for (PhBall *b = w.balls; b != nullptr; b = b->nextBall) {
        PhElem *s = Phys_ObjAtPoint(field, b->position - FV3(0, 0.55f, 0), b);
        b->support = b->prevSupport = s;
    }
    phys_detail::find_kept_answers();
    phys_detail::step_ready(w);
    w.expectedEnergy = Phys_Energy();
    w.sourceEnergy = 0;
    w.log = w.tracedBall != nullptr ? fopen(g_log_path.c_str(), "wt") : nullptr;
    --QueueLevel;
    return 1;
}

void Phys_Free(PhWorld &w)
{
    PhWorld *const current = phys_detail::g_world;
    phys_detail::g_world = &w;
    if (w.log != nullptr)
        fclose(w.log);
    w.log = nullptr;
    w.tearingDown = true;
    while (w.objects != nullptr) {
        PhElem *o = w.objects;
        if (g_host.renderStyle != nullptr)
            g_host.renderStyle(o->element, 4);
        delete o;
    }
    // Every head goes, not only those of the lists the objects left: none may point at freed objects.
    empty_lists();
    Grid_Free();
    phys_detail::free_index();
    delete w.pairGrid;
    w.pairGrid = nullptr;
    delete w.stirred;
    w.stirred = nullptr;
    delete w.stepScratch;
    w.stepScratch = nullptr;
    // The world may go with its owner: the queries answer for none from here on, or for the other
    // world that was current when this one was freed.
    phys_detail::g_world = current != &w ? current : &g_noWorld;
}

uint32_t Phys_OutOfField(const TrPalya *field, const FV3 &p, FV3 *excess)
{
    const float *box = field->fieldBox;  // min x, max x, min y, min z, max z
    uint32_t bits = 0;
    FV3 e(0, 0, 0);
    if (p.z < box[3]) {
        bits |= 1;
        e.z = p.z;
    } else if (p.z > box[4]) {
        bits |= 4;
        e.z = p.z - box[4];
    }
    if (p.x < box[0]) {
        bits |= 2;
        e.x = p.x;
    } else if (p.x > box[1]) {
        bits |= 8;
        e.x = p.x - box[1];
    }
    if (p.y < box[2]) {
        bits |= 16;
        e.y = p.y;
    }
    if (excess != nullptr)
        *excess = e;
    return bits;
}

float Phys_Energy()
{
    float total = 0;
    for (PhBall *b = phys_detail::world().balls; b != nullptr; b = b->nextBall) {
        if (b->finishCode != 0)
            continue;
        b->energy = PhBall_Energy(*b);
        total += b->energy;
    }
    return total;
}
