// Vector and matrix arithmetic. Single-precision storage, double for dot products and lengths.
#include "terrow/phys/phmath.h"

#include <math.h>
#include <xmmintrin.h>

#include "phlanes.h"
#include "terrow/phys/phmsg.h"

// Process-wide, as the temporaries it guards are: an operation of any world raises it.
int32_t QueueLevel = 0;

namespace {
// Process-wide: the checks are a debugging switch for the whole program, not a world's.
bool g_check = true;

// Warns through Phys_Warning when the state is anything but PH_VALID, but only if the process-wide
// switch is on or the caller passes always.
inline void check_state(uint8_t state, bool always)
{
    if ((g_check || always) && state != PH_VALID)
        Phys_Warning(PHMSG_UNINITIALISED);
}
}  // namespace

// Reports a value left in the PH_CONSTRUCTED state; passing always makes it report even when
// checks are switched off.
void PhMath_Unset(bool always) { check_state(PH_CONSTRUCTED, always); }

// Returns the previous setting so a caller can restore it after a stretch with checks changed.
bool Phys_SetValidityCheck(bool on)
{
    bool old = g_check;
    g_check = on;
    return old;
}

// Streams components into x, y, then z through the fill index; the third one marks the vector
// valid and restarts at x. Example: v << 1 << 2 << 3 moves fill 0→1→2 and leaves (1,2,3) valid
// with fill 0. Until then the state is PH_CONSTRUCTED. A fill above 2 restarts at x.
FV3 &FV3::operator<<(float v)
{
    if (fill > 2)
        fill = 0;
    (&x)[fill] = v;
    if (fill == 2) {
        fill = 0;
        state = PH_VALID;
    } else {
        fill++;
        state = PH_CONSTRUCTED;
    }
    return *this;
}

void FV3::Set(const float v[3])
{
    x = v[0];
    y = v[1];
    z = v[2];
    state = PH_VALID;
}

FV3 FV3::operator*(int s) const { return *this * static_cast<float>(s); }
FV3 FV3::operator/(int s) const { return *this / static_cast<float>(s); }


FV3 &FV3::operator/=(int s) { return *this /= static_cast<float>(s); }



void FV3::Zero()
{
    x = y = z = 0;
    state = PH_VALID;
}

// Scales by len / Length(); a zero vector is left as it is. Example: (3,4,0) with length 5 and
// SetLength(10) is scaled by 2 to (6,8,0).
void FV3::SetLength(double len)
{
    double l = Length();
    if (l == 0)
        return;
    *this *= static_cast<float>(len / l);
}


void FV3::CopyOut(float *ox, float *oy, float *oz) const
{
    Check();
    *ox = x;
    *oy = y;
    *oz = z;
}

void FV3_Diff(FV3 &target, const FV3 &a, const FV3 &b)
{
    a.Check();
    b.Check();
    target.x = a.x - b.x;
    target.y = a.y - b.y;
    target.z = a.z - b.z;
    target.state = PH_VALID;
}

// The three components go into locals first, so target may be a or b itself.
void FV3_Cross(FV3 &target, const FV3 &a, const FV3 &b)
{
    a.Check();
    b.Check();
    float x = a.y * b.z - a.z * b.y;
    float y = a.z * b.x - a.x * b.z;
    float z = a.x * b.y - a.y * b.x;
    target.x = x;
    target.y = y;
    target.z = z;
    target.state = PH_VALID;
}

// Marks the matrix as zero, with determinant known to be 0 and singular; the elements are not set
// here.
M33::M33() : state(PH_VALID), zero(1), detKnown(1), singular(1), det(0) {}

M33::M33(const float e[9]) : state(PH_VALID)
{
    for (int i = 0; i < 9; i++)
        m[i] = e[i];
}

namespace {

// The rotation by |v| about v / |v| (the identity for |v| <= 0, > 1e20 or NaN): true for the identity.
bool rotation_of(const FV3 &v, float m[9])
{
    // Axis-angle rotation for a row vector. Example: v=(0,0,π/2) gives s=1, c=0, t=1, so m[1]=1
    // and m[3]=-1. Then (1,0,0)*m = (0,1,0).
    double theta = v.Length();
    if (!(theta > 0 && theta <= 1e20)) {  // a NaN turn too: it would spoil every later product
        for (int i = 0; i < 9; i++)
            m[i] = i % 4 == 0 ? 1.0f : 0.0f;
        return true;
    }
    float x = static_cast<float>(v.x / theta), y = static_cast<float>(v.y / theta);
    float z = static_cast<float>(v.z / theta);
    float s = static_cast<float>(sin(theta)), c = static_cast<float>(cos(theta)), t = 1 - c;
    m[0] = x * x * t + c;
    m[1] = x * y * t + z * s;
    m[2] = x * z * t - y * s;
    m[3] = x * y * t - z * s;
    m[4] = y * y * t + c;
    m[5] = y * z * t + x * s;
    m[6] = x * z * t + y * s;
    m[7] = y * z * t - x * s;
    m[8] = z * z * t + c;
    return false;
}

}  // namespace

M33::M33(const FV3 &v) : state(PH_VALID)
{
    // Only the identity case records its determinant (1) up front.
    if (rotation_of(v, m)) {
        detKnown = 1;
        det = 1;
    }
}

void PhMath_ExactTurnRows(const FV3 &v, __m128 row[3])
{
    // e is padded to 12 floats so the third four-float load stays within the array; the padding is
    // zeroed.
    float e[12];
    rotation_of(v, e);
    e[9] = e[10] = e[11] = 0;
    row[0] = phys_detail::load4(e);
    row[1] = phys_detail::load4(e + 3);
    row[2] = phys_detail::load4(e + 6);
}

M33 &M33::operator=(const M33 &o)
{
    o.Check();
    for (int i = 0; i < 9; i++)
        m[i] = o.m[i];
    zero = o.zero;
    detKnown = o.detKnown;
    singular = o.singular;
    det = o.det;
    state = PH_VALID;
    return *this;
}

void M33::Check() const { check_state(state, false); }

// Row-major product: element (i,j) is row i of this matrix dotted with column j of b.
M33 M33::operator*(const M33 &b) const
{
    Check();
    b.Check();
    float e[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            e[i * 3 + j] = m[i * 3] * b.m[j] + m[i * 3 + 1] * b.m[3 + j] + m[i * 3 + 2] * b.m[6 + j];
    return M33(e);
}

M33 &M33::operator*=(const M33 &b) { return *this = *this * b; }

// Cached: the rule of Sarrus runs only while detKnown is clear, and it also sets singular.
float M33::Det()
{
    Check();
    if (!detKnown) {
        det = m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] - m[2] * m[4] * m[6] -
              m[0] * m[5] * m[7] - m[1] * m[3] * m[8];
        detKnown = 1;
        singular = det == 0;
    }
    return det;
}

void M33::CopyOut(float e[9]) const
{
    Check();
    for (int i = 0; i < 9; i++)
        e[i] = m[i];
}

// Row vector times matrix: p.x, p.y and p.z weight rows 0, 1 and 2.
FV3 operator*(const FV3 &p, const M33 &m)
{
    p.Check();
    m.Check();
    return FV3(p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7],
               p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8]);
}

br_vector3 *DD_FV3toBrV3(const FV3 *src, br_vector3 *dst)
{
    src->Check();
    dst->v[0] = src->x;
    dst->v[1] = src->y;
    dst->v[2] = src->z;
    return dst;
}

// Fills only the first three rows of dst; its fourth row is left untouched.
br_matrix34 *DD_Mtx33toBrM34(const M33 *src, br_matrix34 *dst)
{
    src->Check();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            dst->m[r][c] = src->m[r * 3 + c];
    return dst;
}

br_matrix34 *DD_Mtx34toBrM34(const Mtx34 *src, br_matrix34 *dst)
{
    check_state(src->state, false);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            dst->m[r][c] = src->m[r * 3 + c];
    return dst;
}

using ph_detail::trunc_minus;

// A value ≥ 0 has the bias added before the division; a negative one is divided unbiased and
// flagged true to trunc_minus.
int32_t CellOfBiased(float size, float bias, float v)
{
    if (v >= 0)
        return trunc_minus((v + bias) / size, false);
    return trunc_minus(v / size, true);
}

