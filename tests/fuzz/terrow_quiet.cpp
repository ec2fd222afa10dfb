// The fuzz targets carry no framework: boxes of the Terrow code are answered here, unseen.
#include "core/internal.h"

namespace tr {

int framework_box(const char *, unsigned)
{
    return 1;
}

}  // namespace tr
