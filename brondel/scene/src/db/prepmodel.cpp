// Model preparation: faces grouped by material, corners merged into prepared vertices with
// smoothed normals, face planes, shared-edge numbers, bounds and radius.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbstate.h"

namespace {

// Which prepared blocks have a group of which material, both ways: a material's new renderer state
// reaches the groups that draw with it without a walk over every model, and a block that goes (its
// resource class's free callback) leaves the index whatever frees it. Once the index has gone with
// the library's statics (at exit or unload), the models are walked again.
struct group_index {
    // Per material, the set of prepared blocks that have at least one group drawing with it; a
    // material is dropped once its set empties.
    std::unordered_map<br_material *, std::unordered_set<br_prepared_model *>> users;
    // Per prepared block, its distinct non-null group materials, so a freed block leaves each user
    // set without a scan of them all.
    std::unordered_map<br_prepared_model *, std::vector<br_material *>> materials;
    // Set by the destructor; every index operation checks it first and does nothing once it is
    // true.
    bool gone = false;
    ~group_index()
    {
        users.clear();
        materials.clear();
        gone = true;
    }
};

// The index is a function-local static, built on the first call.
group_index &groups_index()
{
    static group_index index;
    return index;
}

// Removes a block from both maps; a block never indexed, or already removed, is a no-op, so a
// second call is harmless.
void unindex(br_prepared_model *pm)
{
    if (groups_index().gone)
        return;
    auto &materials = groups_index().materials;
    auto &users = groups_index().users;
    auto it = materials.find(pm);
    if (it == materials.end())
        return;
    for (br_material *m : it->second) {
        auto u = users.find(m);
        if (u == users.end())
            continue;
        u->second.erase(pm);
        if (u->second.empty())
            users.erase(u);
    }
    materials.erase(it);
}

// Rebuilds the block's entries from its current groups; the leading unindex drops what the block
// held before, so a re-prepared block is never listed under a material it no longer uses.
void index_groups(br_prepared_model *pm)
{
    if (groups_index().gone)
        return;
    unindex(pm);
    auto &users = groups_index().users;
    std::vector<br_material *> used;
    for (int g = 0; g < pm->ngroups; g++) {
        br_material *m = pm->groups[g].material;
        // Null materials are not indexed, and a material used by several groups is recorded once;
        // the linear find runs only over the block's distinct materials.
        if (m == nullptr || std::find(used.begin(), used.end(), m) != used.end())
            continue;
        used.push_back(m);
        users[m].insert(pm);
    }
    // A block with no materials gets no entry in the second map, which unindex treats as nothing
    // to remove.
    if (!used.empty())
        groups_index().materials.emplace(pm, std::move(used));
}

// Either keep-source flag makes BrModelUpdate mark the model updateable, so its source arrays
// survive preparation.
constexpr br_uint_16 SOURCE_KEPT = BR_MODF_KEEP_SOURCE | BR_MODF_KEEP_SOURCE_2;
constexpr float MIN_NORMAL_LENGTH = 2.3841858e-7f;
// crease_angle is scaled by TWO_PI / 65536, so the 16-bit range spans one full turn.
constexpr float TWO_PI = 6.28318530717958647692f;

// One face corner while the groups are built.
struct corner {
    // Starts at zero, is set by smooth and is compared last in merge_cmp, so corners with
    // different smoothed normals stay apart.
    br_vector3 n;          // accumulated normal
    br_material *material; // of its face
    // A global index into the block's vertex array, made group-local when the face corners are
    // written.
    br_uint_32 prepared;   // the prepared vertex it became
    br_uint_16 vertex;     // source vertex number
    br_uint_16 face;       // source face number
};

// A directed edge seen in one group, chained per start vertex through next; an edge's number is
// its record index plus one.
struct edge_record {
    br_uint_16 from, to;
    // Set once a reverse edge has claimed this record, so a third face over the same vertex pair
    // gets a fresh number.
    br_uint_32 matched;
    br_int_32 next; // -1 at the end of a bucket
};

// Rounds up to a multiple of 32: 0 stays 0, 1 and 32 give 32, 33 gives 64.
br_size_t round32(br_size_t n)
{
    return (n + 31) & ~(br_size_t)31;
}

// A total order over floats, so a malformed position (NaN) cannot upset the sorts.
int fcmp(float a, float b)
{
    // Ordinary values compare as usual; when neither is less nor greater, the difference of the
    // NaN tests puts a NaN after any number and makes two NaNs equal, e.g. fcmp(NaN, 1) is 1 and
    // fcmp(NaN, NaN) is 0.
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    bool na = a != a, nb = b != b;
    return (int)na - (int)nb;
}

// Lexicographic: the first unequal component decides.
int vcmp(const float *a, const float *b, int n)
{
    for (int i = 0; i < n; i++)
        if (int r = fcmp(a[i], b[i]))
            return r;
    return 0;
}

// Orders pointers by integer value; this is the material order of both the face sort and
// merge_cmp, and the two must agree.
int pcmp(const void *a, const void *b)
{
    return (uintptr_t)a < (uintptr_t)b ? -1 : (uintptr_t)a > (uintptr_t)b ? 1 : 0;
}

br_uint_32 pack_colour(const br_colour_bytes &c)
{
    // Index in the top byte, then red, green, blue: index 1, red 2, green 3, blue 4 packs to
    // 0x01020304.
    return (br_uint_32)c.index << 24 | (br_uint_32)c.red << 16 | (br_uint_32)c.green << 8 | c.blue;
}

void normalise_or_x(br_vector3 *n)
{
    // A near-zero sum, e.g. two opposite face normals cancelling, gets a fixed unit normal instead
    // of a division by a tiny length.
    float l = sqrtf(BrVector3Dot(n, n));
    if (l <= MIN_NORMAL_LENGTH)
        BrVector3Set(n, 1.0f, 0.0f, 0.0f);
    else
        BrVector3InvScale(n, n, l);
}

// Plane through three points; a component at or below -1 is kept just above it.
void face_plane(br_vector3 *n, br_scalar *d, const br_vector3 *p0, const br_vector3 *p1, const br_vector3 *p2)
{
    br_vector4 eq;
    // The first three components of the equation are the normal, the fourth the distance stored as
    // d.
    BrPlaneEquation(&eq, p0, p1, p2);
    for (int i = 0; i < 3; i++) {
        float c = eq.v[i];
        if (c <= -1.0f)
            c = -0.99999988f;
        else if (c >= 1.0f)
            c = 1.0f;
        n->v[i] = c;
    }
    *d = eq.v[3];
}

void bounds_update(br_model *model)
{
    // Bounds and radius come from the source vertices, the radius being the largest vertex length
    // from the model origin, not the pivot; a model without vertices keeps its old values.
    if (model->vertices == nullptr || model->nvertices == 0)
        return;
    float r2 = 0.0f;
    br_bounds3 b;
    // Seeding with vertex 0 keeps min and max meaningful without a sentinel; the loop visits it
    // again harmlessly.
    b.min = b.max = model->vertices[0].p;
    for (int i = 0; i < model->nvertices; i++) {
        const br_vector3 &p = model->vertices[i].p;
        r2 = std::max(r2, BrVector3Dot(&p, &p));
        for (int a = 0; a < 3; a++) {
            b.min.v[a] = std::min(b.min.v[a], p.v[a]);
            b.max.v[a] = std::max(b.max.v[a], p.v[a]);
        }
    }
    model->radius = sqrtf(r2);
    model->bounds = b;
}

void prepared_free(br_model *model)
{
    // Freed through the resource system, whose class free callback also takes the block out of the
    // group index.
    if (model->prepared != nullptr)
        BrResFree(model->prepared);
    model->prepared = nullptr;
}

// Where each array lives in a prepared block of the given counts.
struct block_layout {
    // Each array starts at a 32-byte multiple from the block start, header first; size is the
    // whole block. For nv = 3 the vertex colours take round32(12) = 32 bytes and the vertex users
    // round32(6) = 32.
    br_size_t groups, faces, vertices, vertex_colours, face_colours, vertex_user, face_user, size;

    block_layout(br_size_t ng, br_size_t nf, br_size_t nv)
    {
        br_size_t off = round32(sizeof(br_prepared_model));
        groups = off;
        off += round32(ng * sizeof(br_prepared_group));
        faces = off;
        off += round32(nf * sizeof(br_prepared_face));
        vertices = off;
        off += round32(nv * sizeof(br_prepared_vertex));
        vertex_colours = off;
        off += round32(nv * sizeof(br_uint_32));
        face_colours = off;
        off += round32(nf * sizeof(br_uint_32));
        vertex_user = off;
        off += round32(nv * sizeof(br_uint_16));
        face_user = off;
        off += round32(nf * sizeof(br_uint_16));
        size = off;
    }
};

struct builder {
    // Scratch views for one preparation: three corners per valid face slot, corner_order a
    // permutation of corner indices resorted by smooth and then by merge order, face_order a
    // permutation of slots sorted by material.
    br_model *model;
    corner *corners;
    br_uint_32 ncorners;
    br_uint_32 *corner_order;
    br_uint_32 *face_order; // valid face slots, corners of slot k at 3k..3k+2
    br_uint_32 nslots;

    const br_vector3 &pos(const corner &c) const { return model->vertices[c.vertex].p; }
    const br_vector2 &map(const corner &c) const { return model->vertices[c.vertex].map; }
    const br_face &face(const corner &c) const { return model->faces[c.face]; }

    // The order in which corners merge: equal corners become one prepared vertex.
    int merge_cmp(const corner &a, const corner &b) const
    {
        // Material first, so the corners of one material form one run, in the same pointer order
        // as the face sort.
        if (int r = pcmp(a.material, b.material))
            return r;
        // With the no-merge flag only corners of the same source vertex can merge; otherwise
        // different source vertices merge when position and map coordinates are equal.
        if (model->flags & BR_MODF_NO_POSITION_MERGE) {
            if (a.vertex != b.vertex)
                return a.vertex < b.vertex ? -1 : 1;
        } else if (a.vertex != b.vertex) {
            if (int r = vcmp(pos(a).v, pos(b).v, 3))
                return r;
            if (int r = vcmp(map(a).v, map(b).v, 2))
                return r;
        }
        // Even corners of one vertex split when their smoothed normals differ, giving a hard edge
        // its own prepared vertices.
        return vcmp(a.n.v, b.n.v, 3);
    }
};

// Smoothing: each corner takes its own face's normal, and those of the faces meeting it at the same
// position that share a smoothing group (and, with a crease angle, do not bend too far).
void smooth(builder &b)
{
    br_model *model = b.model;
    // Grouping by exact position lets corners of different source vertices at one point smooth
    // together; the index tie-break keeps the order strict.
    std::sort(b.corner_order, b.corner_order + b.ncorners, [&](br_uint_32 x, br_uint_32 y) {
        if (int r = vcmp(b.pos(b.corners[x]).v, b.pos(b.corners[y]).v, 3))
            return r < 0;
        return x < y;
    });
    bool crease = model->flags & BR_MODF_USE_CREASE;
    // For crease_angle 16384 the angle is a quarter turn and crease_cos is 0, so faces meeting at
    // a right angle or sharper are not blended.
    float crease_cos = cosf((float)model->crease_angle * (TWO_PI / 65536.0f));
    for (br_uint_32 start = 0, end; start < b.ncorners; start = end) {
        const br_vector3 &p0 = b.pos(b.corners[b.corner_order[start]]);
        // end stops at the first corner whose position differs, so start..end is one run of equal
        // positions.
        for (end = start + 1; end < b.ncorners && vcmp(b.pos(b.corners[b.corner_order[end]]).v, p0.v, 3) == 0; end++)
            ;
        // Every corner of a run is compared with every other, so the work grows with the square of
        // the run length.
        for (br_uint_32 i = start; i < end; i++) {
            corner &p = b.corners[b.corner_order[i]];
            const br_face &pf = b.face(p);
            // Face normals already hold the planes computed in prepare_groups, which runs before
            // smooth.
            p.n = pf.normal;
            for (br_uint_32 j = start; j < end; j++) {
                if (j == i)
                    continue;
                const br_face &qf = b.face(b.corners[b.corner_order[j]]);
                // Faces with no smoothing bit in common add nothing, and material plays no part,
                // so faces of different groups can smooth together.
                if ((pf.smoothing & qf.smoothing) == 0)
                    continue;
                if (crease && BrVector3Dot(&pf.normal, &qf.normal) <= crease_cos)
                    continue;
                BrVector3Accumulate(&p.n, &qf.normal);
            }
        }
    }
}

// Numbers the edges of one group; equal numbers mark an edge two faces share in opposite
// directions. False when the numbers do not fit 16 bits.
bool group_edges(br_model *model, br_prepared_group *g, br_int_32 *heads, edge_record *records)
{
    // heads holds one bucket per group-local vertex: the first record of a chain starting there,
    // or -1.
    for (int v = 0; v < g->nvertices; v++)
        heads[v] = -1;
    br_uint_32 counter = 0;
    for (int f = 0; f < g->nfaces; f++) {
        br_prepared_face *pf = &g->faces[f];
        // The low three bits of the source face flags hide edges 0, 1 and 2; a hidden edge gets
        // number 0.
        br_uint_8 hidden = model->faces[g->face_user[f]].flags;
        for (int e = 0; e < 3; e++) {
            if (hidden & (1 << e)) {
                pf->edges[e] = 0;
                continue;
            }
            br_uint_16 from = pf->vertices[e], to = pf->vertices[(e + 1) % 3];
            br_int_32 r;
            // Searches the bucket of this edge's end for an unmatched record running the other
            // way, the same edge seen from a neighbouring face.
            for (r = heads[to]; r >= 0; r = records[r].next)
                if (!records[r].matched && records[r].from == to && records[r].to == from)
                    break;
            if (r >= 0) {
                records[r].matched = 1;
                // Both faces get the number of the first face's record, r + 1.
                pf->edges[e] = (br_uint_16)(r + 1);
                continue;
            }
            // Keeps the largest edge number, counter + 1, and nedges at most 0xffff: with counter
            // 0xfffd the test passes and nedges ends at 0xffff, with 0xfffe it fails.
            if (counter + 2 > 0xffff)
                return false;
            edge_record &n = records[counter];
            n.from = from;
            n.to = to;
            n.matched = 0;
            n.next = -1;
            // Appended at the tail, so earlier records of a vertex are found first.
            br_int_32 *link = &heads[from];
            while (*link >= 0)
                link = &records[*link].next;
            *link = (br_int_32)counter;
            pf->edges[e] = (br_uint_16)(counter + 1);
            counter++;
        }
    }
    // One more than the highest number used, as number 0 stands for hidden edges.
    g->nedges = (br_uint_16)(counter + 1);
    return true;
}

bool prepare_edges(br_model *model)
{
    br_prepared_model *pm = model->prepared;
    br_size_t maxv = 0, maxf = 0;
    for (int g = 0; g < pm->ngroups; g++) {
        maxv = std::max<br_size_t>(maxv, pm->groups[g].nvertices);
        maxf = std::max<br_size_t>(maxf, pm->groups[g].nfaces);
    }
    // Heads for the largest group, rounded to 8 bytes so the records after them stay aligned; each
    // face adds at most three records, hence maxf * 3.
    br_size_t heads_size = (maxv * sizeof(br_int_32) + 7) & ~(br_size_t)7;
    br_size_t size = heads_size + maxf * 3 * sizeof(edge_record);
    // No groups means nothing to number.
    if (size == 0)
        return true;
    br_uint_8 *scratch = (br_uint_8 *)BrScratchAllocate(size);
    if (scratch == nullptr)
        return false;
    bool ok = true;
    // Stops at the first group that overflows; groups before it keep their numbers.
    for (int g = 0; ok && g < pm->ngroups; g++)
        ok = group_edges(model, &pm->groups[g], (br_int_32 *)scratch, (edge_record *)(scratch + heads_size));
    BrScratchFree(scratch);
    if (!ok)
        BrFailure("BrModelUpdate: too many edges in one material group (%s)",
                  model->identifier ? model->identifier : "<NULL>");
    return ok;
}

// Builds the groups, prepared faces and prepared vertices. False when nothing could be built.
bool prepare_groups(br_model *model)
{
    // Faces with a vertex number out of range are left out, so nothing reads past the vertices.
    br_uint_32 nslots = 0;
    // Cleared first so the flag reflects only the current faces.
    model->flags &= ~BR_MODF_FACE_WITHOUT_MATERIAL;
    for (int f = 0; f < model->nfaces; f++) {
        br_face *fp = &model->faces[f];
        bool valid = true;
        for (int c = 0; c < 3; c++) {
            // Every bad corner is reported, but the face is skipped once.
            if (fp->vertices[c] >= model->nvertices) {
                BrFailure("face references invalid vertex f=%d v=%d", f, c);
                valid = false;
            }
        }
        if (!valid)
            continue;
        // The plane is written back into the source face, where smooth and the prepared faces read
        // it.
        face_plane(&fp->normal, &fp->d, &model->vertices[fp->vertices[0]].p, &model->vertices[fp->vertices[1]].p,
                   &model->vertices[fp->vertices[2]].p);
        if (fp->material == nullptr)
            model->flags |= BR_MODF_FACE_WITHOUT_MATERIAL;
        nslots++;
    }

    builder b;
    b.model = model;
    b.nslots = nslots;
    b.ncorners = nslots * 3;
    br_size_t corners_size = b.ncorners * sizeof(corner);
    br_size_t size = corners_size + b.ncorners * sizeof(br_uint_32) + nslots * sizeof(br_uint_32);
    // With every face invalid size is 0; one byte is asked for so that a null result still means
    // failure.
    br_uint_8 *scratch = (br_uint_8 *)BrScratchAllocate(size ? size : 1);
    if (scratch == nullptr)
        return false;
    b.corners = (corner *)scratch;
    b.corner_order = (br_uint_32 *)(scratch + corners_size);
    b.face_order = b.corner_order + b.ncorners;

    br_uint_32 k = 0;
    for (int f = 0; f < model->nfaces; f++) {
        br_face *fp = &model->faces[f];
        // The same test as the first pass, so slot k here is the k-th valid face counted there.
        if (fp->vertices[0] >= model->nvertices || fp->vertices[1] >= model->nvertices ||
            fp->vertices[2] >= model->nvertices)
            continue;
        for (int c = 0; c < 3; c++) {
            corner &cr = b.corners[k * 3 + c];
            BrVector3Set(&cr.n, 0.0f, 0.0f, 0.0f);
            cr.material = fp->material;
            cr.prepared = 0;
            cr.vertex = fp->vertices[c];
            cr.face = (br_uint_16)f;
            b.corner_order[k * 3 + c] = k * 3 + c;
        }
        b.face_order[k] = k;
        k++;
    }

    // Ties by slot keep a material's faces in source order; the key matches merge_cmp, so face
    // groups and vertex groups come out in one material order, which the filling loops rely on.
    std::sort(b.face_order, b.face_order + nslots, [&](br_uint_32 x, br_uint_32 y) {
        if (int r = pcmp(b.corners[x * 3].material, b.corners[y * 3].material))
            return r < 0;
        return x < y;
    });
    // smooth reorders corner_order by position; the merge sort after it reorders it again.
    smooth(b);
    std::sort(b.corner_order, b.corner_order + b.ncorners, [&](br_uint_32 x, br_uint_32 y) {
        if (int r = b.merge_cmp(b.corners[x], b.corners[y]))
            return r < 0;
        return x < y;
    });

    // Counts: groups are the distinct materials; prepared vertices the distinct corners.
    br_uint_32 ngroups = 0, nverts = 0, group_verts = 0;
    bool overflow = false;
    // A new group starts at each material change, a new prepared vertex wherever merge_cmp sees a
    // difference from the previous corner.
    for (br_uint_32 i = 0; i < b.ncorners; i++) {
        const corner &c = b.corners[b.corner_order[i]];
        const corner *prev = i ? &b.corners[b.corner_order[i - 1]] : nullptr;
        if (prev == nullptr || prev->material != c.material) {
            ngroups++;
            group_verts = 0;
        }
        if (prev == nullptr || b.merge_cmp(*prev, c) != 0) {
            nverts++;
            // Face corners hold group-local vertex numbers in 16 bits, so a group over 0xffff
            // vertices cannot be stored.
            if (++group_verts > 0xffff)
                overflow = true;
        }
    }
    if (overflow) {
        BrScratchFree(scratch);
        BrFailure("BrModelUpdate: too many vertices in one material group (%s)",
                  model->identifier ? model->identifier : "<NULL>");
        // A block from an earlier preparation is freed too, so no stale groups remain.
        prepared_free(model);
        return false;
    }

    block_layout l(ngroups, nslots, nverts);
    // A large enough existing block is reused; size records its capacity, not the bytes used now.
    if (model->prepared == nullptr || model->prepared->size < l.size) {
        prepared_free(model);
        model->prepared = (br_prepared_model *)BrResAllocate(model, l.size, BR_MEMORY_PREPARED_MODEL);
        if (model->prepared == nullptr) {
            BrScratchFree(scratch);
            return false;
        }
        model->prepared->size = (br_uint_32)l.size;
    }
    br_uint_8 *base = (br_uint_8 *)model->prepared;
    br_prepared_model *pm = model->prepared;
    unindex(pm);  // a block used again gets new groups
    pm->ngroups = (br_uint_16)ngroups;
    pm->groups = (br_prepared_group *)(base + l.groups);
    br_prepared_face *faces = (br_prepared_face *)(base + l.faces);
    br_prepared_vertex *verts = (br_prepared_vertex *)(base + l.vertices);
    br_uint_32 *vcol = (br_uint_32 *)(base + l.vertex_colours);
    br_uint_32 *fcol = (br_uint_32 *)(base + l.face_colours);
    br_uint_16 *vuser = (br_uint_16 *)(base + l.vertex_user);
    br_uint_16 *fuser = (br_uint_16 *)(base + l.face_user);

    // Faces, in material order.
    br_prepared_group *g = pm->groups - 1;
    // g starts one before the first group and steps on each material change; each group is zeroed
    // first so its counts start at 0.
    for (br_uint_32 i = 0; i < nslots; i++) {
        const corner &c0 = b.corners[b.face_order[i] * 3];
        if (i == 0 || b.corners[b.face_order[i - 1] * 3].material != c0.material) {
            g++;
            memset(g, 0, sizeof(*g));
            // The group copies the material's current renderer state; BrDbGroupsRepoint updates it
            // later through the index.
            g->stored = c0.material ? c0.material->stored : nullptr;
            g->material = c0.material;
            g->faces = &faces[i];
            g->face_colours = &fcol[i];
            g->face_user = &fuser[i];
        }
        const br_face &sf = model->faces[c0.face];
        br_prepared_face &pf = faces[i];
        memset(&pf, 0, sizeof(pf));
        pf.n = sf.normal;
        pf.d = sf.d;
        fcol[i] = pack_colour(sf.colour);
        // The source face number, used by refresh and group_edges to reach the source face.
        fuser[i] = c0.face;
        g->nfaces++;
    }
    // Indexed here, once every group material is set.
    index_groups(pm);

    // Vertices, in merge order; each corner learns its prepared vertex.
    g = pm->groups - 1;
    br_uint_32 v = 0;
    for (br_uint_32 i = 0; i < b.ncorners; i++) {
        corner &c = b.corners[b.corner_order[i]];
        const corner *prev = i ? &b.corners[b.corner_order[i - 1]] : nullptr;
        bool new_group = prev == nullptr || prev->material != c.material;
        if (new_group) {
            g++;
            // Each group's vertex pointers are set in the same material order as its faces.
            g->vertices = &verts[v];
            g->vertex_colours = &vcol[v];
            g->vertex_user = &vuser[v];
        }
        if (new_group || b.merge_cmp(*prev, c) != 0) {
            const br_vertex &sv = model->vertices[c.vertex];
            br_prepared_vertex &pv = verts[v];
            // Positions are stored relative to the pivot.
            BrVector3Sub(&pv.p, &sv.p, &model->pivot);
            pv.map = sv.map;
            pv.n = c.n;
            normalise_or_x(&pv.n);
            vcol[v] = pack_colour(sv.colour);
            vuser[v] = c.vertex;
            g->nvertices++;
            v++;
        }
        // Merged corners all get the same global number, that of the last vertex written.
        c.prepared = v - 1;
    }

    // Face corners to group-local prepared vertex numbers.
    g = pm->groups;
    for (br_uint_32 i = 0; i < nslots; i++) {
        // Faces are in group order, so g only moves forward.
        while (&faces[i] >= g->faces + g->nfaces)
            g++;
        // Example: with 4 vertices in group 0, a group 1 corner at global vertex 5 becomes local
        // 1.
        br_uint_32 first = (br_uint_32)(g->vertices - verts);
        for (int c = 0; c < 3; c++)
            faces[i].vertices[c] = (br_uint_16)(b.corners[b.face_order[i] * 3 + c].prepared - first);
    }

    // The lists above live in the scratch block; the edges take it afresh.
    BrScratchFree(scratch);
    // A failure here frees the whole block, even though its groups and vertices were built.
    if (!prepare_edges(model)) {
        prepared_free(model);
        return false;
    }
    return true;
}

void refresh(br_model *model, br_uint_16 flags)
{
    // Updates the block in place from the source arrays and the prepared faces; grouping and
    // counts stay as at the last build.
    br_prepared_model *pm = model->prepared;
    for (int gi = 0; gi < pm->ngroups; gi++) {
        br_prepared_group *g = &pm->groups[gi];
        // The vertex pass runs only when one of the low four flag bits is asked for, and only
        // while source vertices remain.
        if (model->vertices != nullptr && (flags & 0x0f)) {
            for (int i = 0; i < g->nvertices; i++) {
                // Entries beyond the current vertex count are skipped, so a source array shrunk
                // since the build is never read past its end.
                if (g->vertex_user[i] >= model->nvertices)
                    continue;
                const br_vertex &sv = model->vertices[g->vertex_user[i]];
                br_prepared_vertex &pv = g->vertices[i];
                if (flags & BR_MODU_POSITIONS)
                    BrVector3Sub(&pv.p, &sv.p, &model->pivot);
                if (flags & BR_MODU_VERTEX_COLOURS)
                    g->vertex_colours[i] = pack_colour(sv.colour);
                if (flags & BR_MODU_MAPPING)
                    pv.map = sv.map;
                // Source normals are copied only for models that give their own.
                if ((flags & BR_MODU_NORMALS) && (model->flags & BR_MODF_GIVEN_NORMALS))
                    pv.n = sv.normal;
            }
        }
        if (model->faces != nullptr && (flags & BR_MODU_FACE_COLOURS)) {
            for (int i = 0; i < g->nfaces; i++)
                if (g->face_user[i] < model->nfaces)
                    g->face_colours[i] = pack_colour(model->faces[g->face_user[i]].colour);
        }
        if (flags & BR_MODU_POSITIONS) {
            // Otherwise vertex normals are rebuilt as the normalised sum of the stored normals of
            // the group's faces that use them, with no smoothing-group or crease test.
            if (!(model->flags & BR_MODF_GIVEN_NORMALS)) {
                for (int i = 0; i < g->nvertices; i++)
                    BrVector3Set(&g->vertices[i].n, 0.0f, 0.0f, 0.0f);
                for (int f = 0; f < g->nfaces; f++)
                    for (int c = 0; c < 3; c++)
                        BrVector3Accumulate(&g->vertices[g->faces[f].vertices[c]].n, &g->faces[f].n);
                for (int i = 0; i < g->nvertices; i++)
                    normalise_or_x(&g->vertices[i].n);
            }
            // Planes are recomputed from the updated pivot-relative positions.
            for (int f = 0; f < g->nfaces; f++) {
                br_prepared_face &pf = g->faces[f];
                face_plane(&pf.n, &pf.d, &g->vertices[pf.vertices[0]].p, &g->vertices[pf.vertices[1]].p,
                           &g->vertices[pf.vertices[2]].p);
            }
        }
    }
}

void stored_free(br_model *model)
{
    // Releases the renderer's stored geometry of the model.
    if (model->stored != nullptr)
        ObjectFree(model->stored);
    model->stored = nullptr;
}

} // namespace

void BrModelUpdate(br_model *model, br_uint_16 flags)
{
    // Builds the block on the first call or with the rebuild flag, otherwise refreshes it by
    // flags; then drops the source arrays unless updateable, and asks for stored geometry.
    if (model == nullptr || (model->flags & BR_MODF_NEVER_PREPARE))
        return;
    // Only reported; the checks below go on without the arrays.
    if (model->faces == nullptr || model->vertices == nullptr)
        BrFailure("BrModelUpdate: model has no faces or vertices (%s)",
                  model->identifier ? model->identifier : "<NULL>");
    // Prepared positions are pivot-relative, so a pivot change must redo them.
    if (flags & BR_MODU_PIVOT)
        flags |= BR_MODU_POSITIONS;
    if (model->flags & SOURCE_KEPT)
        model->flags |= BR_MODF_UPDATEABLE;

    // Bounds are taken from source positions before those may be freed below.
    if (!(model->flags & BR_MODF_GIVEN_BOUNDS) && (flags & (BR_MODU_POSITIONS | BR_MODU_BOUNDS)))
        bounds_update(model);

    if (model->prepared == nullptr || (flags & BR_MODU_REBUILD)) {
        // An empty model returns here, keeping its source and making no stored geometry.
        if (model->faces == nullptr || model->vertices == nullptr || model->nfaces == 0 || model->nvertices == 0)
            return;
        // On failure the source arrays are kept and no stored geometry is made.
        if (!prepare_groups(model))
            return;
    } else {
        refresh(model, flags);
    }

    // Without the updateable flag the source arrays go and the counts become 0, so later refreshes
    // skip their vertex and face colour passes and a rebuild returns early.
    if (!(model->flags & BR_MODF_UPDATEABLE)) {
        if (model->vertices != nullptr)
            BrResFree(model->vertices);
        if (model->faces != nullptr)
            BrResFree(model->faces);
        model->vertices = nullptr;
        model->faces = nullptr;
        model->nvertices = 0;
        model->nfaces = 0;
    }

    BrDbModelStoredMake(model);
}

namespace {

void groups_repoint(br_prepared_model *pm, br_material *material)
{
    // Copies the material's current stored state into each group drawing with it.
    for (int g = 0; g < pm->ngroups; g++)
        if (pm->groups[g].material == material)
            pm->groups[g].stored = material->stored;
}

br_uint_32 repoint_one(void *model, void *material)
{
    // Models not yet prepared are passed over.
    if (br_prepared_model *pm = ((br_model *)model)->prepared)
        groups_repoint(pm, (br_material *)material);
    return 0;
}

br_uint_32 repoint_anchored(void *item, void *material)
{
    // Children of the database anchor include the default model, allocated there by
    // default_model_make; children of other classes are ignored.
    if (BrResClass(item) == BR_MEMORY_MODEL)
        repoint_one(item, material);
    return 0;
}

} // namespace

// Only the blocks whose groups draw with the material: prepared models anywhere (registered or not,
// the default model among them) are in the index from their preparation. Without the index, every
// model of the database is visited, registered ones made elsewhere as well.
void BrDbGroupsRepoint(br_material *material)
{
    if (material == nullptr)
        return;
    // Once the index is gone, every model anchored on the database and every registered model is
    // visited; a model in both is repointed twice, to the same value.
    if (groups_index().gone) {
        if (v1db.res != nullptr)
            BrResChildEnum(v1db.res, repoint_anchored, material);
        BrRegistryEnum(&v1db.reg_models, nullptr, repoint_one, material);
        return;
    }
    auto &users = groups_index().users;
    auto it = users.find(material);
    if (it == users.end())
        return;
    // Only blocks listed under this material are touched.
    for (br_prepared_model *pm : it->second)
        groups_repoint(pm, material);
}

void BrDbPreparedModelFreed(void *block, br_uint_8, br_size_t)
{
    // Class and size are not needed; the block address is the key.
    unindex((br_prepared_model *)block);
}

void BrModelClear(br_model *model)
{
    // Frees the prepared block and the stored geometry but not the source arrays, so a model still
    // holding them can be updated again.
    if (model == nullptr)
        return;
    prepared_free(model);
    stored_free(model);
}
