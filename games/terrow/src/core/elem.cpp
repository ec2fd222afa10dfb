// Element records: the classes and looks a type has, its name, making and freeing an element.
#include <stdint.h>
#include <stdlib.h>

#include "core/internal.h"
#include "terrow/trfield.h"
#include "terrow/trmsg.h"

namespace {

// Frees the io record before the element that holds its pointer, since e->io cannot be read once e
// is freed.
void free_elem(TrElem *e)
{
    free(e->io);
    free(e);
}

// Looks by type: which variants 0..3 have one.
struct VariantSet {
    int32_t type;
    // Bit n set means variant n has a look: 0x5 gives variants 0 and 2, 0x7 gives 0 to 2, and 0x1
    // gives only 0.
    unsigned mask;
};

const VariantSet kVariants[] = {
    {TY_G_FEM, 0x5},    {TY_G_GUMI, 0x5},   {TY_G_BOMBA, 0x5}, {TY_G_UVEG, 0x5},
    {TY_T_LEJTO, 0x7},  {TY_T_SAROK, 0x7},  {TY_T_SIMA, 0x7},  {TY_T_MAGNES, 0x1},
    {TY_T_SZOGES, 0x1}, {TY_T_CEL, 0x1},    {TY_T_INDITO, 0x7},
};

const struct {
    int32_t type;
    int message;
} kTypeTexts[] = {
    {TY_G_FEM, 18},   {TY_G_GUMI, 19},   {TY_G_BOMBA, 20},  {TY_G_UVEG, 21},
    {TY_T_SIMA, 22},  {TY_T_INDITO, 23}, {TY_T_SAROK, 24},  {TY_T_LEJTO, 25},
    {TY_T_MAGNES, 26}, {TY_T_SZOGES, 27}, {TY_T_CEL, 28},
};

}  // namespace

namespace tr {

void *alloc_zeroed(size_t size)
{
    // calloc zeroes the block, so fields a caller leaves unset start at zero or null; a failure
    // ends the process.
    void *p = calloc(1, size);
    if (p == nullptr)
        TrFatal("malloc() failed");
    return p;
}

}  // namespace tr

extern "C" {

uint32_t Elem_ClassOf(int32_t type)
{
    // Every type below TY_BALL_LIMIT counts as a ball.
    return type < TY_BALL_LIMIT ? EF_BALL : EF_NOT_BALL;
}

int Elem_TypeStorable(int32_t type)
{
    for (const VariantSet &v : kVariants)
        if (v.type == type)
            return 1;
    return 0;
}

int Elem_VariantKnown(int32_t type, int32_t variant)
{
    // Bit 4 is ignored. For TY_G_FEM (mask 0x5), variant 6 gives base 2 and (0x5 >> 2) & 1 = 1, so
    // it is known; variant 8 gives base 8 and is refused.
    int32_t base = variant & ~4;
    if (variant < 0 || base > 3)
        return 0;
    for (const VariantSet &v : kVariants)
        if (v.type == type)
            return (v.mask >> base) & 1;
    return 0;
}

int Elem_TypeMessage(int32_t type)
{
    for (const auto &t : kTypeTexts)
        if (t.type == type)
            return t.message;
    // Elem_TypeName turns -1 into "No Name".
    return -1;
}

TrElem *Elem_NewV(int32_t x, int32_t y, int32_t z, int32_t direction, int32_t type, uint32_t flags,
                  int32_t variant)
{
    auto *e = static_cast<TrElem *>(tr::alloc_zeroed(sizeof(TrElem)));
    // The io record is a separate block owned by the element and freed with it in free_elem.
    e->io = static_cast<EIo *>(tr::alloc_zeroed(sizeof(EIo)));
    *e->io = EIo{x, y, z, direction, type, variant, flags};
    return e;
}

TrElem *Elem_New(int32_t x, int32_t y, int32_t z, int32_t direction, int32_t type, uint32_t flags)
{
    return Elem_NewV(x, y, z, direction, type, flags, 0);
}

TrElem *Elem_NewSample(int32_t type, int32_t x, int32_t y, int32_t z, int32_t direction)
{
    // The class bits follow the type, plus the sample mark.
    return Elem_New(x, y, z, direction, type, Elem_ClassOf(type) | EF_SAMPLE);
}

void Elem_Free(TrElem *elem)
{
    if (elem != nullptr)
        free_elem(elem);
}

const char *Elem_TypeName(int32_t type)
{
    const int id = Elem_TypeMessage(type);
    return id >= 0 ? TrMessage(id) : "No Name";
}

}  // extern "C"
