// libFuzzer target: bytes read as the physics tuning file (Final.phy), then a field of every piece
// kind and ball kind, chosen by the bytes, built and stepped 200 times under those values. The field
// is small: values that make the balls fast make every step sample each ball's path many times.
#include <stdint.h>
#include <stdio.h>

#include "physrun.h"

namespace {

// A 4 x 4 field of every piece kind with a second layer and balls of every kind on top; `seed`
// chooses the pieces and directions.
TrPalya *field_of(uint32_t seed)
{
    static const int32_t kFloor[] = {TY_T_SIMA, TY_T_SIMA, TY_T_CEL, TY_T_MAGNES, TY_T_SZOGES, TY_T_INDITO};
    static const int32_t kUpper[] = {TY_T_SIMA, TY_T_LEJTO, TY_T_SAROK, TY_T_MAGNES, TY_T_SZOGES, TY_T_CEL};
    static const int32_t kBalls[] = {TY_G_FEM, TY_G_GUMI, TY_G_BOMBA, TY_G_UVEG};
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    TrPalya *f = Palya_NewEmpty();
    for (int32_t z = 0; z < 4; z++)
        for (int32_t x = 0; x < 4; x++) {
            const int32_t t = kFloor[next(6)];
            Palya_AddElem(f, Elem_New(x, 0, z, int32_t(next(4)), t, Elem_ClassOf(t) | EF_LEVEL_PART));
            int32_t y = 1;
            if (next(3) == 0) {
                const int32_t u = kUpper[next(6)];
                Palya_AddElem(f, Elem_New(x, 1, z, int32_t(next(4)), u, Elem_ClassOf(u) | EF_LEVEL_PART));
                y = 2;
            }
            if (next(3) == 0) {
                const int32_t b = kBalls[next(4)];
                Palya_AddElem(f, Elem_New(x, y, z, int32_t(next(4)), b, EF_BALL | EF_LEVEL_PART));
            }
        }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet_physics();
    PhyParams = Phy_Defaults();
    static char empty[1];
    FILE *s = size > 0 ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fmemopen(empty, 1, "w+");
    if (s == nullptr)
        return 0;
    Phy_Read(s);
    fclose(s);
    Phy_Derive();
    // The bytes after the tuning values choose the field.
    uint32_t seed = 0;
    for (size_t i = PHY_FILE_SIZE; i < size; i++)
        seed = seed * 31u + data[i];
    TrPalya *f = field_of(seed);
    fuzz::run_field(f, 200);
    Palya_Free(f);
    return 0;
}
