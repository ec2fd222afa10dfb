// A matrix taken apart into scale, shear, angles and translation.
#include <cmath>

#include <brondel/brmatrix.h>

#include "terrow/trpick.h"

namespace {

// Euclidean length of a 3-vector.
float length(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void normalise(float v[3])
{
    float l = length(v);
    // Vectors shorter than the threshold become the unit x axis instead of being divided by a
    // near-zero length. The caller has already taken the length, so the scale it reports stays
    // near zero.
    if (l < 2.3841858e-7f) {
        v[0] = 1;
        v[1] = v[2] = 0;
        return;
    }
    for (int i = 0; i < 3; i++)
        v[i] /= l;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

extern "C" {

void Matrix_Decompose(const br_matrix34 *m, float scale[3], float shear[3], float angles[3], float translation[3])
{
    float r0[3], r1[3], r2[3];
    for (int i = 0; i < 3; i++) {
        r0[i] = m->m[0][i];
        r1[i] = m->m[1][i];
        r2[i] = m->m[2][i];
    }
    // Gram-Schmidt over the rows. Each scale is a row's length after its parts along the earlier
    // rows are removed, and those parts become the shear. For rows (2,0,0) and (1,3,0): sx=2,
    // xy=1, r1 becomes (0,3,0), sy=3, and xy ends as 1/3.
    float sx = length(r0);
    normalise(r0);
    float xy = dot(r0, r1);
    for (int i = 0; i < 3; i++)
        r1[i] -= xy * r0[i];
    float sy = length(r1);
    normalise(r1);
    // With a zero scale the shear stays undivided, avoiding a division by zero.
    if (sy != 0)
        xy /= sy;
    float xz = dot(r0, r2);
    for (int i = 0; i < 3; i++)
        r2[i] -= xz * r0[i];
    float yz = dot(r1, r2);
    for (int i = 0; i < 3; i++)
        r2[i] -= yz * r1[i];
    float sz = length(r2);
    normalise(r2);
    if (sz != 0) {
        xz /= sz;
        yz /= sz;
    }
    const float cross[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0]};
    // A negative r0·(r1×r2) means the matrix mirrors. Flipping all three scales and rows leaves a
    // right-handed rotation to read the angles from.
    if (dot(r0, cross) < 0) {
        sx = -sx;
        sy = -sy;
        sz = -sz;
        for (int i = 0; i < 3; i++) {
            r0[i] = -r0[i];
            r1[i] = -r1[i];
            r2[i] = -r2[i];
        }
    }
    // Rounding can put r0[2] just outside [-1,1], where asin gives NaN, so it is clamped first.
    float s = r0[2] < -1 ? -1 : r0[2] > 1 ? 1 : r0[2];
    float ry = std::asin(-s), rx, rz;
    // When cos(ry) is near zero, the x and z rotations act about the same axis and cannot be told
    // apart, so all of it goes into rx and rz is 0.
    if (std::fabs(std::cos(ry)) > 1e-6f) {
        rx = std::atan2(r1[2], r2[2]);
        rz = std::atan2(r0[1], r0[0]);
    } else {
        rx = std::atan2(r1[0], r1[1]);
        rz = 0;
    }
    // Any output may be null and is then skipped. The angles go from radians to degrees, and the
    // translation is the fourth row copied as is.
    if (scale != nullptr) {
        scale[0] = sx;
        scale[1] = sy;
        scale[2] = sz;
    }
    if (shear != nullptr) {
        shear[0] = xy;
        shear[1] = xz;
        shear[2] = yz;
    }
    if (angles != nullptr) {
        angles[0] = rx * 57.29578f;
        angles[1] = ry * 57.29578f;
        angles[2] = rz * 57.29578f;
    }
    if (translation != nullptr)
        for (int i = 0; i < 3; i++)
            translation[i] = m->m[3][i];
}

}  // extern "C"
