// The end of the 3D library's registries: every model, material and map it still holds.
#include <brondel/brmaterial.h>
#include <brondel/brmodel.h>
#include <brondel/brpixmap.h>

#include "pannix/pxpix.h"
#include "terrow/trlook.h"
#include "terrow/trpick.h"

extern "C" {

void Br_ReleaseAll(void)
{
    // The tables of looks and models point at what follows: they go first.
    Look_FreeAll();
    Model_FreeAll();
    br_model *models[64];
    br_uint_32 n;
    while ((n = BrModelFindMany("*", models, 64)) > 0)
        for (br_uint_32 i = 0; i < n; i++)
            BrModelFree(BrModelRemove(models[i]));
    br_material *materials[64];
    while ((n = BrMaterialFindMany("*", materials, 64)) > 0)
        for (br_uint_32 i = 0; i < n; i++)
            BrMaterialFree(BrMaterialRemove(materials[i]));
    br_pixelmap *maps[64];
    while ((n = BrMapFindMany("*", maps, 64)) > 0)
        for (br_uint_32 i = 0; i < n; i++) {
            // Maps of the 2D library's own alpha types go back through it.
            br_pixelmap *map = BrMapRemove(maps[i]);
            if (map->type == PX_PMT_RGB565_ALPHA8 || map->type == PX_PMT_ARGB_4444)
                PxFreePix(map);
            else
                BrPixelmapFree(map);
        }
}

}  // extern "C"
