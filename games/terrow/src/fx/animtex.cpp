// Textures animated at a fixed frame time: each frame copied into the target picture the materials
// share. Test seams: the game turns its goals' texture through the frame pace (screen/framepace.cpp),
// so only the tests reach these calls.
#include <stdlib.h>

#include <brondel/brmaterial.h>
#include <brondel/brpixmap.h>

#include "pannix/pxblit.h"
#include "terrow/trfx.h"
#include "win32/wintime.h"

extern "C" {

// Test seam (see the top of this file).
TrAnimTex *AnimTex_New(int32_t frameCount, br_pixelmap **frames, br_pixelmap *target, int32_t x, int32_t y)
{
    // No frames would leave nothing to show and no frame time to divide by.
    if (frameCount <= 0 || frames == nullptr || target == nullptr)
        return nullptr;
    for (int32_t i = 0; i < frameCount; i++)
        if (frames[i] == nullptr)
            return nullptr;
    auto *t = static_cast<TrAnimTex *>(calloc(1, sizeof(TrAnimTex)));
    if (t == nullptr)
        return nullptr;
    t->frameCount = frameCount;
    t->frames = frames;
    t->target = target;
    t->x = x;
    t->y = y;
    return t;
}

// Test seam (see the top of this file).
int32_t AnimTex_AddMaterial(TrAnimTex *tex, br_material *material)
{
    if (tex == nullptr || material == nullptr || tex->materialCount >= ANIMTEX_MATERIALS)
        return 0;
    tex->materials[tex->materialCount++] = material;
    return 1;
}

int32_t AnimTex_StepAt(TrAnimTex *tex, uint32_t now)
{
    if (tex == nullptr || tex->frameCount <= 0)
        return 0;
    br_pixelmap *f = tex->frames[tex->frame];
    CopyRectangle(tex->target, tex->x, tex->y, f, 0, 0, f->width, f->height);
    // The renderer reads the texture's own buffer: each material takes the new pixels.
    for (int32_t i = 0; i < tex->materialCount; i++)
        BrMaterialUpdate(tex->materials[i], BR_MATU_BUFFERS);
    tex->frame = int32_t((now / ANIMTEX_FRAME_MS) % uint32_t(tex->frameCount));
    return int32_t(now / (ANIMTEX_FRAME_MS * uint32_t(tex->frameCount)));
}

// Test seam (see the top of this file).
int32_t AnimTex_Step(TrAnimTex *tex)
{
    return AnimTex_StepAt(tex, timeGetTime());
}

// Test seam (see the top of this file).
void AnimTex_Free(TrAnimTex *tex)
{
    free(tex);
}
}  // extern "C"
