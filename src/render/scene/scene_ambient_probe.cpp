// Ambient light probes of entities: nine spherical-harmonic coefficients at
// the entity's lighting point, from the cell group's probe set (the nearest
// probe, corrected towards its neighbours) or else from the cell's probe
// blended with the probes of the cells behind nearby portals. Each entity
// caches its probe and fades its colour, offset and scale towards new targets.
#include <cmath>
#include <new>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"

namespace qel {

namespace {

// Portals farther than this from the point add nothing.
constexpr float kPortalProbeReach = 1000.0f;
// Candidates the nearest-probe search keeps at once; the farthest go first
// when more would be needed.
constexpr int32_t kMaxProbeCandidates = 256;

// The shared output of UpdateAmbientProbe, overwritten for each entity.
float s_probeOutput[9][4];

struct P3 {
    float x, y, z;
};
P3 Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const P3& a, const P3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Axis(const float* v, int a) { return v[a]; }

// The 27 values of a probe.
const float* Values(const ProbeData& probe) { return &probe.rgb[0][0]; }

// (rel_a - P_a) (N_a - P_a) / |N - P|^2; false for a neighbour at P's own
// position (no direction to weigh).
bool AxisWeight(const ProbeData& p, const ProbeData& n, const float* rel, int axis, float& weight) {
    // The offset of the point from P along one axis is measured against the whole squared distance
    // to the neighbour, so a neighbour lying straight along the axis weighs more than a diagonal
    // one. With P at the origin and the point at x = 4, a neighbour at (10, 0, 0) weighs 4 * 10 /
    // 100 = 0.4 and one at (10, 10, 0) weighs 4 * 10 / 200 = 0.2.
    const P3 d = Sub(n.position, p.position);
    const float squared = Dot(d, d);
    // Written as a negated comparison so that a NaN distance is turned away together with zero,
    // before the division.
    if (!(squared > 0.0f)) return false;
    weight = (Axis(rel, axis) - p.position[axis]) * (n.position[axis] - p.position[axis]) / squared;
    return true;
}

// The neighbour of `p` with the largest positive weight along the axis,
// other than the excluded ones; null when none weighs positive.
const ProbeData* BestNeighbour(const ProbeData& p, const float* rel, int axis, const ProbeData* not1,
                               const ProbeData* not2, float& best) {
    const ProbeData* found = nullptr;
    // Starting from zero drops neighbours on the far side of P from the point, whose weight is
    // zero or negative. The strict comparison below also keeps the earlier neighbour on a tie.
    best = 0.0f;
    for (uint32_t i = 0; i < p.neighbourCount; ++i) {
        const ProbeData* n = p.neighbours[i].Get();
        if (n == nullptr || n == not1 || n == not2) continue;
        float w;
        if (!AxisWeight(p, *n, rel, axis, w) || !(w > best)) continue;
        best = w;
        found = n;
    }
    return found;
}

// The correction of P towards its neighbours along x and y; Q is the
// neighbour along z (or null).
void ProbeCorrection(const ProbeData& p, const float* rel, float delta[27], const ProbeData** q) {
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    const ProbeData* x = BestNeighbour(p, rel, 0, nullptr, nullptr, tx);
    // Each axis leaves out the neighbours already taken, so that one diagonal neighbour can't be
    // counted for two axes. The order x, y, z therefore decides who gets a shared neighbour.
    const ProbeData* y = BestNeighbour(p, rel, 1, x, nullptr, ty);
    const ProbeData* z = BestNeighbour(p, rel, 2, x, y, tz);
    if (q != nullptr) *q = z;
    const float* pv = Values(p);
    // The correction along x alone, as a difference from P's own values. It stands as the result
    // when no y neighbour or no corner probe is found below.
    for (int k = 0; k < 27; ++k) delta[k] = x != nullptr ? tx * (Values(*x)[k] - pv[k]) : 0.0f;
    if (y == nullptr) return;
    float tc = 0.0f;
    // The corner is looked for among the neighbours of y, along x, and closes the square P, x, y,
    // corner. Its weight is measured from y's position, so it may differ from tx.
    const ProbeData* c = BestNeighbour(*y, rel, 0, x, z, tc);
    if (c == nullptr) return;
    const float* yv = Values(*y);
    const float* cv = Values(*c);
    // Blends the x edge through P with the x edge through y. With P = 10, x = 20, y = 30, corner =
    // 40, tx = tc = 0.5 and ty = 0.25, the first edge gives 5, the second 30 + 5 - 10 = 25, and
    // the correction is 0.25 * 25 + 0.75 * 5 = 10.
    for (int k = 0; k < 27; ++k) delta[k] = ty * ((yv[k] + tc * (cv[k] - yv[k])) - pv[k]) + (1.0f - ty) * delta[k];
}

// A tree node waiting in the search, with the least and greatest distance from the point to its
// bounding sphere. A centre 50 away with radius 20 gives 30 and 70; lower is negative when the
// point is inside the sphere.
struct Candidate {
    const ProbeNodeData* node;
    float lower;
    float upper;
};

// Child arrays end with a null entry, so a leaf has either no array or one whose first entry is
// null.
bool HasChildren(const ProbeNodeData& node) {
    const Ref32<ProbeNodeData>* children = node.children.Get();
    return children != nullptr && !children[0].IsNull();
}

// Keeps the list sorted by rising lower bound, which lets the search take the best candidate from
// the front and drop the worst from the back.
void Insert(Candidate* list, int32_t& count, const ProbeNodeData* node, const float* rel) {
    const P3 d = Sub(rel, node->centre);
    const float distance = std::sqrt(Dot(d, d));
    const Candidate c{node, distance - node->radius, distance + node->radius};
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i) {
        // A listed node is wholly nearer than this one, so this one can't win: with 30 to 70 in
        // the list, a node spanning 80 to 100 is left out.
        if (c.lower > list[i].upper) return;
        if (at == count && list[i].lower > c.lower) at = i;
    }
    // In a full list the last entry, with the largest lower bound, gives up its place; a new node
    // that would itself come last is dropped instead. Either way the shift below stays inside the
    // array.
    if (count == kMaxProbeCandidates) {
        if (at == count) return;
        --count;
    }
    for (int32_t i = count; i > at; --i) list[i] = list[i - 1];
    list[at] = c;
    // The new node may in turn rule out others. Because the list is sorted by lower bound, those
    // it beats are all at the tail, and the node itself stays since its lower bound can't exceed
    // its upper one.
    ++count;
    while (count > 0 && list[count - 1].lower > c.upper) --count;
}

// The nearest leaf of the set's tree by a best-first search; null when the
// root has no children.
const ProbeNodeData* NearestProbeNode(const ProbeNodeData& root, const float* rel) {
    Candidate list[kMaxProbeCandidates];
    int32_t count = 0;
    auto insertChildren = [&](const ProbeNodeData& node) {
        const Ref32<ProbeNodeData>* children = node.children.Get();
        for (int32_t i = 0; children != nullptr && !children[i].IsNull(); ++i) Insert(list, count, children[i].Get(), rel);
    };
    insertChildren(root);
    while (count > 0) {
        const ProbeNodeData* first = list[0].node;
        // The front has the smallest lower bound of all candidates, so when it is a leaf no
        // waiting node can come nearer and the search ends.
        if (!HasChildren(*first)) return first;
        // The expanded node leaves the list before its children go in; otherwise its own slot
        // would count against the limit and it would be expanded again.
        for (int32_t i = 1; i < count; ++i) list[i - 1] = list[i];
        --count;
        insertChildren(*first);
    }
    return nullptr;
}

}  // namespace

// The probe-set lookup of a group: false when the set is unused or empty.
static bool LookUpProbeSet(const Scene& scene, const SceneCellGroup& group, const Vector4& point,
                           float coefficients[9][4], Vector4& colour, float& offset, float& scale) {
    const uint32_t word = group.GetDataWord();
    if (word == 0) return false;
    const ProbeSetData* set = Ref32<ProbeSetData>::FromOffset(word).Get();
    if (set == nullptr || set->enabledA == 0 || set->enabledB == 0 || set->root.IsNull()) return false;
    const Vector4* groupOffset = group.GetOffset();
    // The tree and the probes are stored relative to the group's offset, so the point is brought
    // into that space once and rel is used for every distance and weight below.
    const float rel[3] = {point.x - groupOffset->x, point.y - groupOffset->y, point.z - groupOffset->z};
    const ProbeNodeData* node = NearestProbeNode(*set->root, rel);
    if (node == nullptr) return false;
    const ProbeBlockData* block = node->block.Get();
    const ProbeData* p = block != nullptr && node->probeIndex < block->probeCount ? block->probes[node->probeIndex].Get()
                                                                                 : nullptr;
    // The last way to fail. No output has been written up to here, so a false return leaves the
    // caller's values as they were.
    if (p == nullptr) return false;

    float dp[27];
    const ProbeData* q = nullptr;
    ProbeCorrection(*p, rel, dp, &q);
    const float* pv = Values(*p);
    float result[27];
    float h = 0.0f;
    float dq[27] = {};
    if (q != nullptr) {
        const P3 d = Sub(q->position, p->position);
        // The weight of Q along z, by the same formula as AxisWeight. BestNeighbour takes only
        // neighbours at a distance above zero, so the divisor can't be zero.
        h = (q->position[2] - p->position[2]) * (rel[2] - p->position[2]) / Dot(d, d);
        ProbeCorrection(*q, rel, dq, nullptr);
    }
    // Blends the corrected P with the corrected Q by h. With P = 10, dp = 2, Q = 30, dq = 0 and h
    // = 0.25 the value is 10 + 0.75 * 2 + 0.25 * 20 = 16.5.
    for (int k = 0; k < 27; ++k)
        result[k] = q != nullptr ? pv[k] + (1.0f - h) * dp[k] + h * ((Values(*q)[k] + dq[k]) - pv[k]) : pv[k] + dp[k];
    for (int i = 0; i < 9; ++i) {
        for (int c = 0; c < 3; ++c) coefficients[i][c] = result[i * 3 + c];
        coefficients[i][3] = 0.0f;
    }

    const ProbeBlockSettings* settings = block->settings.Get();
    offset = settings != nullptr ? settings->offset : 0.0f;
    scale = settings != nullptr ? settings->scale : 1.0f;
    Vector4 tableColour(1.0f, 1.0f, 1.0f, 0.0f);
    // Without a scene colour table, or with an index past its end, the block's colour is scaled by
    // white.
    if (scene.m_sceneColours != nullptr && block->colourIndex < static_cast<uint32_t>(scene.m_sceneColourCount))
        tableColour = scene.m_sceneColours[block->colourIndex];
    const float r = settings != nullptr ? settings->red / 255.0f : 1.0f;
    const float g = settings != nullptr ? settings->green / 255.0f : 1.0f;
    const float b = settings != nullptr ? settings->blue / 255.0f : 1.0f;
    colour = Vector4(r * tableColour.x, g * tableColour.y, b * tableColour.z, 0.0f);
    return true;
}

// How much a portal's target contributes at the point: 1 on the portal, 0
// from kPortalProbeReach on. Edges of zero length add nothing.
static float PortalWeight(const CellPortal& portal, const Vector4& point) {
    const float x[3] = {point.x, point.y, point.z};
    const float n[3] = {portal.plane.x, portal.plane.y, portal.plane.z};
    // Starts as the distance from the portal's plane; the loop then adds how far the point lies
    // past each edge. It is a sum, not a straight-line distance: 200 in front of the plane and 50
    // past one edge gives 250, a weight of 0.75.
    float l = n[0] * x[0] + n[1] * x[1] + n[2] * x[2] - portal.plane.w;
    const uint32_t count = portal.vertexCount;
    // Edges only ever add, so the walk can stop once the reach is passed.
    for (uint32_t i = 0; i < count && l < kPortalProbeReach; ++i) {
        // Pairs each vertex with the one before it, the first with the last to close the outline.
        // Adding count first keeps the unsigned index from wrapping at i = 0.
        const float* a = portal.vertices[(i + count - 1) % count].v;
        const float* b = portal.vertices[i].v;
        const P3 ab = Sub(a, b);
        // The plane normal crossed with the edge: a direction within the portal's plane, at right
        // angles to the edge. Once it is unit length, e is a true distance from the edge line.
        P3 m{n[1] * ab.z - n[2] * ab.y, n[2] * ab.x - n[0] * ab.z, n[0] * ab.y - n[1] * ab.x};
        const float length = std::sqrt(Dot(m, m));
        if (!(length > 0.0f)) continue;
        m = {m.x / length, m.y / length, m.z / length};
        const float e = Dot(Sub(x, b), m);
        if (e >= 0.0f) l += e;
    }
    if (!(l < kPortalProbeReach)) return 0.0f;
    return 1.0f - l / kPortalProbeReach;
}

static void AddProbe(float coefficients[9][4], const CellAmbientProbe* probe, float weight) {
    if (probe == nullptr) return;
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c) coefficients[i][c] += probe->rgb[i][c] * weight;
}

bool Scene::ComputeAmbientProbe(const Vector4& point, float coefficients[9][4], Vector4& colour, float& offset,
                                float& scale) {
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) coefficients[i][c] = 0.0f;
    colour = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    offset = 0.0f;
    scale = 1.0f;
    SceneCell* cell = FindCell(point);
    // The neutral values set above are the answer outside every cell, and count as success.
    if (cell == nullptr) return true;
    if (cell->m_group != nullptr && LookUpProbeSet(*this, *cell->m_group, point, coefficients, colour, offset, scale))
        return true;
    colour = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    offset = 0.0f;
    scale = 1.0f;
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) coefficients[i][c] = 0.0f;
    AddProbe(coefficients, cell->AmbientProbe(), 1.0f);
    // The cell's own probe has weight 1, so the total can't be zero. One portal of weight 0.75
    // makes it 1.75, and the two probes end up with shares of about 0.57 and 0.43.
    float total = 1.0f;
    for (uint32_t i = 0; i < cell->m_portalCount; ++i) {
        const CellPortal& portal = cell->m_portals[i];
        const float weight = PortalWeight(portal, point);
        total += weight;
        if (weight != 0.0f && portal.target != nullptr) AddProbe(coefficients, portal.target->AmbientProbe(), weight);
    }
    if (total > 1.0f) {
        const float inverse = 1.0f / total;
        for (int i = 0; i < 9; ++i)
            for (int c = 0; c < 3; ++c) coefficients[i][c] *= inverse;
    }
    return true;
}

// Returns the shared output array, which the next call for any entity overwrites, so the caller
// must use or copy it before then. Null when the cache can't be allocated.
const float (*SceneEntity::UpdateAmbientProbe(const Vector4& point, bool keepWhenValid))[4] {
    AmbientProbeCache* cache = ProbeCache();
    if (cache == nullptr) {
        void* at = GetDefaultAllocator()->Alloc(sizeof(AmbientProbeCache), kMemTagMisc);
        if (at == nullptr) return nullptr;
        cache = new (at) AmbientProbeCache;
        cache->Reset();
        m_attachment = cache;
    }
    const bool moved = point.x != cache->lastPoint.x || point.y != cache->lastPoint.y || point.z != cache->lastPoint.z;
    // The costly lookup runs only when the point differs from the last one used. With
    // keepWhenValid, a probe that is already valid is kept even though the point has moved.
    if (moved && (!cache->valid || !keepWhenValid)) {
        float coefficients[9][4];
        Vector4 colour;
        float offset = 0.0f, scale = 1.0f;
        if (!m_scene->ComputeAmbientProbe(point, coefficients, colour, offset, scale)) return nullptr;
        // The coefficients switch to the new probe at once; only colour, offset and scale fade,
        // through StepAmbientProbeBlends.
        for (int i = 0; i < 9; ++i)
            for (int c = 0; c < 4; ++c) cache->coefficients[i][c] = coefficients[i][c];
        cache->targetColour = colour;
        cache->targetOffset = offset;
        cache->targetScale = scale;
        // The first probe has nothing to fade from, so the current values start at their targets.
        if (!cache->valid) {
            cache->currentColour = colour;
            cache->currentOffset = offset;
            cache->currentScale = scale;
        }
        cache->lastPoint = point;
        cache->valid = 1;
    }
    // Tint and the fading values are applied on every call and not stored in the coefficients, so
    // a change in them shows even while the entity stands still.
    const Vector4& tint = m_scene->m_ambientTint;
    const float r = cache->currentColour.x * tint.x * cache->currentScale;
    const float g = cache->currentColour.y * tint.y * cache->currentScale;
    const float b = cache->currentColour.z * tint.z * cache->currentScale;
    for (int i = 0; i < 9; ++i) {
        s_probeOutput[i][0] = cache->coefficients[i][0] * r;
        s_probeOutput[i][1] = cache->coefficients[i][1] * g;
        s_probeOutput[i][2] = cache->coefficients[i][2] * b;
        s_probeOutput[i][3] = 0.0f;
    }
    // The offset goes into the first coefficient only, the constant term, which brightens all
    // directions alike. It is added after the scaling, so neither tint nor scale affects it.
    for (int c = 0; c < 3; ++c) s_probeOutput[0][c] += cache->currentOffset;
    return s_probeOutput;
}

void Scene::ResetAmbientProbes() {
    for (int32_t i = 0; i < m_entities.Count(); ++i)
        if (AmbientProbeCache* cache = m_entities[i]->ProbeCache()) cache->Reset();
}

void Scene::StepAmbientProbeBlends(float step) {
    // Moves a value by at most one step and stops at the target: 0.9 towards 1 with a step of 0.25
    // gives 1, not 1.15. Without the clamp it would swing around the target.
    auto towards = [step](float& current, float target) {
        if (current < target)
            current = std::fmin(current + step, target);
        else if (current > target)
            current = std::fmax(current - step, target);
    };
    for (int32_t i = 0; i < m_entities.Count(); ++i) {
        // Fetches an entity three places ahead to hide the cache miss; the bound keeps the array
        // read inside the list.
        if (i + 3 < m_entities.Count()) __builtin_prefetch(m_entities[i + 3]);
        SceneEntity* entity = m_entities[i];
        AmbientProbeCache* cache = entity->ProbeCache();
        // Entities that are disabled, don't use the ambient probe or have no cache yet keep their
        // blend where it is.
        if ((entity->m_drawFlags & kDrawFlagAmbientProbe) == 0 || !entity->IsEnabled() || cache == nullptr) continue;
        towards(cache->currentColour.x, cache->targetColour.x);
        towards(cache->currentColour.y, cache->targetColour.y);
        towards(cache->currentColour.z, cache->targetColour.z);
        towards(cache->currentOffset, cache->targetOffset);
        towards(cache->currentScale, cache->targetScale);
    }
}

}  // namespace qel
