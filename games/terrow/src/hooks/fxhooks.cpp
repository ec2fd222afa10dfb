// The effects behind the current field's seams: the tally and the pulse of a run, the shards of a
// broken piece, the balls' shadows made and freed with their actors, the fly-in of a level; and the
// sprites' one set-up and clean-up.
#include <brondel/bractor.h>
#include <brondel/brmaterial.h>

#include "terrow/trdib.h"
#include "terrow/trfx.h"
#include "terrow/trlook.h"
#include "terrow/trplay.h"

namespace {

// Kept in file statics because the glowPulse entry is a lambda without captures, which is what
// lets it convert to a plain function pointer.
br_pixelmap *g_view = nullptr, *g_depth = nullptr;
br_actor *g_camera = nullptr;
br_material *g_markMaterial = nullptr;
// The look hooks found before wrapping; the two wrappers below call through them, and a null one
// is skipped.
void (*g_lookMake)(TrElem *) = nullptr;
void (*g_lookFree)(TrElem *) = nullptr;

// The look is made first, so a shadow is made only when the look produced an actor.
void make_with_shadows(TrElem *e)
{
    if (g_lookMake != nullptr)
        g_lookMake(e);
    if (e != nullptr && e->actor != nullptr)
        Shadow_Make(e);
}

void free_with_shadows(TrElem *e)
{
    // The shadow goes before the look's own free, the reverse of the making order.
    Shadow_Free(e);
    if (g_lookFree != nullptr)
        g_lookFree(e);
}

}  // namespace

extern "C" {

void TrInstallFxHooks(br_pixelmap *view, br_pixelmap *depth, br_actor *camera)
{
    g_view = view;
    g_depth = depth;
    g_camera = camera;
    TrPlayHooks h = *TrPlayHooksGet();
    // A second install would otherwise save the wrapper itself as the inner hook, and each call
    // would recurse without end.
    if (h.lookMake != make_with_shadows) {
        g_lookMake = h.lookMake;
        h.lookMake = make_with_shadows;
    }
    if (h.lookFree != free_with_shadows) {
        g_lookFree = h.lookFree;
        h.lookFree = free_with_shadows;
    }
    h.tallyStart = Tally_Start;
    h.tallyAddBall = Tally_AddBall;
    h.tallyStop = Tally_Stop;
    h.glowPulse = [](br_actor *actor, int32_t) { Glow_Pulse(g_view, g_depth, g_camera, actor); };
    h.shardsNew = [](TrElem *debris, uint32_t time) -> void * { return Shards_New(debris, time); };
    // The result is inverted: a true Shards_Step gives 0 and a false one gives 1.
    h.shardsStep = [](void *set, uint32_t time) { return Shards_Step(static_cast<TrShardSet *>(set), time) ? 0 : 1; };
    h.shardsFree = [](void *set) { Shards_Free(static_cast<TrShardSet *>(set)); };
    h.shadowUpdate = Shadow_Update;
    h.shadowFindBelow = Shadow_FindBelow;
    h.flyIn = Fx_FlyIn;
    TrSetPlayHooks(&h);
}

void Sprites_Init(void)
{
    // The material is built only on the first call; later calls reuse it.
    if (g_markMaterial == nullptr) {
        br_material *m = BrMaterialAllocate("trace.mark");
        if (m != nullptr) {
            m->flags = 37 | 0x1020;
            m->opacity = 254;
            m->colour = 0xFFFFFF;
            m->ka = 0.8f;
            m->power = 12.0f;
            m->colour_map = TrLoadPicture("bq\\eroter.pix");
            m->index_shade = BrTableFind("shade\\b.shd");
            g_markMaterial = BrMaterialAdd(m);
        }
    }
    // A null parent makes each mark hang under the current field's translucentParent.
    TraceMarks_Init(nullptr, Model_Get("negyzet3.mod", 0), g_markMaterial);
    Tally_LoadSequences();
    Glow_BuildVolumes();
}

void Sprites_Free(void)
{
    TraceMarks_Clear();
    // A null square makes TrAddTraceMark return at once, until Sprites_Init runs again.
    TraceMarks_Init(nullptr, nullptr, nullptr);
    if (g_markMaterial != nullptr) {
        g_markMaterial->colour_map = nullptr;
        BrMaterialFree(BrMaterialRemove(g_markMaterial));
        g_markMaterial = nullptr;
    }
    Tally_Stop();
    Tally_FreeSequences();
    Glow_FreePulses();
}

}  // extern "C"
