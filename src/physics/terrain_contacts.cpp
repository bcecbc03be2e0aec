/*
 * Turns the overlap of bodies with the static meshes into contact records. The pass visits the
 * live bodies one at a time and fills a stack array of points from their geometries, with one
 * query per accepted mesh. The points get velocity, friction and warm-start data, may be refused
 * by a pair response, and are then grouped by normal. Each group is thinned to a few spread points
 * and copied into a record allocated from the world. Nothing is kept here between calls: what
 * lasts sits in the world's records and in the body's flags and velocities.
 */
#include "physics/terrain_contacts.h"

#include "core/math/quat.h"

#include <cmath>

#include "physics/box_triangle.h"
#include "physics/collision_mesh.h"
#include "physics/contact_generation.h"
#include "physics/geom.h"
#include "physics/geom_portal.h"
#include "physics/geometry.h"
#include "physics/mesh_contacts.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "physics/physics_warning.h"
#include "physics/sweep_and_prune.h"

namespace {

using physics_math::Flat;
using qel::Vector3;

constexpr uint32_t kAllFaces = 255;

}  // namespace

void TangentBasis(const Vector3& n, Vector3& u, Vector3& v) {
    // Each branch builds a vector whose dot product with n cancels term by term. The cases are
    // split so that the component a branch relies on is above 0.5 in size, which keeps u from
    // vanishing before it is normalized; in the last one n.x is at least about 0.7, since the
    // other two are at most 0.5. For n = (0, 0, 1), u starts as (2, 1, 0) and becomes about (0.89,
    // 0.45, 0).
    if (std::fabs(n.z) > 0.5f) u = Vector3(2.0f * n.z, n.z, -(2.0f * n.x + n.y), 0.0f);
    else if (std::fabs(n.y) > 0.5f) u = Vector3(n.y, -(n.x + 2.0f * n.z), 2.0f * n.y, 0.0f);
    else u = Vector3(-(n.z + 2.0f * n.y), 2.0f * n.x, n.x, 0.0f);
    qel::Vector3Normalize(u);
    u.w = 0.0f;
    qel::Vector3Cross(v, n, u);
}

bool ConvexContact(Vector3& normal, Vector3& position, float& depth, const qel::Geom& a, const qel::Geom& b,
                   float tolerance, int32_t iterations) {
    Vector3 n, pa, pb;
    float d = 0.0f;
    // A miss here returns before any output is written, so the caller's values survive a false
    // result.
    if (!qel::MprPenetration(&n, &pa, &pb, &d, a, b, nullptr, 1, tolerance, iterations)) return false;
    normal = Flat(n);
    position = Flat((pa + pb) * 0.5f);
    depth = d;
    // The first query runs along the line between the centres: against a
    // large triangle its witnesses (and its normal) lean toward the
    // triangle's centre, tens of units from where the shape meets it. Started
    // from the found normal, the second query settles depth, normal and
    // witnesses along that normal, under the shape.
    Vector3 n2, qa, qb;
    float d2 = 0.0f;
    const Vector3 start = normal;
    // If the second query finds nothing, the first result stands and the function still reports a
    // contact.
    if (qel::MprPenetration(&n2, &qa, &qb, &d2, a, b, &start, 1, tolerance, iterations)) {
        normal = Flat(n2);
        position = Flat((qa + qb) * 0.5f);
        depth = d2;
    }
    return true;
}

int32_t TerrainContactsForGeometry(ContactPoint* contacts, int32_t capacity, MultibodySystemImpl& world,
                                   const Geometry& g) {
    if (contacts == nullptr || capacity <= 0) return 0;
    const auto filter = world.GetPairFilter(0, g.collisionClass);
    Geometry* geometry = const_cast<Geometry*>(&g);
    ContactBox box;
    Vector3 queryMin, queryMax;
    if (g.box != nullptr) {
        queryMin = Flat(g.box->min);
        queryMax = Flat(g.box->max);
    }
    switch (g.type) {
    case Geometry::kTypeBox:
        box = ContactBoxOfGeometry(g);
        break;
    case Geometry::kTypeSphere:
        break;
    case Geometry::kTypeShape:
        if (g.shape == nullptr || g.box == nullptr) return 0;
        // The pose goes into the shape itself, although g is const, because the mesh query further
        // down is handed the shape and not the geometry. It must be current before that call.
        g.shape->position = Flat(g.worldPosition);
        g.shape->SetOrientation(g.worldOrientation);
        break;
    case Geometry::kTypeCapsule:
        if (g.box == nullptr) return 0;
        break;
    default:
        // Planes have nothing to meet.
        return 0;
    }
    // A capsule is its sphere swept between the ends of its axis (local z).
    Vector3 capsuleStart, capsuleEnd;
    if (g.type == Geometry::kTypeCapsule) {
        Vector3 half;
        // With a length of 2 the ends lie 1 unit either side of the centre; the radius comes on
        // top of that, through the swept sphere.
        qel::QuatRotateVector(g.worldOrientation, half, Vector3(0.0f, 0.0f, g.length * 0.5f));
        capsuleStart = Flat(g.worldPosition - half);
        capsuleEnd = Flat(g.worldPosition + half);
    }
    int32_t count = 0;
    for (int32_t group = 0; group < MultibodySystemImpl::kMaxMeshGroups && count < capacity; ++group) {
        const MultibodySystemImpl::MeshGroup& mg = world.meshGroups[group];
        for (int32_t m = 0; m < mg.count && count < capacity; ++m) {
            const CollisionMesh* mesh = mg.meshes[m];
            if (mesh == nullptr) continue;
            if (filter != nullptr && !filter(const_cast<CollisionMesh*>(mesh), nullptr, geometry)) continue;
            MeshContactPoint points[kTerrainPointsPerBody];
            // Limits the query to what both the scratch array and the caller's buffer can take:
            // with 30 of 32 places used, room is 2.
            const int32_t room = capacity - count < kTerrainPointsPerBody ? capacity - count : kTerrainPointsPerBody;
            int32_t got = 0;
            if (g.type == Geometry::kTypeBox) got = mesh->BoxContacts(points, room, box, kAllFaces);
            else if (g.type == Geometry::kTypeSphere)
                got = mesh->SphereContacts(points, room, g.worldPosition, g.radius, kAllFaces);
            else if (g.type == Geometry::kTypeCapsule)
                got = mesh->SweepSphereByFlags(points, room, capsuleStart, capsuleEnd, g.radius, queryMin, queryMax,
                                               kAllFaces);
            else got = mesh->ShapeContacts(points, room, *g.shape, queryMin, queryMax);
            for (int32_t i = 0; i < got && count < capacity; ++i) {
                ContactPoint& c = contacts[count++];
                // Clearing first leaves the first body and geometry null and drops whatever a
                // refused point left in this slot.
                c = ContactPoint{};
                c.position = Flat(points[i].position);
                c.normal = Flat(points[i].normal);
                c.depth = points[i].depth;
                c.feature = static_cast<uint32_t>(points[i].faceIndex);
                c.meshGroup = group;
                c.mesh = mesh;
                c.secondGeometry = geometry;
                c.secondBody = g.body;
            }
        }
    }
    return count;
}

// A group's normal is that of the point that opened it and is not averaged, so the order of the
// points matters. Normals tilted 0, 15 and 30 degrees in one plane make two groups, as the third
// has a cosine of 0.87 with the first; in the order 15, 0, 30 all join one group at 0.97. The
// output arrays need no setup, since an entry is written when its group opens.
int32_t ClusterContactsByNormal(int32_t (*indices)[kTerrainPointsPerGroup], int32_t* counts, Vector3* normals,
                                const ContactPoint* points, int32_t count) {
    int32_t groups = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = 0;
        while (at < groups && !(qel::Vector3Dot(normals[at], points[i].normal) > kTerrainGroupCosine)) ++at;
        if (at == groups) {
            // With all groups taken the loop still goes on, because later points may fit an open
            // one.
            if (groups == kTerrainMaxGroups) continue;
            normals[groups] = Flat(points[i].normal);
            counts[groups] = 0;
            ++groups;
        }
        if (counts[at] < kTerrainPointsPerGroup) indices[at][counts[at]++] = i;
    }
    return groups;
}

namespace {

// The points of a group to keep: all below kTerrainThinFrom, else those extreme
// along u or v and the deepest, in group order. Returns their count.
int32_t ThinGroup(int32_t* kept, const int32_t* group, int32_t n, const Vector3& normal, const ContactPoint* points) {
    if (n < kTerrainThinFrom) {
        for (int32_t i = 0; i < n; ++i) kept[i] = group[i];
        return n;
    }
    Vector3 u, v;
    TangentBasis(normal, u, v);
    int32_t uMin = 0, uMax = 0, vMin = 0, vMax = 0, deepest = 0;
    for (int32_t i = 1; i < n; ++i) {
        const ContactPoint& p = points[group[i]];
        const float pu = qel::Vector3Dot(p.position, u), pv = qel::Vector3Dot(p.position, v);
        if (pu < qel::Vector3Dot(points[group[uMin]].position, u)) uMin = i;
        if (pu > qel::Vector3Dot(points[group[uMax]].position, u)) uMax = i;
        if (pv < qel::Vector3Dot(points[group[vMin]].position, v)) vMin = i;
        if (pv > qel::Vector3Dot(points[group[vMax]].position, v)) vMax = i;
        // Depth falls as penetration grows, so the lowest value is the deepest: -0.3 wins over
        // -0.1.
        if (p.depth < points[group[deepest]].depth) deepest = i;
    }
    int32_t k = 0;
    // Walking the group rather than the five picks keeps its order and lists a point once even
    // when it is extreme in several directions. The bound on k protects kept.
    for (int32_t i = 0; i < n && k < Contact::kMaxPoints; ++i)
        if (i == uMin || i == uMax || i == vMin || i == vMax || i == deepest) kept[k++] = group[i];
    return k;
}

}  // namespace

void GenerateTerrainContacts(MultibodySystemImpl& world) {
    const bool draw = world.GetDebugDrawContacts() != 0;
    for (Body* body = world.FirstBody(); body != nullptr; body = body->nextLive) {
        if (body->flags & (kBodyAsleep | kBodyDisabled)) continue;
        if (BodiesExcludedByJoint(body, nullptr)) continue;
        ContactPoint points[kTerrainPointsPerBody];
        int32_t count = 0;
        SetCollisionQueryBodyName(body->GetName());
        const float weight = body->mass * world.GetGravityLength();
        for (Geometry* g = body->firstGeometry; g != nullptr && count < kTerrainPointsPerBody; g = g->nextInBody) {
            if (!(g->flags & kGeomFlagMeshContacts)) continue;
            ContactPoint* fresh = points + count;
            const int32_t got = TerrainContactsForGeometry(fresh, kTerrainPointsPerBody - count, world, *g);
            if (got <= 0) continue;
            for (int32_t i = 0; i < got; ++i) {
                ContactPoint& c = fresh[i];
                c.firstBody = nullptr;
                c.firstGeometry = nullptr;
                c.secondBody = body;
                c.secondGeometry = g;
                c.relativeVelocity = Flat(body->GetPointVelocity(c.position));
                c.contactCoefficient = g->contactCoefficient;
                // Each point starts with its geometry's whole limit, which is divided among the
                // kept points later. Friction 0.5, mass 10 and gravity 9.8 give 49, or 12.25 for
                // each of four.
                c.frictionLimit = g->friction * weight;
                c.contactValue = world.GetContactValue();
            }
            world.WarmStartContacts(fresh, got);
            const auto response = world.GetPairResponse(0, g->collisionClass);
            if (response != nullptr && response(fresh, got) == 0) {
                if (draw)
                    for (int32_t i = 0; i < got; ++i) DebugDrawContact(fresh[i], false);
                // Leaving count alone drops the refused points: the next geometry writes over
                // them.
                continue;
            }
            count += got;
        }
        SetCollisionQueryBodyName(nullptr);
        // The loop stops once the array is full, so exactly 32 points are reported too, whether or
        // not more were waiting.
        if (count >= kTerrainPointsPerBody)
            ReportPhysicsWarning("WARNING: Terrain too complicated for body %s, generated %d points.\n", body->GetName(),
                                 kTerrainPointsPerBody);
        if (count == 0) continue;
        int32_t groupIndices[kTerrainMaxGroups][kTerrainPointsPerGroup];
        int32_t groupCounts[kTerrainMaxGroups];
        Vector3 groupNormals[kTerrainMaxGroups];
        // At most 32 points can open at most 32 groups, so none of this body's points is left out.
        const int32_t groups = ClusterContactsByNormal(groupIndices, groupCounts, groupNormals, points, count);
        const float friction = body->firstGeometry != nullptr ? body->firstGeometry->friction : 0.0f;
        for (int32_t k = 0; k < groups; ++k) {
            int32_t kept[Contact::kMaxPoints];
            const int32_t n = ThinGroup(kept, groupIndices[k], groupCounts[k], groupNormals[k], points);
            ContactPoint chosen[Contact::kMaxPoints];
            for (int32_t i = 0; i < n; ++i) {
                chosen[i] = points[kept[i]];
                // n is at least 1, because a group gets its first index as soon as it opens.
                chosen[i].frictionLimit *= 1.0f / static_cast<float>(n);
            }
            Contact* record = world.AllocContactRecord();
            if (record == nullptr) {
                // Held still rather than left to fall through the level.
                body->flags |= kBodyFrozen;
                body->linearVelocity = Vector3();
                body->angularVelocity = Vector3();
                break;
            }
            body->flags &= ~kBodyFrozen;
            if (draw)
                for (int32_t i = 0; i < n; ++i) DebugDrawContact(chosen[i], true);
            record->Init(nullptr, body, chosen, n, groupNormals[k], friction);
        }
    }
}
