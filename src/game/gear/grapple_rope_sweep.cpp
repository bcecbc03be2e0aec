/*
 * Finds where a grapple rope touches the world by sweeping a sphere through the area a rope piece
 * or corner covers, in steps about one sphere diameter apart. Both kinds of sweep gather nearby
 * candidates once with QueryAround, then run SweepStep over them until a step reports contacts.
 * SweepStep writes body contacts first and lets terrain fill the remaining room. A result of -1
 * means a blocking instance was touched; it is passed straight up and overrides contacts already
 * found. Apart from g_ropeSweepExcluded, which the geometry filter reads, results depend on the
 * arguments and the physics world's current state.
 */
#include "game/gear/grapple_rope_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/record/instance_process.h"
#include "objects/water/water_volume.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/narrow_phase.h"
#include "physics/ray_tests.h"
#include "physics/sphere_sweep.h"

using qel::Vector3;

// Compared by pointer with a geometry's owner, so children of this instance are not excluded along
// with it. Null matches nothing, because ownerless geometry is accepted before the comparison is
// made.
Instance* g_ropeSweepExcluded = nullptr;

namespace {

// The smallest float step: angles and lengths below it count as none.
constexpr float kEpsilon = 1.19209e-07f;
constexpr uint32_t kInstanceFlagRopeIgnored = 0x200000;
constexpr uint32_t kObjectWordRopeTouches = 0x800;
constexpr uint8_t kOwnerEnabled = 0x1;
// Terrain surfaces the rope passes through: bit 0x08 of the first or second
// flag byte, or any of 0x0E in the third.
constexpr uint8_t kTerrainSkipLow = 0x08;
constexpr uint8_t kTerrainSkipHigh = 0x0E;
constexpr uint32_t kTerrainFaceMask = 0xFF;
// Once this many contacts exist only spheres are still tested.
constexpr int32_t kSpheresOnlyAfter = 15;

// Clears the fourth component, so arithmetic on points that carry a w does not leak it into
// lengths, dot products or stored contacts.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

// At t = 1 rounding can leave the result slightly off b, which is why ROPE_SweepPiece uses the
// exact corners for its last step.
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return Flat(a + (b - a) * t); }

// Whether the angle between u and v is above the smallest float step: its
// tangent |u x v| / (u . v) exceeds it (an obtuse angle always does).
bool AngleAboveEpsilon(const Vector3& u, const Vector3& v) {
    Vector3 c;
    qel::Vector3Cross(c, u, v);
    // Comparing products avoids a division, so a zero dot product needs no special case. If either
    // vector is zero both sides are 0 and the answer is false, so an edge without length counts as
    // no angle.
    return qel::Vector3Length(c) > kEpsilon * qel::Vector3Dot(u, v);
}

const GeometryOwner* OwnerRecord(const Geometry* geometry) {
    return static_cast<const GeometryOwner*>(geometry->GetOwnerData());
}

// Whether `instance` is `ignore` or one of its children.
bool IsIgnoreOrChild(const Instance* instance, const Instance* ignore) {
    // Only the direct parent is checked; a grandchild of `ignore` does not count.
    return instance != nullptr && ignore != nullptr && (instance == ignore || instance->parent == ignore);
}

// Decides whether a geometry is left out before any contact test. The order matters: the record
// must exist before its owner is read, and the owner must be non-null before the later tests use
// it. ROPE_SweepBodies relies on this when it reads the record again without a check.
bool SkipsGeometry(const Geometry* geometry, bool ignoreChildren, const Instance* ignore) {
    if (geometry->GetFlags() == 0) return true;
    const GeometryOwner* record = OwnerRecord(geometry);
    if (record == nullptr || (record->primitiveFlags[0] & kOwnerEnabled) == 0) return true;
    Instance* owner = record->owner;
    // Geometry without an owner takes part, and the instance tests below do not apply to it.
    if (owner == nullptr) return false;
    // `ignore` is dropped here only when ignoreChildren is set. Otherwise it is still swept, so it
    // can block the rope, and ROPE_SweepBodies discards its contact if it does not.
    if ((ignoreChildren && owner == ignore) || owner == g_ropeSweepExcluded || (owner->flags & kInstanceFlagRopeIgnored) != 0)
        return true;
    const uint8_t cls = geometry->GetCollisionClass();
    if (cls == 10 || cls == 12 || cls == 13) return true;
    if (ignoreChildren && ignore != nullptr && owner->parent == ignore) return true;
    if (INSTANCE_GetFamilyId(owner) == kFamilyWaterVolume) return true;
    if (INSTANCE_Query(owner, kRopeQueryIgnored) != 0) return true;
    // An owner needs the 0x800 bit in its object word to be touched; `ignore` is exempt, so that
    // its blocking test can still be reached.
    return (INSTANCE_ObjectWord(owner) & kObjectWordRopeTouches) == 0 && owner != ignore;
}

// One geometry against the sphere moved from `from` to `to`: 0 or 1 contact,
// its normal pointing from the geometry toward the rope.
int32_t SweepGeometry(RopeContact& out, const Geometry& geometry, const Vector3& from, const Vector3& to, float radius) {
    const Vector3 centre = geometry.GetWorldPosition();
    ContactPoint c;
    switch (geometry.GetType()) {
    case Geometry::kTypeBox: {
        const Vector3 half = geometry.size * 0.5f;
        float fraction = 1.0f;
        Vector3 n;
        const SweepSphere sphere{from, radius};
        // The box test yields how far the sphere travelled before touching. With from.x = 0, to.x
        // = 10 and a fraction of 0.4, the sphere's centre is at x = 4, and the closest point on
        // the box to that centre becomes the contact.
        if (SweepSphereBox(fraction, n, sphere, to - from, centre, geometry.GetWorldOrientation(), half) == 0) return 0;
        const Vector3 at = Lerp(from, to, fraction);
        Vector3 surface, normal;
        ClosestPointOnBox(surface, normal, at, centre, geometry.GetWorldOrientation(), half);
        out.point = Flat(surface);
        out.normal = Flat(normal);
        out.fraction = fraction;
        return 1;
    }
    case Geometry::kTypeCapsule: {
        Vector3 a, b;
        CapsuleSegment(geometry, a, b);
        // The sphere's whole path is treated as one capsule from `from` to `to`, so there is no
        // travel fraction; out.fraction keeps its initial 0 here and in the sphere case.
        if (CollideCapsuleCapsule(c, a, b, geometry.GetRadius(), from, to, radius) == 0) return 0;
        out.point = Flat(c.position);
        out.normal = Flat(c.normal);
        return 1;
    }
    case Geometry::kTypeSphere: {
        if (CollideCapsuleSphere(c, from, to, radius, centre, geometry.GetRadius()) == 0) return 0;
        out.point = Flat(c.position);
        // The rope is the first shape in this call, whereas the geometry is first in the capsule
        // case, so the normal is turned round to point toward the rope.
        qel::Vector3Negate(out.normal, c.normal);
        out.normal.w = 0.0f;
        return 1;
    }
    default:
        return 0;
    }
}

// A mesh without an owner or without flag bytes takes part in the sweep.
bool MeshSkipped(const CollisionMesh* mesh) {
    if (mesh->owner.IsNull()) return false;
    const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
    if (owner->flagBytes.IsNull()) return false;
    const uint8_t* b = owner->flagBytes.Get();
    return (b[0] & kTerrainSkipLow) != 0 || (b[1] & kTerrainSkipLow) != 0 || (b[2] & kTerrainSkipHigh) != 0;
}

// What lies near a box: up to 24 body geometries and 24 terrain meshes.
struct BroadPhase {
    Geometry* geometries[kRopeBroadPhaseGeometries] = {};
    const CollisionMesh* meshes[kRopeBroadPhaseMeshes] = {};
    int32_t geometryCount = 0;
    int32_t meshCount = 0;
    bool Empty() const { return geometryCount == 0 && meshCount == 0; }
};

BroadPhase QueryAround(const Vector3* points, int32_t count) {
    BroadPhase found;
    MultibodySystemImpl* world = PeekMultibodySystem();
    // An empty result makes the callers report no contact without sweeping.
    if (world == nullptr || count <= 0) return found;
    Vector3 lo = points[0], hi = points[0];
    for (int32_t i = 1; i < count; ++i) {
        lo = Vector3(std::min(lo.x, points[i].x), std::min(lo.y, points[i].y), std::min(lo.z, points[i].z));
        hi = Vector3(std::max(hi.x, points[i].x), std::max(hi.y, points[i].y), std::max(hi.z, points[i].z));
    }
    // The box round the points grows by the margin on each side: x from 10 to 30 becomes -40 to
    // 80.
    const Vector3 margin(kRopeBroadPhaseMargin, kRopeBroadPhaseMargin, kRopeBroadPhaseMargin);
    lo = Flat(lo - margin);
    hi = Flat(hi + margin);
    uintptr_t owners[kRopeBroadPhaseGeometries];
    const int32_t n = world->QueryBox(lo, hi, owners, kRopeBroadPhaseGeometries);
    for (int32_t i = 0; i < n; ++i) {
        auto* geometry = reinterpret_cast<Geometry*>(owners[i]);
        // Body geometries only: the broad phase also holds loose ones.
        if (geometry != nullptr && world->OwnsGeometry(geometry) && geometry->GetBody() != nullptr)
            found.geometries[found.geometryCount++] = geometry;
    }
    found.meshCount = world->QueryMeshesInBox(lo, hi, found.meshes, kRopeBroadPhaseMeshes);
    return found;
}

// Bodies first, then terrain in the room left: the count, or -1 when blocked.
int32_t SweepStep(const BroadPhase& near, const Vector3& from, const Vector3& to, float radius, RopeContact* out,
                  int32_t max, Instance* ignore, bool ignoreChildren) {
    // With 3 body contacts and a max of 16, terrain is written from out[3] with room for 13. When
    // bodies fill the array, ROPE_SweepTerrain gets a max of 0 and returns 0. `ignore` has no
    // effect on terrain.
    const int32_t bodies = ROPE_SweepBodies(from, to, near.geometries, near.geometryCount, out,
                                            std::min(max, kRopeSweepContacts), radius, false, ignoreChildren, ignore);
    if (bodies < 0) return -1;
    return bodies + ROPE_SweepTerrain(out + bodies, from, to, near.meshes, near.meshCount, max - bodies, radius);
}

// Shortens a piece by the inset at both ends (0.45 of it when the inset is longer).
void Inset(Vector3& from, Vector3& to) {
    const Vector3 d = Flat(to - from);
    const float length = qel::Vector3Length(d);
    if (!(length > 0.0f)) return;
    // A piece of length 100 loses 9.4815 at each end and keeps 81.037. A piece of length 5 is
    // shorter than the inset, so it loses 2.25 at each end and keeps 0.5.
    const float inset = kRopePieceInset > length ? kRopePieceInsetShare * length : kRopePieceInset;
    const Vector3 step = d * (inset / length);
    from = Flat(from + step);
    to = Flat(to - step);
}

}  // namespace

bool ROPE_IsBlockingInstance(Instance* instance) {
    if (instance == nullptr) return false;
    // A player whose property reads true is not cleared outright: query 387 is still asked and can
    // make it block.
    if (const Player* player = INSTANCE_GetPlayer(instance))
        if (!player->GetSCPropertyBool(kRopePassesPlayerProperty, 0)) return true;
    return INSTANCE_Query(instance, kRopeQueryBlocks) != 0;
}

int32_t ROPE_SweepBodies(const Vector3& from, const Vector3& to, Geometry* const* geometries, int32_t count,
                         RopeContact* out, int32_t max, float radius, bool stopAtFirst, bool ignoreChildren,
                         Instance* ignore) {
    // A sweep without movement tests no bodies, though SweepStep still passes it on to terrain.
    if (qel::Vector3Equal(from, to) || out == nullptr) return 0;
    int32_t found = 0;
    for (int32_t i = 0; i < count && found < max; ++i) {
        const Geometry* geometry = geometries[i];
        if (geometry == nullptr || SkipsGeometry(geometry, ignoreChildren, ignore)) continue;
        // With room for 16 contacts, the last place can therefore only go to a sphere.
        if (found >= kSpheresOnlyAfter && geometry->GetType() != Geometry::kTypeSphere) continue;
        RopeContact c;
        if (SweepGeometry(c, *geometry, from, to, radius) == 0) continue;
        Instance* owner = OwnerRecord(geometry)->owner;
        // Blocking is tested before the ignore check, so a blocking `ignore` or child of it still
        // stops the rope if SkipsGeometry let it through. Contacts already written to `out` are
        // then to be disregarded.
        if (ROPE_IsBlockingInstance(owner)) return -1;
        if (IsIgnoreOrChild(owner, ignore)) continue;
        c.instance = owner;
        c.surface = geometry;
        c.owner = OwnerRecord(geometry);
        out[found++] = c;
        // This is the first hit in candidate order, not the nearest along the sweep; candidates
        // after it are not checked for blocking.
        if (stopAtFirst) break;
    }
    return found;
}

// Meshes are tried in list order and the first one with contacts ends the search, so contacts from
// two meshes are never mixed and the chosen mesh need not be the nearest.
int32_t ROPE_SweepTerrain(RopeContact* out, const Vector3& from, const Vector3& to, const CollisionMesh* const* meshes,
                          int32_t count, int32_t max, float radius) {
    if (out == nullptr || max <= 0) return 0;
    const Vector3 r(radius, radius, radius);
    const Vector3 lo = Flat(Vector3(std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)) - r);
    const Vector3 hi = Flat(Vector3(std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)) + r);
    for (int32_t i = 0; i < count; ++i) {
        const CollisionMesh* mesh = meshes[i];
        if (mesh == nullptr || MeshSkipped(mesh)) continue;
        MeshContactPoint points[kRopeSweepContacts];
        const int32_t n = mesh->SweepSphere(points, std::min(max, kRopeSweepContacts), from, to, radius, lo, hi,
                                            kTerrainFaceMask);
        if (n <= 0) continue;
        for (int32_t k = 0; k < n; ++k) {
            // Resetting the record clears whatever the caller's array held, leaving `instance`
            // null as the mark of terrain.
            out[k] = RopeContact{};
            out[k].point = Flat(points[k].position);
            out[k].normal = Flat(points[k].normal);
            out[k].surface = mesh->FaceAt(points[k].faceIndex);
            out[k].owner = mesh;
        }
        return n;
    }
    return 0;
}

int32_t ROPE_SweepPiece(const RopeQuad& quad, float radius, RopeContact* out, int32_t max, Instance* ignore,
                        bool ignoreChildren) {
    const Vector3 points[4] = {quad.a, quad.b, quad.c, quad.d};
    const BroadPhase near = QueryAround(points, 4);
    if (near.Empty() || out == nullptr || max <= 0) return 0;
    // Steps of one sphere diameter keep neighbouring sweeps close together. With the rope's radius
    // the step is 9.4815, so an end that moved 30 gives ceil(3.16) = 4 steps and five sweeps,
    // counting both the old and the new position. The radius must be above zero, as it divides the
    // distances below.
    const float step = 2.0f * radius;
    int32_t n = 1;
    // An end's travel adds steps only if it opens an angle seen from the piece's other old end;
    // sliding along the piece's own line does not.
    if (AngleAboveEpsilon(Flat(quad.b - quad.a), Flat(quad.d - quad.a)))
        n = std::max(n, static_cast<int32_t>(std::ceil(qel::Vector3Distance(quad.d, quad.b) / step)));
    if (AngleAboveEpsilon(Flat(quad.a - quad.b), Flat(quad.c - quad.b)))
        n = std::max(n, static_cast<int32_t>(std::ceil(qel::Vector3Distance(quad.c, quad.a) / step)));
    RopeContact found[kRopeSweepContacts];
    for (int32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const Vector3 from = i == n ? quad.d : Lerp(quad.b, quad.d, t);
        const Vector3 to = i == n ? quad.c : Lerp(quad.a, quad.c, t);
        const int32_t count = SweepStep(near, from, to, radius, found, kRopeSweepContacts, ignore, ignoreChildren);
        if (count < 0) return -1;
        if (count == 0) continue;
        // Since bodies come first in `found`, a small `max` cuts terrain contacts before body
        // contacts.
        const int32_t kept = std::min(count, max);
        std::copy(found, found + kept, out);
        return kept;
    }
    return 0;
}

// `out` must have room for kRopeSweepContacts records, since that limit is passed on whatever the
// caller's array size.
int32_t ROPE_SweepPieceSorted(const RopeQuad& quad, Instance* ignore, RopeContact* out, bool ignoreChildren) {
    RopeQuad shortened = quad;
    Inset(shortened.a, shortened.b);
    Inset(shortened.c, shortened.d);
    const int32_t count = ROPE_SweepPiece(shortened, kRopeSweepRadius, out, kRopeSweepContacts, ignore, ignoreChildren);
    if (count <= 0) return count;
    const Vector3 from = quad.b;
    // Distances are taken from the unshortened B and before the stand-off is added, so the order
    // follows the real touch points. The stable sort keeps contacts at equal distance in the order
    // they were found.
    std::stable_sort(out, out + count, [&from](const RopeContact& x, const RopeContact& y) {
        return qel::Vector3LengthSquared(Flat(x.point - from)) < qel::Vector3LengthSquared(Flat(y.point - from));
    });
    for (int32_t i = 0; i < count; ++i) out[i].point = Flat(out[i].point + out[i].normal * kRopeContactStandOff);
    return count;
}

void ROPE_BevelCorner(const RopeCorner& corner, RopeCorner& out) {
    out = corner;
    // Coinciding P and Q would make the projection below divide by a zero length.
    if (qel::Vector3Equal(corner.p, corner.q)) return;
    const Vector3 pq = Flat(corner.q - corner.p);
    const float along = qel::Vector3Dot(Flat(corner.k - corner.p), pq) / qel::Vector3LengthSquared(pq);
    const Vector3 foot = Flat(corner.p + pq * along);
    const float h = qel::Vector3Distance(foot, corner.k);
    // The scale comes from K's distance to the line PQ, not from the length of either side. At h =
    // 31.605 it is 0.5 and both sides are halved, so the new PQ runs parallel to the old one,
    // 15.8025 from K. At h = 10 the ratio is clamped to 1 and nothing is cut; a straight corner
    // with h = 0 also keeps its length.
    const float s = h > 0.0f ? std::clamp(kRopeBevelLength / h, 0.0f, 1.0f) : 1.0f;
    Vector3 p = corner.k + (corner.p - corner.k) * s;
    Vector3 q = corner.k + (corner.q - corner.k) * s;
    // Both new ends take P's w, so Q's own w is not kept.
    p.w = corner.p.w;
    q.w = corner.p.w;
    out.p = p;
    out.q = q;
}

int32_t ROPE_SweepCorner(const RopeCorner& corner, float radius, RopeContact& out, Instance* ignore) {
    const Vector3 points[3] = {corner.p, corner.k, corner.q};
    const BroadPhase near = QueryAround(points, 3);
    if (near.Empty()) return 0;
    // Each side fans from its fixed point N to points moving from M to O.
    struct Side {
        Vector3 n, m, o;
    };
    // The first side fans from P across K to Q, the second from Q across K to P. Each starts along
    // a real side of the corner and finishes on the straight line between P and Q.
    const Side sides[2] = {{corner.p, corner.k, corner.q}, {corner.q, corner.k, corner.p}};
    RopeContact hit[2];
    bool wasHit[2] = {false, false};
    for (int32_t s = 0; s < 2; ++s) {
        const Side& side = sides[s];
        if (!(qel::Vector3Distance(side.o, side.n) >= kEpsilon)) continue;
        // Adding 1 after truncation keeps n at least 1, so the division by n below is valid: with
        // the rope's radius, a distance of 30 gives 3 + 1 = 4.
        int32_t n = static_cast<int32_t>(qel::Vector3Distance(side.o, side.m) / (2.0f * radius)) + 1;
        if (!AngleAboveEpsilon(Flat(side.m - side.n), Flat(side.o - side.n))) n = 1;
        for (int32_t j = 0; j <= n && !wasHit[s]; ++j) {
            const Vector3 from = Lerp(side.m, side.o, static_cast<float>(j) / static_cast<float>(n));
            RopeContact found[kRopeSweepContacts];
            const int32_t count = SweepStep(near, from, side.n, radius, found, kRopeSweepContacts, ignore, false);
            if (count < 0) return -1;
            if (count == 0) continue;
            // Of the contacts in the first touching step, the one nearest the fan's fixed point
            // stands for this side.
            int32_t best = 0;
            for (int32_t k = 1; k < count; ++k)
                if (qel::Vector3LengthSquared(Flat(found[k].point - side.n)) <
                    qel::Vector3LengthSquared(Flat(found[best].point - side.n)))
                    best = k;
            hit[s] = found[best];
            wasHit[s] = true;
        }
    }
    if (!wasHit[0] && !wasHit[1]) return 0;
    if (wasHit[0] && wasHit[1]) {
        // The second side's point onto the first side's contact plane.
        const Vector3 n = hit[0].normal;
        // d is how far the second point lies off the first contact's plane; with d = 3 the point
        // moves back 3 along the normal. Instance, fraction, surface and owner stay those of the
        // first side.
        const float d = qel::Vector3Dot(Flat(hit[1].point - hit[0].point), n);
        out = hit[0];
        out.point = Flat(hit[1].point - n * d);
        // The average is not normalised: (1,0,0) and (0,1,0) give (0.5,0.5,0), whose length is
        // about 0.707.
        out.normal = Flat((hit[0].normal + hit[1].normal) * 0.5f);
        return 1;
    }
    out = wasHit[0] ? hit[0] : hit[1];
    return 1;
}
